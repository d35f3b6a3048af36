// SPDX-License-Identifier: MIT
// The export's sequential read through the dataset framework on the 1,000,000-record log, and
// the first memo store after opening it writable.

#include "BenchTable.h"
#include "TDbf.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

// The thirteen fields the export reads, looked up by name for every record as it does.
constexpr std::array<const char*, 13> kExportFields = {"Date", "Time", "call", "freq", "mode", "sent", "rcvd",
                                                       "state", "iota", "qsl", "qmgr", "name", "note"};

void reportRates(benchmark::State& state, std::int64_t records)
{
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

// (a) First, then until Eof: thirteen lookups by name, the text of each, Next.
void BM_DatasetExportRead(benchmark::State& state)
{
    TDbf dbf;
    dbf.SetFileName(BenchTable());
    dbf.SetReadOnly(true);
    dbf.Open();
    std::int64_t records = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        dbf.First();
        while (!dbf.Eof()) {
            for (const char* name : kExportFields) {
                std::string text = dbf.FieldByName(name).AsString();
                bytes += static_cast<std::int64_t>(text.size());
                benchmark::DoNotOptimize(text.data());
            }
            dbf.Next();
            ++records;
        }
    }
    state.SetBytesProcessed(bytes);
    reportRates(state, records);
    dbf.Close();
}
BENCHMARK(BM_DatasetExportRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// (b) The same pass reading nothing: the cost of navigation alone.
void BM_DatasetNavigate(benchmark::State& state)
{
    TDbf dbf;
    dbf.SetFileName(BenchTable());
    dbf.SetReadOnly(true);
    dbf.Open();
    std::int64_t records = 0;
    for (auto _ : state) {
        dbf.First();
        while (!dbf.Eof()) {
            dbf.Next();
            ++records;
        }
    }
    reportRates(state, records);
    dbf.Close();
}
BENCHMARK(BM_DatasetNavigate)->Unit(benchmark::kMillisecond)->UseRealTime();

// (c) Open a copy writable, store one memo on the first record, post, close.  The first memo
// store reads the memo fields of every record once (the memos a store must keep off).
void BM_DatasetFirstMemoStore(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path source(BenchTable());
    const fs::path folder = fs::temp_directory_path() / "q2a-bench-memo-store";
    fs::create_directories(folder);
    const fs::path table = folder / source.filename();
    fs::copy_file(source, table, fs::copy_options::overwrite_existing);
    for (const char* extension : {".DBT", ".dbt"}) {
        const fs::path memo = fs::path(source).replace_extension(extension);
        if (fs::exists(memo))
            fs::copy_file(memo, fs::path(table).replace_extension(extension), fs::copy_options::overwrite_existing);
    }
    std::int64_t stores = 0;
    for (auto _ : state) {
        TDbf dbf;
        dbf.SetFileName(table.string());
        dbf.Open();
        dbf.Edit();
        dbf.FieldByName("remarks").SetAsString("benchmark memo " + std::to_string(stores));
        dbf.Post();
        dbf.Close();
        ++stores;
    }
    state.counters["stores"] = static_cast<double>(stores);
    fs::remove_all(folder);
}
BENCHMARK(BM_DatasetFirstMemoStore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
