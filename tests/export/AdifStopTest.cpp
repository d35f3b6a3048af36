// SPDX-License-Identifier: MIT
// An export that stops on the way (a full disk, a sync the disk fails, the user or the
// program giving up) replaces nothing and leaves nothing behind, whether its new file had
// no name or a hidden temporary one.  Every fault is real and made in a forked child.
#include "AdifExport.h"
#include "ExportTable.h"
#include "FaultChild.h"
#include "InOutError.h"
#include "LogTable.h"
#include "ReplacingFile.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kEarlier = "an earlier ADIF file\r\n";
// More than the output buffer holds, so that part of the output is in the file when the
// export stops halfway.
constexpr int kRecords = 10000;

enum class Stop { DiskFull, SyncFails, AbandonedHalfway, AbandonedAfterTheLastRecord };
enum class NewFile { FileSystemsChoice, NamedTemporary };

struct StopCase {
    Stop stop;
    NewFile file;
};

std::string nameOf(const StopCase& c)
{
    static const char* const stops[] = {"DiskFull", "SyncFails", "AbandonedHalfway", "AbandonedAfterTheLastRecord"};
    return std::string(stops[static_cast<int>(c.stop)]) +
           (c.file == NewFile::NamedTemporary ? "_NamedTemporaryFile" : "_FileSystemsChoice");
}
void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << nameOf(c);
}

/// How the export ended, in a few words.
std::string outcomeOf(const std::function<TAdifExportResult()>& run)
{
    try {
        return run().Cancelled ? "abandoned" : "replaced the file";
    } catch (const EInOutError& error) {
        return "I/O error code " + std::to_string(error.ErrorCode);
    } catch (const std::exception& error) {
        return std::string("another error: ") + error.what();
    }
}

/// Whether the folder holds a hidden temporary file of an export into log.adi.
bool namedTemporaryIn(const fs::path& folder)
{
    for (const std::string& name : testlog::fileNamesIn(folder))
        if (name.starts_with(".log.adi.") && name.ends_with(".tmp"))
            return true;
    return false;
}

/// Cancels the export at one position, and notes whether a named temporary file was
/// being written when the first record came.
class Watch : public TNullProgress {
public:
    Watch(fs::path folder, int abandonAt) : m_folder(std::move(folder)), m_abandonAt(abandonAt) {}
    void SetPosition(int value) override
    {
        TNullProgress::SetPosition(value);
        if (value == 0)
            sawNamedTemporary = namedTemporaryIn(m_folder);
        if (value == m_abandonAt)
            cancel.Cancel();
    }
    TCancelToken cancel;
    bool sawNamedTemporary = false;

private:
    fs::path m_folder;
    int m_abandonAt;
};

class AdifExportStop : public testing::TestWithParam<StopCase> {
protected:
    void SetUp() override
    {
        m_dir = testlog::makeScratchFolder("test_stop");
        m_table = (m_dir / "log.dbf").string();
        testlog::writeTable(m_table, testlog::logFields(), std::vector<testlog::Record>(kRecords, testlog::workedExample()));
        testlog::writeFile(m_dir / "log.adi", kEarlier);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
    std::string m_table;
};

// Catches an export that leaves its hidden temporary file behind (holding partial output)
// where files cannot be nameless, and one whose data reaches the file's name without
// being forced to the disk: a failed sync must fail the export before the earlier file
// is replaced.
TEST_P(AdifExportStop, KeepsTheEarlierFileAndLeavesNothingBehind)
{
    const StopCase c = GetParam();
    const auto before = testlog::fileNamesIn(m_dir);
    const int abandonAt = c.stop == Stop::AbandonedHalfway              ? kRecords / 2
                          : c.stop == Stop::AbandonedAfterTheLastRecord ? kRecords
                                                                        : -1;
    const std::string report = testfault::inChild([&] {
        if (c.file == NewFile::NamedTemporary)
            if (const std::string why = testfault::hideProc(); !why.empty())
                return testfault::cannot(why);
        if (c.stop == Stop::DiskFull)
            if (const std::string why = testfault::limitFileSize(64 * 1024); !why.empty())
                return testfault::cannot(why);
        if (c.stop == Stop::SyncFails)
            if (const std::string why = testfault::failSyncCalls(); !why.empty())
                return testfault::cannot(why);
        Watch progress(m_dir, abandonAt);
        std::string r = outcomeOf([&] { return testlog::exportBeside(m_table, progress, progress.cancel); });
        if (c.file == NewFile::NamedTemporary && !progress.sawNamedTemporary)
            r += " (no named temporary file was written)";
        return r;
    });
    if (testfault::isCannot(report))
        GTEST_SKIP() << report;

    const std::string expected = c.stop == Stop::DiskFull    ? "I/O error code " + std::to_string(kInOutDiskFull)
                                 : c.stop == Stop::SyncFails ? "I/O error code " + std::to_string(inOutCodeFromErrno(EIO, false))
                                                             : "abandoned";
    EXPECT_EQ(report, expected);
    const std::string after = testlog::readFile(m_dir / "log.adi");
    EXPECT_TRUE(after == kEarlier) << "the earlier file was replaced by " << after.size() << " bytes";
    EXPECT_EQ(testlog::fileNamesIn(m_dir), before);
}

std::vector<StopCase> allStops()
{
    std::vector<StopCase> cases;
    for (const NewFile file : {NewFile::FileSystemsChoice, NewFile::NamedTemporary})
        for (const Stop stop : {Stop::DiskFull, Stop::SyncFails, Stop::AbandonedHalfway, Stop::AbandonedAfterTheLastRecord})
            cases.push_back({stop, file});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Stops, AdifExportStop, testing::ValuesIn(allStops()),
                         [](const testing::TestParamInfo<StopCase>& p) { return nameOf(p.param); });

// A large file is taken to the disk while it is written, by syncs made on the way: a write
// error one of them reports is reported once only, so the replace must fail on it even
// though the last sync, before the rename, succeeds.
TEST(AdifOutputSync, AWriteErrorReportedOnTheWayFailsTheReplace)
{
    const fs::path dir = testlog::makeScratchFolder("test_sync_on_the_way");
    const fs::path target = dir / "log.adi";
    testlog::writeFile(target, kEarlier);
    const std::string report = testfault::inChild([&] {
        if (const std::string why = testfault::failSyncCalls(false); !why.empty())
            return testfault::cannot(why);
        try {
            adif::ReplacingFile file(target.string());
            const std::string part(std::size_t{1} << 20, 'x');
            for (int i = 0; i < 100; ++i)  // past the first syncs on the way
                file.write(part.data(), part.size());
            file.commit();
            return std::string("replaced the file");
        } catch (const EInOutError& error) {
            return "I/O error code " + std::to_string(error.ErrorCode);
        }
    });
    if (testfault::isCannot(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "I/O error code " + std::to_string(inOutCodeFromErrno(EIO, false)));
    EXPECT_TRUE(testlog::readFile(target) == kEarlier);
    EXPECT_EQ(testlog::fileNamesIn(dir), std::vector<std::string>{"log.adi"});
    fs::remove_all(dir);
}

// The syncs on the way run on a thread of their own; where none can be started, the file
// is still written whole and synced before it replaces the earlier one.
TEST(AdifOutputSync, WithoutAThreadTheFileIsStillWrittenWhole)
{
    const fs::path dir = testlog::makeScratchFolder("test_sync_without_thread");
    const fs::path target = dir / "log.adi";
    testlog::writeFile(target, kEarlier);
    const std::string part(std::size_t{1} << 20, 'x');
    const std::string report = testfault::inChild([&] {
        if (const std::string why = testfault::failThreadCreation(); !why.empty())
            return testfault::cannot(why);
        try {
            adif::ReplacingFile file(target.string());
            for (int i = 0; i < 20; ++i)
                file.write(part.data(), part.size());
            return file.commit() ? std::string("replaced the file") : std::string("kept the file");
        } catch (const std::exception& error) {
            return std::string("error: ") + error.what();
        }
    });
    if (testfault::isCannot(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "replaced the file");
    EXPECT_EQ(fs::file_size(target), 20 * part.size());
    EXPECT_EQ(testlog::fileNamesIn(dir), std::vector<std::string>{"log.adi"});
    fs::remove_all(dir);
}

}  // namespace
