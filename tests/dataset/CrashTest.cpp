// SPDX-License-Identifier: MIT
// A crash never tears a log: a process killed at every write of a change, a write cut
// short, and a power loss that drops unforced writes all leave the old state or the new.
#include "DbfErrors.h"
#include "TDbf.h"
#include "TJournal.h"
#include "TPagedFile.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdlib>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testimage::Bytes;
using testimage::ReadFile;

namespace {

constexpr std::uint8_t kTerminatedMemos = 0x83;  // level 0: text then 1A 1A
constexpr std::uint8_t kPrefixedMemos = 0x8B;    // level 1: FF FF 08 00, length, text

const std::string kLongMemo(1500, 'g');
const std::string kOldLongMemo = std::string(590, 'o') + "END";
const std::string kRewritten = std::string(480, 'r') + "NEW";

/// Four records, the first two with memos (block 1, and blocks 2-3 of 512 bytes).
void WriteLog(const testimage::TempDir& dir, std::uint8_t version)
{
    testimage::Table t;
    t.version = version;
    t.fields = {{"call", 'C', 8}, {"remarks", 'M', 10}};
    t.records = {t.Record({"K0", "         1"}), t.Record({"K1", "         2"}), t.Record({"K2", ""}),
                 t.Record({"K3", ""})};
    testimage::Memo m;
    m.nextFree = 4;
    const auto body = [&](const std::string& text) {
        if (version == kPrefixedMemos)
            return testimage::PrefixedMemo(text, static_cast<std::uint32_t>(text.size() + 8));
        Bytes b = testimage::ToBytes(text);
        b.push_back(0x1A);
        b.push_back(0x1A);
        return b;
    };
    m.blocks = {{1, body("short memo")}, {2, body(kOldLongMemo)}};
    dir.Write("LOG.DBF", t.Build());
    Bytes memo = m.Build();
    memo.resize(4 * 512, 0);
    dir.Write("LOG.DBT", memo);
}

/// Every live record as "call|memo", after the record count: what any reader must agree on.
std::string Dump(TDbf& dbf)
{
    std::string out = std::to_string(dbf.RecordCount()) + "\n";
    for (dbf.First(); !dbf.Eof(); dbf.Next())
        out += dbf.FieldByName("call").AsString() + "|" + dbf.FieldByName("remarks").AsString() + "\n";
    return out;
}

struct Opened {
    std::string dump;
    std::vector<std::string> messages;
};

/// Opens the log (read-only or writable), dumps it and closes it.
Opened OpenAndDump(const std::string& table, bool readOnly)
{
    testimage::MessageRecorder recorder;
    Opened result;
    try {
        TDbf dbf;
        dbf.SetFileName(table);
        dbf.SetReadOnly(readOnly);
        dbf.Open();
        result.dump = Dump(dbf);
        dbf.Close();
    } catch (const std::exception& e) {
        result.dump = std::string("error: ") + e.what();
    }
    result.messages = recorder.messages;
    return result;
}

/// The live records as python3-dbfread reads them, "call|memo" a line, one block per table.
/// dbfread takes a length-prefixed memo's length word as the text's length (it is the
/// length + 8), so it reads up to 8 bytes past the memo: SameAsPeer allows for them.
std::vector<std::string> PeerDumps(const std::vector<std::string>& tables)
{
    std::string command = "/usr/bin/python3 -c '"
                          "import sys, dbfread\n"
                          "for p in sys.argv[1:]:\n"
                          "    t = dbfread.DBF(p, encoding=\"ascii\", lowernames=True)\n"
                          "    for r in t: print((r[\"call\"] or \"\") + \"|\" + (r[\"remarks\"] or \"\").replace(\"\\n\", \" \"))\n"
                          "    print(\"--\")\n"
                          "'";
    for (const std::string& t : tables)
        command += " '" + t + "'";
    std::vector<std::string> dumps(1);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (line == "--")
            dumps.emplace_back();
        else
            dumps.back() += line + "\n";
        line.clear();
    }
    ::pclose(pipe);
    dumps.pop_back();
    return dumps;
}

/// Whether the peer read the records of ours, a memo followed by at most 8 bytes more.
bool SameAsPeer(const std::string& ours, const std::string& peer)
{
    std::istringstream a(ours), b(peer);
    std::string x, y;
    while (std::getline(a, x)) {
        if (!std::getline(b, y) || y.compare(0, x.size(), x) != 0 || y.size() > x.size() + 8)
            return false;
    }
    return !std::getline(b, y);
}

/// The records of a dump without its count line, as the peer prints them.
std::string Records(const std::string& dump)
{
    const std::size_t newline = dump.find('\n');
    return newline == std::string::npos ? dump : dump.substr(newline + 1);
}

// The kill switch of the child: stop at the n-th write (or cut, creation, removal).
int g_killAt = 0;
int g_events = 0;
bool g_tear = false;

void killAtNthWrite(const FileEvent& event)
{
    if (event.kind == FileEvent::Sync)
        return;
    if (++g_events != g_killAt)
        return;
    if (g_tear && (event.kind != FileEvent::Write || event.count < 2))
        ::_exit(4);  // nothing to cut: the plain kill covers this step
    if (g_tear) {
        // Half the write reaches the file, then the process dies.
        [[maybe_unused]] ssize_t n = ::pwrite(event.fd, event.data, static_cast<std::size_t>(event.count / 2),
                                              static_cast<off_t>(event.offset));
    }
    ::kill(::getpid(), SIGKILL);
}

struct Change {
    const char* name;
    std::function<void(TDbf&)> before;  ///< done and committed before the change
    std::function<void(TDbf&)> change;
};

void GoTo(TDbf& dbf, const char* call)
{
    for (dbf.First(); !dbf.Eof() && dbf.FieldByName("call").AsString() != call; dbf.Next()) {
    }
}

const std::vector<Change>& Changes()
{
    static const std::vector<Change> changes = {
        {"edit", {}, [](TDbf& d) { GoTo(d, "K2"); d.Edit(); d.FieldByName("call").SetAsString("EDITED"); d.Post(); }},
        {"append with a memo", {},
         [](TDbf& d) {
             d.Append();
             d.FieldByName("call").SetAsString("NEW");
             d.FieldByName("remarks").SetAsString("a new memo");
             d.Post();
         }},
        {"memo grown", {}, [](TDbf& d) { GoTo(d, "K0"); d.Edit(); d.FieldByName("remarks").SetAsString(kLongMemo); d.Post(); }},
        {"memo rewritten in place", {},
         [](TDbf& d) { GoTo(d, "K1"); d.Edit(); d.FieldByName("remarks").SetAsString(kRewritten); d.Post(); }},
        {"delete", {}, [](TDbf& d) { GoTo(d, "K3"); d.Delete(); }},
        {"close after edits",
         [](TDbf& d) {
             d.Append();
             d.FieldByName("call").SetAsString("NEW");
             d.Post();
             GoTo(d, "K0");
             d.Edit();
             d.FieldByName("remarks").SetAsString("changed");
             d.Post();
         },
         [](TDbf& d) { d.Close(); }},
        {"group of posts and a delete",
         {},
         [](TDbf& d) {
             d.BeginChangeGroup();
             GoTo(d, "K1");
             d.Edit();
             d.FieldByName("remarks").SetAsString(kRewritten);
             d.Post();
             d.Append();
             d.FieldByName("call").SetAsString("NEW");
             d.FieldByName("remarks").SetAsString(kLongMemo);
             d.Post();
             GoTo(d, "K2");
             d.Delete();
             d.CommitChangeGroup();
         }},
    };
    return changes;
}

/// Runs the change in a child, killed at the n-th write when n > 0; true when the child
/// got to the end of the change.
bool RunChild(const std::string& table, const Change& c, int n, bool tear, bool* skipped = nullptr)
{
    const pid_t child = ::fork();
    if (child == 0) {
        testimage::MessageRecorder quiet;
        try {
            TDbf dbf;
            dbf.SetFileName(table);
            dbf.Open();
            if (c.before)
                c.before(dbf);
            g_killAt = n;
            g_events = 0;
            g_tear = tear;
            SetFileEventObserver(killAtNthWrite);
            c.change(dbf);
            SetFileEventObserver(nullptr);
            ::_exit(0);  // no Close, no destructors: the process simply ends
        } catch (...) {
            ::_exit(3);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (skipped != nullptr)
        *skipped = WIFEXITED(status) && WEXITSTATUS(status) == 4;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        ADD_FAILURE() << c.name << ": the change failed in the child";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The states a reader may see: before the change and after it.
std::pair<std::string, std::string> States(const Change& c, std::uint8_t version)
{
    testimage::TempDir dir;
    WriteLog(dir, version);
    const std::string table = dir.Path("LOG.DBF");
    if (c.before) {
        testimage::MessageRecorder quiet;
        TDbf dbf;
        dbf.SetFileName(table);
        dbf.Open();
        c.before(dbf);
        dbf.Close();
    }
    const std::string before = OpenAndDump(table, true).dump;
    EXPECT_TRUE(RunChild(table, c, 0, false));
    return {before, OpenAndDump(table, true).dump};
}

bool OnlyRollbackNotices(const std::vector<std::string>& messages)
{
    for (const std::string& m : messages)
        if (m.find("was interrupted") == std::string::npos)
            return false;
    return true;
}

/// The crash tests' folders go to memory where the system has it: they force files to the
/// disk thousands of times, and a process killed or a power loss replayed needs no disk.
class FoldersInMemory {
public:
    FoldersInMemory()
    {
        const char* old = std::getenv("TMPDIR");
        m_old = old != nullptr ? old : "";
        m_had = old != nullptr;
        if (::access("/dev/shm", W_OK) == 0)
            ::setenv("TMPDIR", "/dev/shm", 1);
    }
    ~FoldersInMemory()
    {
        if (m_had)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string m_old;
    bool m_had = false;
};

}  // namespace

// Killed at every write of each change (and with that write cut in half): a read-only
// open shows one state without a notice, a writable open rolls back to the same state
// or finds the change whole, and python3-dbfread then reads what the engine reads.
TEST(Crash, AProcessKilledAtAnyWriteLeavesTheOldStateOrTheNew)
{
    FoldersInMemory memory;
    // Every case's files stay for one run of the peer at the end.
    std::vector<std::unique_ptr<testimage::TempDir>> dirs;
    std::vector<std::string> tables, expected;
    for (const std::uint8_t version : {kTerminatedMemos, kPrefixedMemos}) {
        for (const Change& c : Changes()) {
            SCOPED_TRACE(std::string(c.name) + (version == kPrefixedMemos ? ", prefixed memos" : ", terminated memos"));
            const auto [before, after] = States(c, version);
            ASSERT_NE(before, after);
            for (const bool tear : {false, true}) {
                bool finished = false;
                for (int n = 1; !finished && n < 64; ++n) {
                    SCOPED_TRACE("killed at write " + std::to_string(n) + (tear ? ", cut in half" : ""));
                    auto dir = std::make_unique<testimage::TempDir>();
                    WriteLog(*dir, version);
                    const std::string table = dir->Path("LOG.DBF");
                    if (c.before) {
                        testimage::MessageRecorder quiet;
                        TDbf dbf;
                        dbf.SetFileName(table);
                        dbf.Open();
                        c.before(dbf);
                        dbf.Close();
                    }
                    bool skipped = false;
                    finished = RunChild(table, c, n, tear, &skipped);
                    if (skipped)
                        continue;
                    const Opened reader = OpenAndDump(table, true);
                    EXPECT_TRUE(reader.dump == before || reader.dump == after) << reader.dump;
                    EXPECT_TRUE(reader.messages.empty()) << reader.messages.front();
                    const Opened writer = OpenAndDump(table, false);
                    EXPECT_EQ(writer.dump, reader.dump);
                    EXPECT_TRUE(OnlyRollbackNotices(writer.messages)) << writer.messages.front();
                    EXPECT_FALSE(std::filesystem::exists(TJournal::PathFor(table)));
                    const Opened again = OpenAndDump(table, true);
                    EXPECT_EQ(again.dump, reader.dump);
                    EXPECT_TRUE(again.messages.empty());
                    tables.push_back(table);
                    expected.push_back(Records(reader.dump));
                    dirs.push_back(std::move(dir));
                }
                EXPECT_TRUE(finished) << "the change never ended";
            }
        }
    }
    const std::vector<std::string> peer = PeerDumps(tables);
    ASSERT_EQ(peer.size(), expected.size());
    for (std::size_t i = 0; i < peer.size(); ++i)
        EXPECT_TRUE(SameAsPeer(expected[i], peer[i])) << tables[i] << "\nours:\n" << expected[i] << "peer:\n" << peer[i];
}

namespace {

struct Recorded {
    FileEvent::Kind kind;
    std::string file;  ///< the name without its folder
    std::int64_t offset;
    Bytes data;
};
std::vector<Recorded>* g_recording = nullptr;

void record(const FileEvent& event)
{
    const std::string name = std::filesystem::path(event.file).filename().string();
    Bytes data;
    if (event.kind == FileEvent::Write)
        data.assign(event.data, event.data + event.count);
    g_recording->push_back({event.kind, name, event.offset, std::move(data)});
}

/// The files as the disk holds them after the first `upTo` events, with `dropped` lost.
void Replay(const std::string& folder, const std::map<std::string, Bytes>& start, const std::vector<Recorded>& events,
            std::size_t upTo, const std::set<std::size_t>& dropped)
{
    std::map<std::string, Bytes> files = start;
    for (std::size_t i = 0; i < upTo; ++i) {
        const Recorded& e = events[i];
        if (dropped.count(i) != 0)
            continue;
        switch (e.kind) {
        case FileEvent::Write: {
            Bytes& f = files[e.file];
            const auto end = static_cast<std::size_t>(e.offset) + e.data.size();
            if (f.size() < end)
                f.resize(end, 0);
            std::copy(e.data.begin(), e.data.end(), f.begin() + e.offset);
            break;
        }
        case FileEvent::Cut: files[e.file].resize(static_cast<std::size_t>(e.offset), 0); break;
        case FileEvent::Create: files[e.file]; break;  // opened, created when missing
        case FileEvent::Remove: files.erase(e.file); break;
        case FileEvent::Sync: break;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files) {
        if (name.empty() || name.find('.') == std::string::npos)
            continue;  // the folder's own sync
        const std::string path = folder + "/" + name;
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr) << path;
        if (!bytes.empty())  // an emptied journal
            std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

}  // namespace

// A power loss: the writes are replayed up to every point, leaving out each single write
// not yet forced to the disk at that point and a sample of sets of them.  Whatever the disk
// kept, both opens show the old state or the new.
TEST(Crash, APowerLossThatDropsUnforcedWritesLeavesTheOldStateOrTheNew)
{
    FoldersInMemory memory;
    std::mt19937 random(20);
    for (const std::uint8_t version : {kTerminatedMemos, kPrefixedMemos}) {
        for (const Change& c : Changes()) {
            SCOPED_TRACE(std::string(c.name) + (version == kPrefixedMemos ? ", prefixed memos" : ", terminated memos"));
            testimage::TempDir dir;
            WriteLog(dir, version);
            const std::string table = dir.Path("LOG.DBF");
            TDbf dbf;
            testimage::MessageRecorder quiet;
            dbf.SetFileName(table);
            dbf.Open();
            if (c.before)
                c.before(dbf);
            const std::string before = Dump(dbf);
            const std::map<std::string, Bytes> start = {{"LOG.DBF", ReadFile(table)},
                                                        {"LOG.DBT", ReadFile(dir.Path("LOG.DBT"))}};
            std::vector<Recorded> events;
            g_recording = &events;
            SetFileEventObserver(record);
            c.change(dbf);
            SetFileEventObserver(nullptr);
            if (dbf.Active())
                dbf.Close();
            const std::string after = OpenAndDump(table, true).dump;

            testimage::TempDir disk;
            const std::string replayed = disk.Path("LOG.DBF");
            int cases = 0;
            for (std::size_t upTo = 0; upTo <= events.size(); ++upTo) {
                // The writes not forced to the disk by a later sync of their file.
                std::vector<std::size_t> unforced;
                for (std::size_t i = 0; i < upTo; ++i) {
                    if (events[i].kind != FileEvent::Write)
                        continue;
                    bool forced = false;
                    for (std::size_t j = i + 1; j < upTo && !forced; ++j)
                        forced = events[j].kind == FileEvent::Sync && events[j].file == events[i].file;
                    if (!forced)
                        unforced.push_back(i);
                }
                std::vector<std::set<std::size_t>> drops = {{}};
                for (std::size_t i : unforced)
                    drops.push_back({i});
                for (int k = 0; k < 4 && unforced.size() > 1; ++k) {
                    std::set<std::size_t> some;
                    for (std::size_t i : unforced)
                        if (random() % 2 == 0)
                            some.insert(i);
                    drops.push_back(some);
                }
                for (const auto& dropped : drops) {
                    SCOPED_TRACE("power lost after event " + std::to_string(upTo) + ", " +
                                 std::to_string(dropped.size()) + " writes lost");
                    Replay(disk.Path(""), start, events, upTo, dropped);
                    const Opened reader = OpenAndDump(replayed, true);
                    EXPECT_TRUE(reader.dump == before || reader.dump == after) << reader.dump;
                    EXPECT_TRUE(reader.messages.empty()) << reader.messages.front();
                    const Opened writer = OpenAndDump(replayed, false);
                    EXPECT_EQ(writer.dump, reader.dump);
                    EXPECT_TRUE(OnlyRollbackNotices(writer.messages)) << writer.messages.front();
                    ++cases;
                }
            }
            EXPECT_GT(cases, 5);
        }
    }
}

// A journal whose files another program wrote after the crash is not played back: a
// writable open keeps it aside with a notice and changes nothing, a read-only open says
// so and reads the files as they are.
TEST(Crash, AStaleJournalIsNotPlayedBack)
{
    const Change& grown = Changes()[2];
    testimage::TempDir dir;
    WriteLog(dir, kPrefixedMemos);
    const std::string table = dir.Path("LOG.DBF");
    // Killed at its last step, the journal's removal: the files are written, the journal whole.
    int total = 0;
    for (int n = 1; total == 0; ++n) {
        WriteLog(dir, kPrefixedMemos);
        if (RunChild(table, grown, n, false))
            total = n - 1;
    }
    WriteLog(dir, kPrefixedMemos);
    ASSERT_FALSE(RunChild(table, grown, total, false));
    ASSERT_TRUE(std::filesystem::exists(TJournal::PathFor(table)));

    // Another program appends a record and counts it.
    Bytes bytes = ReadFile(table);
    bytes[4] = static_cast<std::uint8_t>(bytes[4] + 1);
    const std::string added = " OTHER   " + std::string(10, ' ');
    bytes.insert(bytes.end() - 1, added.begin(), added.end());
    dir.Write("LOG.DBF", bytes);
    const Bytes memo = ReadFile(dir.Path("LOG.DBT"));

    const Opened reader = OpenAndDump(table, true);
    ASSERT_EQ(reader.messages.size(), 1u);
    EXPECT_NE(reader.messages[0].find("does not match the log"), std::string::npos) << reader.messages[0];
    EXPECT_NE(reader.dump.find("OTHER"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(TJournal::PathFor(table)));

    const Opened writer = OpenAndDump(table, false);
    ASSERT_GE(writer.messages.size(), 1u);
    EXPECT_NE(writer.messages[0].find("was not played back and is kept as"), std::string::npos) << writer.messages[0];
    EXPECT_EQ(writer.dump, reader.dump);
    EXPECT_FALSE(std::filesystem::exists(TJournal::PathFor(table)));
    EXPECT_TRUE(std::filesystem::exists(TJournal::PathFor(table) + ".stale"));
    EXPECT_EQ(ReadFile(dir.Path("LOG.DBT")), memo);
}

// A change whose write fails is put back; when putting it back fails as well, that is its
// own error naming the file, the table refuses writes, and the next open rolls back.
TEST(Crash, AFailedRollbackIsReportedAndTheReopenRollsBack)
{
    testimage::TempDir dir;
    WriteLog(dir, kPrefixedMemos);
    const std::string table = dir.Path("LOG.DBF");
    const std::string before = OpenAndDump(table, true).dump;
    const std::size_t memoSize = ReadFile(dir.Path("LOG.DBT")).size();
    // The grown memo does not fit under the limit; the moment the memo file is put back,
    // its handle turns read-only (a real EBADF from the system on every write).
    const std::string report = testimage::InChildWithFileSizeLimit(memoSize + 600, [&] {
        static std::string memoPath = dir.Path("LOG.DBT");
        SetFileEventObserver([](const FileEvent& event) {
            if (event.kind == FileEvent::Cut && event.file == memoPath && event.fd >= 0) {
                const int readOnly = ::open(memoPath.c_str(), O_RDONLY);
                ::dup2(readOnly, event.fd);
            }
        });
        testimage::MessageRecorder quiet;
        TDbf dbf;
        dbf.SetFileName(table);
        dbf.Open();
        GoTo(dbf, "K0");
        dbf.Edit();
        dbf.FieldByName("remarks").SetAsString(kLongMemo);
        std::string r;
        try {
            dbf.Post();
            r = "posted";
        } catch (const std::exception& e) {
            r = e.what();
        }
        r += dbf.CanModify() ? "|writable" : "|read-only";
        SetFileEventObserver(nullptr);
        return r;
    });
    EXPECT_EQ(report, "Cannot undo the failed change of \"" + dir.Path("LOG.DBT") +
                          "\": Invalid argument; the log is read-only until it is opened again|read-only");
    EXPECT_TRUE(std::filesystem::exists(TJournal::PathFor(table)));
    const Opened reader = OpenAndDump(table, true);
    EXPECT_EQ(reader.dump, before);
    EXPECT_TRUE(reader.messages.empty());
    const Opened writer = OpenAndDump(table, false);
    EXPECT_EQ(writer.dump, before);
    ASSERT_EQ(writer.messages.size(), 1u);
    EXPECT_NE(writer.messages[0].find("was interrupted"), std::string::npos);
    EXPECT_EQ(OpenAndDump(table, true).messages.size(), 0u);
}
