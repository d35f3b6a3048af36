// SPDX-License-Identifier: MIT
// libFuzzer target: opens an arbitrary table (and memo file) writable through the dataset,
// edits, stores memos, appends, deletes and closes, now and then under a file-size limit;
// then both files must open again and every record the run did not touch must read as before.
//
// Input layout: byte 0 holds flags (bit 0: a memo file follows; bits 1 and 2: a file-size
// limit of the larger file's size plus 0, 64 or 600 bytes, for 1, 2 and 3: appends to that
// file run into it, appends to the other once it outgrows it, and writes inside the files
// never do).  Byte 1 is the length of the script, bytes 2 to 4 the table's length
// (little-endian, taken modulo what is left).
// The script follows, then the table, and the memo file is the rest.  Each script step is an
// operation byte and its argument bytes (see runScript).
//
// With bits 3 and 4 of the flags both set, one more change (an edit, an append with a memo
// or a delete, picked by the script's first byte) then runs in a child process killed at
// its n-th write (n from the script's second byte): the log must then read as before the
// change or as after it (the change run whole on a copy), read-only and after a writable
// open alike.
//
// Exceptions derived from Exception are the engine's answer to a bad file or a refused
// value and are fine.  A record not touched that reads otherwise afterwards, a table that no
// longer opens, an "Invalid Record Count" notice on reading the files again that the first
// read did not show (the header counts records the file does not hold whole, as after an
// append that left part of its record), crashes, sanitizer reports and leaks are findings
// (the target aborts).

#include "DB.h"
#include "DbfPlatform.h"
#include "SysUtils.h"
#include "TDbf.h"
#include "TDbfFile.h"
#include "TDbtFile.h"

#include "TPagedFile.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Caps that keep one input fast: a header can claim millions of records.
constexpr std::int32_t kMaxRecords = 256;
constexpr std::size_t kMaxSteps = 48;
// Memo texts of these sizes cross the block boundaries of 512-byte blocks in both layouts.
constexpr std::size_t kMemoSizes[] = {1, 7, 100, 503, 504, 510, 511, 512, 600, 1017, 5000, 70000};

/// Keeps the engine's plain messages, so that those of the reads before and after the run
/// can be compared.
class RecordingMessageBox : public IPlainMessageBox {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

bool isRecordCountNotice(const std::string& message)
{
    return message.rfind("Invalid Record Count", 0) == 0;
}

struct Paths {
    std::string dir, table, memo;
};

/// A scratch folder under $TMPDIR (the runner points it into its work folder and removes
/// that after the run, so folders of runs ended by a finding go too).
const Paths& paths()
{
    // Never destroyed: the exit handler below still needs the names.
    static const Paths& p = *new Paths([] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/q2a-fuzz-write-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        Paths result{pattern, pattern + "/T.DBF", pattern + "/T.DBT"};
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(paths().dir, ignored);
        });
        return result;
    }());
    return p;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

[[noreturn]] void finding(const std::string& what)
{
    std::fprintf(stderr, "fuzz_write_table: %s\n", what.c_str());
    std::abort();
}

/// A record as the files hold it: its bytes, and the text of each memo read whole.
struct RecordView {
    std::string bytes;
    std::vector<std::string> memos;  ///< "" with whole = false is not compared
    std::vector<bool> whole;
};

/// Reads up to kMaxRecords records of the table and their memos, as the engine's own
/// reader does; throws what the engine throws for a table it refuses.
std::vector<RecordView> readViews(bool withMemo)
{
    TDbfFile table(nullptr, paths().table, fmReadOnlyShared);
    TFieldDefs defs("Dbf1");
    table.ReadFieldDefs(defs);
    std::unique_ptr<TDbtFile> memo;
    if (withMemo)
        memo = std::make_unique<TDbtFile>(paths().memo, fmReadOnlyShared, table.DbfLevel);
    const auto recordSize = static_cast<std::size_t>(std::max(1, table.RecordSize));
    std::vector<RecordView> views;
    const std::int32_t count = std::min(table.RecordCount(), kMaxRecords);
    for (std::int32_t n = 0; n < count; ++n) {
        RecordView view;
        view.bytes.assign(recordSize, '\0');
        table.ReadRecord(n, view.bytes.data());
        for (int i = 0; i < defs.Count(); ++i) {
            if (defs[i].DataType != TFieldType::ftMemo || !memo)
                continue;
            char text[256] = {};
            table.DecodeField(i, TFieldType::ftString, reinterpret_cast<const std::uint8_t*>(view.bytes.data()), text);
            TMemoryStream stream;
            const bool whole = memo->ReadMemo(FieldTextToInteger(std::string_view(text).substr(0, 32), 0), stream);
            view.memos.push_back(stream.AsString());
            view.whole.push_back(whole);
        }
        views.push_back(std::move(view));
    }
    return views;
}

/// Takes bytes from the script as it runs; 0 once it is used up.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

TField* memoField(TDbf& dbf, std::uint8_t pick)
{
    std::vector<TField*> memos;
    for (int i = 0; i < dbf.FieldCount(); ++i)
        if (dbf.Fields(i).DataType() == TFieldType::ftMemo)
            memos.push_back(&dbf.Fields(i));
    return memos.empty() ? nullptr : memos[pick % memos.size()];
}

/// Marks the current record as touched when the dataset edits or deletes it.
void noteCurrent(TDbf& dbf, std::set<std::int32_t>& touched)
{
    if (dbf.State() == TDataSetState::dsEdit || (dbf.State() == TDataSetState::dsBrowse && !dbf.IsEmpty()))
        touched.insert(dbf.RecNo() - 1);
}

void runScript(TDbf& dbf, Script& script, std::set<std::int32_t>& touched)
{
    for (std::size_t step = 0; step < kMaxSteps && script.more(); ++step) {
        const std::uint8_t op = script.next();
        try {
            switch (op % 10) {
            case 0: dbf.MoveBy(static_cast<std::int8_t>(script.next())); break;
            case 1: {  // a field's text
                if (dbf.FieldCount() == 0)
                    break;
                TField& field = dbf.Fields(script.next() % dbf.FieldCount());
                std::string text;
                for (std::uint8_t n = script.next() % 12; n > 0; --n)
                    text += static_cast<char>(script.next());
                if (dbf.State() == TDataSetState::dsBrowse) {
                    noteCurrent(dbf, touched);
                    dbf.Edit();
                }
                field.SetAsString(text);
                break;
            }
            case 2: {  // a number into a field
                if (dbf.FieldCount() == 0)
                    break;
                TField& field = dbf.Fields(script.next() % dbf.FieldCount());
                if (dbf.State() == TDataSetState::dsBrowse) {
                    noteCurrent(dbf, touched);
                    dbf.Edit();
                }
                field.SetAsInteger(static_cast<std::int16_t>(script.next() | (script.next() << 8)));
                break;
            }
            case 3: {  // a memo of one of several sizes
                TField* field = memoField(dbf, script.next());
                const std::size_t size = kMemoSizes[script.next() % std::size(kMemoSizes)];
                const char fill = static_cast<char>(script.next());
                if (!field)
                    break;
                if (dbf.State() == TDataSetState::dsBrowse) {
                    noteCurrent(dbf, touched);
                    dbf.Edit();
                }
                std::string text(size, fill == 0 ? 'm' : fill);
                text[0] = 'M';
                field->SetAsString(text);
                break;
            }
            case 4: {  // a memo cleared
                TField* field = memoField(dbf, script.next());
                if (!field)
                    break;
                if (dbf.State() == TDataSetState::dsBrowse) {
                    noteCurrent(dbf, touched);
                    dbf.Edit();
                }
                field->SetAsString("");
                break;
            }
            case 5: dbf.Append(); break;
            case 6: dbf.Insert(); break;
            case 7:
                noteCurrent(dbf, touched);
                dbf.Delete();
                break;
            case 8: dbf.Post(); break;
            case 9: dbf.Cancel(); break;
            }
        } catch (const Exception&) {
            // Refused values, read-only tables, a full disk: the engine's own answers.
        }
    }
}

/// The log as the dataset presents it (through a crash's journal, if any): the count and
/// every field's text of the first records, memos included.
std::string presented(const std::string& table, bool readOnly)
{
    TDbf dbf;
    dbf.SetFileName(table);
    dbf.SetReadOnly(readOnly);
    dbf.SetSearchProgramFolder(false);
    try {
        dbf.Open();
        std::string out = std::to_string(dbf.RecordCount()) + "\n";
        std::int32_t n = 0;
        for (dbf.First(); !dbf.Eof() && n < kMaxRecords; dbf.Next(), ++n) {
            for (int i = 0; i < dbf.FieldCount(); ++i)
                out += dbf.Fields(i).AsString() + '\x1f';
            out += '\n';
        }
        dbf.Close();
        return out;
    } catch (const Exception& error) {
        return std::string("error: ") + error.what();
    }
}

int g_killAt = 0;
int g_writes = 0;

void killAtNthWrite(const FileEvent& event)
{
    if (event.kind != FileEvent::Sync && ++g_writes == g_killAt)
        ::kill(::getpid(), SIGKILL);
}

/// Runs one change on the log at table in a child, killed at its killAt-th write (never
/// when 0).  Returns whether the change ran to its end.
bool changeInChild(const std::string& table, std::uint8_t pick, int killAt)
{
    const pid_t child = ::fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        try {
            TDbf dbf;
            dbf.SetFileName(table);
            dbf.SetSearchProgramFolder(false);
            dbf.Open();
            g_killAt = killAt;
            g_writes = 0;
            SetFileEventObserver(killAtNthWrite);
            switch (pick % 3) {
            case 0:
                dbf.First();
                dbf.Edit();
                dbf.Fields(0).SetAsString("FUZZ");
                dbf.Post();
                break;
            case 1:
                dbf.Append();
                dbf.Fields(0).SetAsString("NEW");
                if (TField* memo = memoField(dbf, pick))
                    memo->SetAsString(std::string(kMemoSizes[pick % std::size(kMemoSizes)], 'n'));
                dbf.Post();
                break;
            case 2:
                dbf.First();
                dbf.Delete();
                break;
            }
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void copyLog(const std::string& toDir, bool withMemo)
{
    std::error_code ignored;
    std::filesystem::create_directories(toDir, ignored);
    const auto options = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(paths().table, toDir + "/T.DBF", options, ignored);
    std::filesystem::remove(toDir + "/T.DBT", ignored);
    std::filesystem::remove(toDir + "/T.DBF-journal", ignored);
    if (withMemo)
        std::filesystem::copy_file(paths().memo, toDir + "/T.DBT", options, ignored);
}

/// One change killed part way leaves the log as before it or as after it.
void checkKilledChange(std::uint8_t pick, std::uint8_t kill, bool withMemo)
{
    const std::string wholeDir = paths().dir + "/whole";
    const std::string killedDir = paths().dir + "/killed";
    copyLog(wholeDir, withMemo);
    copyLog(killedDir, withMemo);
    const std::string before = presented(wholeDir + "/T.DBF", true);
    if (!changeInChild(wholeDir + "/T.DBF", pick, 0))
        return;  // the change was refused (a read-only layout, a value that does not fit)
    const std::string after = presented(wholeDir + "/T.DBF", true);
    changeInChild(killedDir + "/T.DBF", pick, kill % 16 + 1);
    const std::string reader = presented(killedDir + "/T.DBF", true);
    if (reader != before && reader != after)
        finding("a change killed at write " + std::to_string(kill % 16 + 1) + " left a log in between:\n" + reader +
                "before:\n" + before + "after:\n" + after);
    const std::string writer = presented(killedDir + "/T.DBF", false);
    if (writer != reader)
        finding("a writable open after a killed change shows another log than a read-only one:\n" + writer +
                "read-only:\n" + reader);
}

void setFileSizeLimit(rlim_t limit)
{
    // A write past the limit fails with EFBIG, as on a full disk, instead of ending the
    // process (libFuzzer installs a handler of its own for the signal).
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit bounds {};
    ::getrlimit(RLIMIT_FSIZE, &bounds);
    bounds.rlim_cur = std::min(limit, bounds.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &bounds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RecordingMessageBox box;
    SetPlainMessageBox(&box);
    if (size < 5)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t scriptSize = std::min<std::size_t>(data[1], size - 5);
    const std::size_t claimed = data[2] | (static_cast<std::size_t>(data[3]) << 8) | (static_cast<std::size_t>(data[4]) << 16);
    data += 5;
    size -= 5;
    Script script(data, scriptSize);
    const std::uint8_t script0 = scriptSize > 0 ? data[0] : 0;
    const std::uint8_t script1 = scriptSize > 1 ? data[1] : 0;
    data += scriptSize;
    size -= scriptSize;
    const bool withMemo = (flags & 1) != 0;
    const std::size_t tableSize = withMemo ? claimed % (size + 1) : size;
    writeFile(paths().table, data, tableSize);
    if (withMemo)
        writeFile(paths().memo, data + tableSize, size - tableSize);
    else
        std::remove(paths().memo.c_str());

    std::vector<RecordView> before;
    box.messages.clear();
    try {
        before = readViews(withMemo);
    } catch (const Exception&) {
        return 0;  // a table the engine refuses: the read-only target covers it
    }

    const std::vector<std::string> noticesBefore = std::move(box.messages);

    std::set<std::int32_t> touched;
    {
        TDbf dbf;
        dbf.SetFileName(paths().table);
        try {
            dbf.Open();
        } catch (const Exception&) {
            return 0;
        }
        static constexpr rlim_t kRoom[] = {0, 0, 64, 600};
        const unsigned limitMode = (flags >> 1) & 3;
        const std::size_t largerFile = std::max(tableSize, withMemo ? size - tableSize : 0);
        if (limitMode != 0)
            setFileSizeLimit(static_cast<rlim_t>(largerFile) + kRoom[limitMode]);
        runScript(dbf, script, touched);
        try {
            dbf.Close();
        } catch (const Exception&) {
            // A header rewrite that ran out of room is reported; the records stay whole.
        }
        setFileSizeLimit(RLIM_INFINITY);
    }

    std::vector<RecordView> after;
    box.messages.clear();
    try {
        after = readViews(withMemo);
    } catch (const std::exception& error) {
        finding(std::string("the table no longer opens: ") + error.what());
    }
    // The re-read takes the record count from the file size, so a header that counts an
    // append whose record is not (wholly) in the file shows only as this notice.
    for (const std::string& notice : box.messages)
        if (isRecordCountNotice(notice) &&
            std::find(noticesBefore.begin(), noticesBefore.end(), notice) == noticesBefore.end())
            finding("the record count no longer matches the file: " + notice);
    if (after.size() < before.size() && after.size() < static_cast<std::size_t>(kMaxRecords))
        finding("records were lost: " + std::to_string(before.size()) + " before, " + std::to_string(after.size()) +
                " after");
    for (std::size_t n = 0; n < before.size(); ++n) {
        if (touched.count(static_cast<std::int32_t>(n)))
            continue;
        if (after[n].bytes != before[n].bytes)
            finding("record " + std::to_string(n) + " changed without being touched");
        for (std::size_t m = 0; m < before[n].memos.size(); ++m)
            if (before[n].whole[m] && after[n].memos[m] != before[n].memos[m])
                finding("the memo of record " + std::to_string(n) + " changed without being touched");
    }
    if ((flags & 0x18) == 0x18 && scriptSize >= 2)
        checkKilledChange(script0, script1, withMemo);
    return 0;
}
