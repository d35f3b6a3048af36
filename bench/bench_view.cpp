// SPDX-License-Identifier: MIT
// The log view on the 1,000,000-record log, with a grid's window of 25 records open on it
// as the window has: find next across the whole log, sort by call and by Date, a filter,
// and the memory a view keeps.

#include "BenchTable.h"
#include "LogView.h"
#include "TDataSource.h"
#include "TDbf.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

/// The log open read-only with 25 record buffers, as a grid of 24 rows asks for.
struct OpenLog {
    OpenLog()
    {
        dbf.SetFileName(BenchTable());
        dbf.SetReadOnly(true);
        source.SetDataSet(&dbf);
        link.SetDataSource(&source);
        link.SetBufferCount(25);
        dbf.Open();
    }
    ~OpenLog()
    {
        link.SetDataSource(nullptr);
        dbf.Close();
    }
    int column(const char* name) const { return dbf.FieldByName(name).FieldNo() - 1; }

    TDbf dbf;
    TDataSource source;
    TDataLink link;
};

void reportView(benchmark::State& state, OpenLog& log, const LogView& view)
{
    const auto records = static_cast<double>(log.dbf.RecordCount());
    state.counters["rows"] = view.rowCount();
    state.counters["bytes/record"] = static_cast<double>(view.bytesKept()) / records;
}

// Find next for a text no record has: the whole log is read (every column but the memo).
void BM_ViewFindNextWholeLog(benchmark::State& state)
{
    OpenLog log;
    LogView view(log.dbf);
    if (state.range(0) != 0)
        view.sort(log.column("call"), SortOrder::Ascending);
    for (auto _ : state) {
        auto found = view.find({"QQ9QQQ", -1}, 1, false);
        benchmark::DoNotOptimize(found);
    }
    state.counters["sorted"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ViewFindNextWholeLog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Find next, in file order, for other texts no record has: one that starts as a name of
// one record in eighteen does (Müller, in Windows-1252), and digits, which the number
// column may show, so its text is formed for every record.
void BM_ViewFindNextText(benchmark::State& state, const char* text)
{
    OpenLog log;
    LogView view(log.dbf);
    for (auto _ : state) {
        auto found = view.find({text, -1}, 1, false);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_CAPTURE(BM_ViewFindNextText, nearName, "m\xFCllerx")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewFindNextText, digits, "98765.4321")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewSort(benchmark::State& state, const char* column)
{
    OpenLog log;
    LogView view(log.dbf);
    for (auto _ : state) {
        view.clear();
        view.sort(log.column(column), SortOrder::Ascending);
    }
    reportView(state, log, view);
}
BENCHMARK_CAPTURE(BM_ViewSort, call, "call")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewSort, Date, "Date")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewSort, freq, "freq")->Unit(benchmark::kMillisecond)->UseRealTime();

// "Show only this value": the records whose mode is FT8 (one in eight).
void BM_ViewFilterByValue(benchmark::State& state)
{
    OpenLog log;
    LogView view(log.dbf);
    for (auto _ : state) {
        view.clear();
        view.filterByValue(log.column("mode"), "FT8");
    }
    reportView(state, log, view);
}
BENCHMARK(BM_ViewFilterByValue)->Unit(benchmark::kMillisecond)->UseRealTime();

// The find bar's Filter: the records with "DL" in any column.
void BM_ViewFilterByText(benchmark::State& state)
{
    OpenLog log;
    LogView view(log.dbf);
    for (auto _ : state) {
        view.clear();
        view.filterByText({"DL", -1});
    }
    reportView(state, log, view);
}
BENCHMARK(BM_ViewFilterByText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
