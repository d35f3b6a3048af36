// SPDX-License-Identifier: MIT
// Replace all on the 1,000,000-record log (every "FM" in the mode column, about 120,000
// records) and the undo of it, and the session's backup of the table and memo file.

#include "BenchTable.h"
#include "TDbf.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

/// A writable copy of the benchmark log (with its memo file) in a folder of its own.
class LogCopy {
public:
    explicit LogCopy(const char* name) : m_folder(fs::temp_directory_path() / name)
    {
        const fs::path source(BenchTable());
        fs::create_directories(m_folder);
        m_table = m_folder / source.filename();
        fs::copy_file(source, m_table, fs::copy_options::overwrite_existing);
        for (const char* extension : {".DBT", ".dbt"}) {
            const fs::path memo = fs::path(source).replace_extension(extension);
            if (fs::exists(memo))
                fs::copy_file(memo, fs::path(m_table).replace_extension(extension), fs::copy_options::overwrite_existing);
        }
    }
    ~LogCopy() { fs::remove_all(m_folder); }
    std::string Table() const { return m_table.string(); }

private:
    fs::path m_folder;
    fs::path m_table;
};

int modeField(TDbf& dbf)
{
    for (int i = 0; i < dbf.FieldCount(); ++i)
        if (dbf.Fields(i).FieldName() == "mode")
            return i;
    return -1;
}

// Plan and write: the scan of every record's mode, then the changes as one atomic change
// and one undo step.  Each round's undo runs outside the timing.
void BM_ReplaceAll(benchmark::State& state)
{
    LogCopy copy("q2a-bench-replace");
    TDbf dbf;
    dbf.SetFileName(copy.Table());
    dbf.Open();
    const ReplaceRequest request{"fm", "FM-N", modeField(dbf), true};
    std::int64_t changed = 0;
    for (auto _ : state) {
        const ReplacePlan plan = dbf.PlanReplaceAll(request, nullptr);
        const TDbf::ReplaceResult result = dbf.ApplyReplaceAll(request, plan, true);
        changed = result.records;
        state.PauseTiming();
        dbf.Undo();
        state.ResumeTiming();
    }
    state.counters["records changed"] = static_cast<double>(changed);
    state.counters["undo MB"] = static_cast<double>(dbf.History().Bytes()) / 1e6;
    dbf.Close();
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The undo of that Replace all: every changed record put back, as one atomic change.
void BM_UndoReplaceAll(benchmark::State& state)
{
    LogCopy copy("q2a-bench-undo");
    TDbf dbf;
    dbf.SetFileName(copy.Table());
    dbf.Open();
    const ReplaceRequest request{"fm", "FM-N", modeField(dbf), true};
    std::int64_t changed = 0;
    std::size_t historyBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ReplacePlan plan = dbf.PlanReplaceAll(request, nullptr);
        changed = dbf.ApplyReplaceAll(request, plan, true).records;
        historyBytes = dbf.History().Bytes();
        state.ResumeTiming();
        dbf.Undo();
    }
    state.counters["records put back"] = static_cast<double>(changed);
    state.counters["undo MB"] = static_cast<double>(historyBytes) / 1e6;
    dbf.Close();
}
BENCHMARK(BM_UndoReplaceAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The first change of a session with the backup on: LOG.BAK and LOG.TBK written and
// forced to the disk before one record is posted.
void BM_FirstChangeWithBackup(benchmark::State& state)
{
    LogCopy copy("q2a-bench-backup");
    for (auto _ : state) {
        TDbf dbf;
        dbf.SetFileName(copy.Table());
        dbf.SetKeepBackup(true);
        dbf.Open();
        dbf.Edit();
        dbf.FieldByName("call").SetAsString("DL1BAK");
        dbf.Post();
        state.PauseTiming();
        dbf.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstChangeWithBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
