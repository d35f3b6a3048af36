// SPDX-License-Identifier: MIT
// What a post costs: the latency of one interactive post (an edit, an append with a memo),
// its median and 95th percentile, and 10,000 posts made as one change group.  The log is a
// generated 10,000-record one in a folder of its own on the disk the build lives on (set
// TMPDIR to measure another); every post forces what it wrote to that disk.

#include "TDbf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 10000;

/// A fresh 10,000-record log (with memos) in a folder of its own; removed with the object.
class SmallLog {
public:
    SmallLog()
    {
        m_folder = fs::temp_directory_path() / ("q2a-bench-post-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        m_table = (m_folder / "LOG.DBF").string();
        const std::string command = std::string("'") + QUILLON_GENLOG + "' --records " + std::to_string(kRecords) +
                                    " --level 0 --memo-every 10 --seed 2 '" + m_table + "' > /dev/null";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot generate " + m_table);
    }
    ~SmallLog()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    const std::string& Table() const { return m_table; }

private:
    fs::path m_folder;
    std::string m_table;
};

/// Times each iteration's post alone (not the prepare before it) and reports the median
/// and 95th percentile.
template <typename Prepare, typename Post>
void measurePosts(benchmark::State& state, Prepare&& prepare, Post&& post)
{
    SmallLog log;
    TDbf dbf;
    dbf.SetFileName(log.Table());
    dbf.Open();
    std::vector<double> latencies;
    std::mt19937 random(7);
    for (auto _ : state) {
        prepare(dbf, random);
        const auto start = std::chrono::steady_clock::now();
        post(dbf, random);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000.0);
        latencies.push_back(took.count());
    }
    dbf.Close();
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p95_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    }
}

// An edit of one field of a record somewhere in the log (the move to it not counted).
void BM_PostEdit(benchmark::State& state)
{
    measurePosts(
        state,
        [](TDbf& dbf, std::mt19937& random) {
            dbf.First();
            dbf.MoveBy(static_cast<int>(random() % kRecords));
        },
        [](TDbf& dbf, std::mt19937& random) {
        dbf.Edit();
        dbf.FieldByName("call").SetAsString("DL" + std::to_string(random() % 10000));
        dbf.Post();
    });
}
BENCHMARK(BM_PostEdit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// A new record with a memo at the end of the log.
void BM_PostAppendWithMemo(benchmark::State& state)
{
    measurePosts(state, [](TDbf&, std::mt19937&) {}, [](TDbf& dbf, std::mt19937& random) {
        dbf.Append();
        dbf.FieldByName("call").SetAsString("NEW" + std::to_string(random() % 1000));
        dbf.FieldByName("remarks").SetAsString("a memo of a new record, " + std::to_string(random()));
        dbf.Post();
    });
}
BENCHMARK(BM_PostAppendWithMemo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// 10,000 edits (every record once, front to back) as one change group, committed.
void BM_GroupOf10000Posts(benchmark::State& state)
{
    SmallLog log;
    TDbf dbf;
    dbf.SetFileName(log.Table());
    dbf.Open();
    int round = 0;
    for (auto _ : state) {
        dbf.BeginChangeGroup();
        int posts = 0;
        for (dbf.First(); !dbf.Eof() && posts < kRecords; dbf.Next(), ++posts) {
            dbf.Edit();
            dbf.FieldByName("call").SetAsString("G" + std::to_string(round));
            dbf.Post();
        }
        dbf.CommitChangeGroup();
        ++round;
    }
    state.counters["posts/s"] = benchmark::Counter(static_cast<double>(round) * kRecords, benchmark::Counter::kIsRate);
    dbf.Close();
}
BENCHMARK(BM_GroupOf10000Posts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
