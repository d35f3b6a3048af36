// SPDX-License-Identifier: MIT
// Changes that write the same places more than once (a memo header per memo stored, one
// record posted twice, the record count per record appended or cut) ended by real faults:
// a process killed at each of its writes, then at each write of the playback; a file-size
// limit at each of its writes; a journal that cannot be forced to the disk.  The files are
// compared byte for byte with their states before and after the change.
#include "FaultChild.h"
#include "TDbf.h"
#include "TDbfFile.h"
#include "TDbtFile.h"
#include "TJournal.h"
#include "TPagedFile.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using testimage::Bytes;
using testimage::ReadFile;

namespace {

constexpr std::uint8_t kPrefixedMemos = 0x8B;
// The table stays longer than the memo file, so that a file-size limit can stop a change at
// the table's writes after the memo file's were made.
constexpr int kRecords = 50;
constexpr std::uint16_t kBlockSize = 128;
const std::string kLongText(300, 'L');  // three blocks

/// The folders go to memory where the system has it: the changes force files to the disk
/// thousands of times, and a killed process needs no disk.
class FoldersInMemory {
public:
    FoldersInMemory()
    {
        if (const char* old = std::getenv("TMPDIR"); old != nullptr)
            m_old = old;
        if (::access("/dev/shm", W_OK) == 0)
            ::setenv("TMPDIR", "/dev/shm", 1);
    }
    ~FoldersInMemory()
    {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    FoldersInMemory(const FoldersInMemory&) = delete;
    FoldersInMemory& operator=(const FoldersInMemory&) = delete;

private:
    std::optional<std::string> m_old;
};

/// Both files of a log, the table's and the memo file's bytes.
struct Files {
    Bytes table;
    Bytes memo;
    bool operator==(const Files&) const = default;
};

/// A failure shows the files' lengths and sums, enough to tell the states apart.
void PrintTo(const Files& files, std::ostream* out)
{
    const auto sum = [](const Bytes& b) { return Crc32(b.data(), b.size()); };
    *out << "table " << files.table.size() << " bytes (crc " << sum(files.table) << "), memo " << files.memo.size()
         << " bytes (crc " << sum(files.memo) << ")";
}

/// A folder holding a log of kRecords records, K0 and K1 with a memo.
class Log {
public:
    Log()
    {
        testimage::Table t;
        t.version = kPrefixedMemos;
        t.fields = {{"call", 'C', 8}, {"remarks", 'M', 10}, {"qsl", 'M', 10}};
        for (int i = 0; i < kRecords; ++i)
            t.records.push_back(t.Record({"K" + std::to_string(i), "", ""}));
        t.records[0] = t.Record({"K0", "         1", ""});
        t.records[1] = t.Record({"K1", "", "         2"});
        testimage::Memo m;
        m.blockSize = kBlockSize;
        m.headerBytes = kBlockSize;
        m.nextFree = 3;
        m.blocks = {{1, testimage::PrefixedMemo("memo of K0", 18)}, {2, testimage::PrefixedMemo("qsl of K1", 17)}};
        Bytes memo = m.Build();
        memo.resize(3 * kBlockSize, 0);
        table = dir.Write("LOG.DBF", t.Build());
        memoFile = dir.Write("LOG.DBT", memo);
        journal = TJournal::PathFor(table);
    }

    Files Read() const { return {ReadFile(table), ReadFile(memoFile)}; }
    /// The journal's bytes; "none" when there is none.
    Bytes Journal() const
    {
        return std::filesystem::exists(journal) ? ReadFile(journal) : testimage::ToBytes("none");
    }
    void Put(const Files& files, const Bytes& journalBytes) const
    {
        dir.Write("LOG.DBF", files.table);
        dir.Write("LOG.DBT", files.memo);
        if (journalBytes == testimage::ToBytes("none"))
            std::filesystem::remove(journal);
        else
            dir.Write("LOG.DBF-journal", journalBytes);
    }

    testimage::TempDir dir;
    std::string table;
    std::string memoFile;
    std::string journal;
};

void GoTo(TDbf& dbf, const std::string& call)
{
    for (dbf.First(); !dbf.Eof() && dbf.FieldByName("call").AsString() != call; dbf.Next()) {
    }
}

void Append(TDbf& dbf, const std::string& call, const std::string& remarks, const std::string& qsl)
{
    dbf.Append();
    dbf.FieldByName("call").SetAsString(call);
    dbf.FieldByName("remarks").SetAsString(remarks);
    dbf.FieldByName("qsl").SetAsString(qsl);
    dbf.Post();
}

/// Record K2 posted twice (its memo stored twice, in new blocks, each store rewriting the
/// memo header) and two records appended (the record count written twice).
void GroupOfPosts(TDbf& dbf)
{
    dbf.BeginChangeGroup();
    GoTo(dbf, "K2");
    dbf.Edit();
    dbf.FieldByName("remarks").SetAsString(kLongText);
    dbf.Post();
    dbf.Edit();
    dbf.FieldByName("call").SetAsString("K2TWICE");
    dbf.FieldByName("remarks").SetAsString("second text");
    dbf.FieldByName("qsl").SetAsString("q");
    dbf.Post();
    Append(dbf, "N1", "remarks of N1", "qsl of N1");
    Append(dbf, "N2", "remarks of N2", "");
    dbf.CommitChangeGroup();
}

struct Case {
    const char* name;
    std::function<void(TDbf&)> before;  ///< done and committed before the change
    std::function<void(TDbf&)> change;  ///< one journalled change
    std::string after;                  ///< the log's records once the change is made
};

/// The record count and the records as "call|remarks|qsl" lines: the log's, record K2 as
/// k2, then added.
std::string Records(const std::string& k2, const std::vector<std::string>& added)
{
    std::string out = std::to_string(kRecords + static_cast<int>(added.size())) + "\nK0|memo of K0|\nK1||qsl of K1\n" + k2 + "\n";
    for (int i = 3; i < kRecords; ++i)
        out += "K" + std::to_string(i) + "||\n";
    for (const std::string& line : added)
        out += line + "\n";
    return out;
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"an appended record with two memos", {}, [](TDbf& d) { Append(d, "N1", "remarks of N1", "qsl of N1"); },
         Records("K2||", {"N1|remarks of N1|qsl of N1"})},
        {"a group posting one record twice and appending two", {}, GroupOfPosts,
         Records("K2TWICE|second text|q", {"N1|remarks of N1|qsl of N1", "N2|remarks of N2|"})},
        // Two records cut off the table, the record count written for each, K2 put back.
        {"the undo of that group", GroupOfPosts, [](TDbf& d) { d.Undo(); }, Records("K2||", {})},
    };
    return cases;
}

// --- a process killed at its n-th write -------------------------------------------------

int g_killAt = 0;
int g_events = 0;
bool g_tear = false;

void killAtNthWrite(const FileEvent& event)
{
    if (event.kind == FileEvent::Sync || ++g_events != g_killAt)
        return;
    if (g_tear && (event.kind != FileEvent::Write || event.count < 2))
        ::_exit(4);  // nothing to cut short: the plain kill covers this write
    if (g_tear) {
        // Half the write reaches the file, then the process dies.
        [[maybe_unused]] const ssize_t n =
            ::pwrite(event.fd, event.data, static_cast<std::size_t>(event.count / 2), static_cast<off_t>(event.offset));
    }
    ::kill(::getpid(), SIGKILL);
}

/// From now on the process dies at its n-th write, cut, creation or removal of a file.
void KillAt(int n, bool tear)
{
    g_killAt = n;
    g_events = 0;
    g_tear = tear;
    SetFileEventObserver(killAtNthWrite);
}

enum class Outcome { finished, killed, skipped };

/// Runs body in a child process (ended by ::_exit, so that no Close follows the writes
/// under test).  A body that throws fails the test.
Outcome InChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        testimage::MessageRecorder quiet;
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "in the child: %s\n", e.what());
            ::_exit(3);
        }
        ::_exit(0);  // no Close, no destructors: the process simply ends
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return Outcome::killed;
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4)) << "status " << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 4 ? Outcome::skipped : Outcome::finished;
}

/// Opens the log in a child, does the case's earlier change, then its change, killed at
/// write n (n 0: never; n -1: the change not started).
Outcome RunChange(const Log& log, const Case& c, int n, bool tear = false)
{
    return InChild([&] {
        TDbf dbf;
        dbf.SetFileName(log.table);
        dbf.Open();
        if (c.before)
            c.before(dbf);
        if (n > 0)
            KillAt(n, tear);
        if (n >= 0)
            c.change(dbf);
        ::_exit(0);  // no Close
    });
}

Bytes AllOf(TPagedFile& file)
{
    Bytes bytes(static_cast<std::size_t>(file.Stream->Size()));
    file.Stream->SetPosition(0);
    bytes.resize(static_cast<std::size_t>(file.Stream->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()))));
    return bytes;
}

struct Opened {
    Files files;  ///< the bytes the open presents, or the bytes on the disk once it opened
    std::string records;
    std::vector<std::string> messages;
};

/// Opens the log read-only (what it presents) or for writing (the files as the open left them).
Opened Open(const Log& log, bool readOnly)
{
    testimage::MessageRecorder recorder;
    Opened opened;
    TDbf dbf;
    dbf.SetFileName(log.table);
    dbf.SetReadOnly(readOnly);
    dbf.Open();
    opened.files = readOnly ? Files{AllOf(*dbf.TableFile()), AllOf(*dbf.MemoFile())} : log.Read();
    opened.records = std::to_string(dbf.RecordCount()) + "\n";
    for (dbf.First(); !dbf.Eof(); dbf.Next())
        opened.records += dbf.FieldByName("call").AsString() + "|" + dbf.FieldByName("remarks").AsString() + "|" +
                          dbf.FieldByName("qsl").AsString() + "\n";
    dbf.Close();
    opened.messages = recorder.messages;
    return opened;
}

bool IsRollbackNotice(const std::vector<std::string>& messages)
{
    return messages.size() == 1 && messages[0].find("was interrupted") != std::string::npos;
}

}  // namespace

// Killed at every write of each change, whole or cut in half, the change leaves the log as
// it was before it (its commit point is its last write): a read-only open presents exactly
// those bytes through the journal and changes nothing on the disk; a writable open plays the
// journal back to them, and so does the next one after a playback killed at any of its own
// writes.  Not killed, the change leaves the bytes it is known to leave.
TEST(JournalPlayback, AProcessKilledAtAnyWriteOfAChangeLeavesTheBytesOfBefore)
{
    FoldersInMemory memory;
    // The images' date: a writable open's Close rewrites the header with today's.
    testimage::FixedDate date(2024, 3, 7);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Log start;
        ASSERT_EQ(RunChange(start, c, -1), Outcome::finished);
        const Files before = start.Read();
        Log whole;
        ASSERT_EQ(RunChange(whole, c, 0), Outcome::finished);
        const Files after = whole.Read();
        ASSERT_NE(before, after);
        EXPECT_EQ(Open(whole, true).records, c.after);
        EXPECT_EQ(Open(whole, false).files, after);

        int playbacks = 0;
        for (const bool tear : {false, true}) {
            Outcome outcome = Outcome::killed;
            for (int n = 1; outcome != Outcome::finished && n < 100; ++n) {
                SCOPED_TRACE("killed at write " + std::to_string(n) + (tear ? ", cut in half" : ""));
                const Log log;
                outcome = RunChange(log, c, n, tear);
                if (outcome == Outcome::skipped)
                    continue;
                if (outcome == Outcome::finished) {
                    EXPECT_EQ(log.Read(), after);
                    break;
                }
                const Files left = log.Read();
                const Bytes journal = log.Journal();

                const Opened reader = Open(log, true);
                EXPECT_EQ(reader.files, before);
                EXPECT_TRUE(reader.messages.empty()) << reader.messages.front();
                EXPECT_EQ(log.Read(), left);
                EXPECT_EQ(log.Journal(), journal);

                // A journal of a change is played back, and played back again after a
                // playback killed at any of its writes.
                const bool played = TJournal::Read(log.journal).state == TJournal::State::whole;
                for (int m = 1; played && !tear; ++m) {
                    SCOPED_TRACE("playback killed at write " + std::to_string(m));
                    ASSERT_LT(m, 100);
                    const Outcome playback = InChild([&] {
                        KillAt(m, false);
                        TDbf dbf;
                        dbf.SetFileName(log.table);
                        dbf.Open();
                        ::_exit(0);
                    });
                    if (playback == Outcome::killed) {
                        EXPECT_EQ(Open(log, false).files, before);
                        ++playbacks;
                    }
                    log.Put(left, journal);
                    if (playback == Outcome::finished)
                        break;
                }
                const Opened writer = Open(log, false);
                EXPECT_EQ(writer.files, before);
                EXPECT_TRUE(!played || IsRollbackNotice(writer.messages));
                EXPECT_FALSE(std::filesystem::exists(log.journal));
            }
            EXPECT_EQ(outcome, Outcome::finished) << "the change never ended";
        }
        EXPECT_GT(playbacks, 0);
    }
}

namespace {

using testimage::ErrorOf;

std::string g_writes;  ///< "offset count" of each write to the table or memo file, a line each

void recordWrite(const FileEvent& event)
{
    if (event.kind == FileEvent::Write && event.file.find("-journal") == std::string::npos)
        g_writes += std::to_string(event.offset) + " " + std::to_string(event.count) + "\n";
}

/// The file-size limits that stop the change at each of its writes to the log's files: one
/// at the write's start, one halfway through it.
std::vector<rlim_t> LimitsAtEachWrite(const Log& log, const Case& c)
{
    const std::string writes = testfault::inChild([&] {
        TDbf& dbf = *new TDbf;  // never closed: the child ends without Close
        dbf.SetFileName(log.table);
        dbf.Open();
        if (c.before)
            c.before(dbf);
        g_writes.clear();
        SetFileEventObserver(recordWrite);
        c.change(dbf);
        SetFileEventObserver(nullptr);
        return g_writes;
    });
    std::vector<rlim_t> limits;
    std::istringstream in(writes);
    for (std::int64_t offset = 0, count = 0; in >> offset >> count;) {
        limits.push_back(static_cast<rlim_t>(offset));
        limits.push_back(static_cast<rlim_t>(offset + count / 2));
    }
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
    return limits;
}

}  // namespace

// A file-size limit at each write of each change (at its start or halfway through it), the
// table already past some of the limits: the failed write is reported as a full disk, both
// files are put back from the journal's bytes within the same process, byte for byte, the
// log stays writable and no change is left in the journal.
TEST(JournalPlayback, AChangeStoppedByAFileSizeLimitAtAnyWritePutsBothFilesBack)
{
    FoldersInMemory memory;
    testimage::FixedDate date(2024, 3, 7);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Log start;
        ASSERT_EQ(RunChange(start, c, -1), Outcome::finished);
        const Files before = start.Read();
        const std::vector<rlim_t> limits = LimitsAtEachWrite(Log(), c);
        ASSERT_GT(limits.size(), 4u);
        for (const rlim_t limit : limits) {
            SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
            const Log log;
            const std::string report = testfault::inChild([&] {
                TDbf& dbf = *new TDbf;  // never closed: the child ends without Close
                dbf.SetFileName(log.table);
                dbf.Open();
                if (c.before)
                    c.before(dbf);
                if (const std::string why = testfault::limitFileSize(limit); !why.empty())
                    return why;
                std::string r = ErrorOf([&] { c.change(dbf); });
                return r + (dbf.CanModify() ? "|writable" : "|read-only");
            });
            EXPECT_EQ(report, "Disk full|writable");
            EXPECT_EQ(log.Read(), before);
            EXPECT_NE(TJournal::Read(log.journal).state, TJournal::State::whole);
        }
    }
}

// The journal is forced to the disk before either file is written: when the system cannot
// force it (every sync call fails with EIO, a seccomp filter), the change stops there with
// the I/O error, and the files keep their bytes and their modification times (a write put
// back would have changed those), the log writable.  The journal exists already (an earlier
// change made it), so it is its own sync that fails, not its folder's.
TEST(JournalPlayback, AJournalThatCannotBeForcedToTheDiskStopsTheChangeBeforeTheFiles)
{
    FoldersInMemory memory;
    const Log log;
    const std::string report = testfault::inChild([&] {
        TDbf& dbf = *new TDbf;  // never closed: the child ends without Close
        dbf.SetFileName(log.table);
        dbf.Open();
        GoTo(dbf, "K3");
        dbf.Edit();
        dbf.FieldByName("call").SetAsString("K3X");
        dbf.Post();
        if (const std::string why = testfault::failSyncCalls(); !why.empty())
            return testfault::cannot(why);
        const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const std::string& path : {log.table, log.memoFile})
            if (::utimensat(AT_FDCWD, path.c_str(), longAgo, 0) != 0)
                return std::string("utimensat: ") + std::strerror(errno);
        const Files before = log.Read();
        std::string r = ErrorOf([&] { Append(dbf, "N1", "remarks of N1", "qsl of N1"); });
        r += log.Read() == before ? "|same bytes" : "|bytes changed";
        for (const std::string& path : {log.table, log.memoFile}) {
            struct stat info {};
            ::stat(path.c_str(), &info);
            r += info.st_mtim.tv_sec == longAgo[1].tv_sec ? "|not written" : "|written";
        }
        return r + (dbf.CanModify() ? "|writable" : "|read-only");
    });
    if (testfault::isCannot(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "Input/output error on \"" + log.journal + "\"|same bytes|not written|not written|writable");
    EXPECT_NE(TJournal::Read(log.journal).state, TJournal::State::whole);
}
