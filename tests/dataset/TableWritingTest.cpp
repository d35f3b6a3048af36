// SPDX-License-Identifier: MIT
// Writing through the table dataset never loses or corrupts data: failed writes on a full
// disk, damaged headers and memos, new records, and the settings that decide what is written.
#include "DbfErrors.h"
#include "TDbf.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

using testimage::Bytes;
using testimage::ReadFile;

namespace {

constexpr std::uint8_t kLevel1 = 139;  // length-prefixed memos

/// n records: call C(8) = K<i>, n N(5) = i, remarks M(10) blank.
testimage::Table Log(int n, std::uint8_t version = 3)
{
    testimage::Table t;
    t.version = version;
    t.fields = {{"call", 'C', 8}, {"n", 'N', 5}, {"remarks", 'M', 10}};
    for (int i = 0; i < n; ++i) {
        const std::string number = std::to_string(i);
        t.records.push_back(t.Record({"K" + number, std::string(5 - number.size(), ' ') + number, ""}));
    }
    return t;
}

using testimage::ErrorOf;

std::string StateName(TDataSetState state)
{
    switch (state) {
    case TDataSetState::dsInactive: return "inactive";
    case TDataSetState::dsBrowse: return "browse";
    case TDataSetState::dsEdit: return "edit";
    case TDataSetState::dsInsert: return "insert";
    }
    return "?";
}

class TableWriting : public ::testing::Test {
protected:
    std::string WriteTable(const testimage::Table& t)
    {
        table = dir.Write("LOG.DBF", t.Build());
        dbf.SetFileName(table);
        return table;
    }
    std::string WriteMemo(const testimage::Memo& m)
    {
        memo = dir.Write("LOG.DBT", m.Build());
        return memo;
    }
    std::string Field(const char* name) { return dbf.FieldByName(name).AsString(); }
    /// Bytes of record i as the table file holds them.
    std::string StoredRecord(int i, const testimage::Table& t)
    {
        const Bytes file = ReadFile(table);
        const auto at = static_cast<std::size_t>(t.HeaderSize() + i * t.RecordSize());
        if (file.size() < at + static_cast<std::size_t>(t.RecordSize()))
            return "(cut off)";
        return std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(at) + t.RecordSize());
    }
    std::string Remarks() { return Field("remarks"); }

    testimage::TempDir dir;
    testimage::MessageRecorder messages;
    testimage::FixedDate date{2024, 3, 7};  // the date the images carry
    TDbf dbf;
    std::string table;
    std::string memo;
};

}  // namespace

// A full disk (here a file-size limit) fails the post with the I/O text; both files stay
// as they were, the dataset keeps the user's values, and a retry with room stores the
// memo once.
TEST_F(TableWriting, APostThatRunsOutOfRoomLeavesBothFilesAsTheyWere)
{
    const struct {
        const char* what;
        bool append;
        rlim_t limit;
        std::string text;
    } cases[] = {
        // The memo fits (it ends near byte 270), the record is cut short at byte 615.
        {"appended record cut short", true, 615, "new memo"},
        {"appended record's memo does not fit", true, 200, "new memo"},
        {"edited record's memo does not fit", false, 200, std::string(300, 'm')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testimage::Table t = Log(20);  // 610 bytes
        t.records[0] = t.Record({"K0", "    0", "         1"});
        WriteTable(t);
        testimage::Memo m;
        m.blockSize = 128;
        m.headerBytes = 128;
        m.nextFree = 2;
        m.blocks = {{1, testimage::ToBytes("old text\x1A\x1A")}};
        WriteMemo(m);
        const Bytes tableBefore = ReadFile(table);
        const Bytes memoBefore = ReadFile(memo);

        const std::string report = testimage::InChildWithFileSizeLimit(c.limit, [&] {
            dbf.Open();
            if (c.append)
                dbf.Append();
            else
                dbf.Edit();
            dbf.FieldByName("call").SetAsString("DL1NEW");
            dbf.FieldByName("remarks").SetAsString(c.text);
            std::string r = ErrorOf([&] { dbf.Post(); });
            r += "|" + StateName(dbf.State()) + "|" + Field("call") + "|" + (Remarks() == c.text ? "kept" : Remarks());
            r += std::string("|") + (ReadFile(table) == tableBefore ? "table unchanged" : "table changed");
            r += std::string("|") + (ReadFile(memo) == memoBefore ? "memo unchanged" : "memo changed");
            testimage::RaiseFileSizeLimit();
            r += "|" + ErrorOf([&] { dbf.Post(); });
            dbf.Close();
            return r;
        });
        EXPECT_EQ(report, "Disk full|" + std::string(c.append ? "insert" : "edit") +
                              "|DL1NEW|kept|table unchanged|memo unchanged|(no error)");

        // Stored once: the memo file grew by the one memo, past the old end (block 2).
        EXPECT_EQ(ReadFile(memo).size(), 256 + c.text.size() + 2);
        messages.messages.clear();
        dbf.Open();
        EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
        EXPECT_EQ(dbf.RecordCount(), c.append ? 21 : 20);
        if (c.append)
            dbf.Last();
        EXPECT_EQ(Field("call"), "DL1NEW");
        EXPECT_EQ(Remarks(), c.text);
        dbf.Close();
    }
}

// After a failed append the table is what it was: cancelled, closed and opened again, it
// shows no repair notice.
TEST_F(TableWriting, AFailedAppendLeavesNoPartialRecord)
{
    WriteTable(Log(20));
    const Bytes before = ReadFile(table);
    const std::string report = testimage::InChildWithFileSizeLimit(before.size() + 5, [&] {
        dbf.Open();
        dbf.Append();
        dbf.FieldByName("n").SetAsInteger(5);
        std::string r = ErrorOf([&] { dbf.Post(); });
        dbf.Cancel();
        r += "|" + std::to_string(dbf.RecordCount());
        r += "|" + ErrorOf([&] { dbf.Close(); });
        return r;
    });
    EXPECT_EQ(report, "Disk full|20|(no error)");
    EXPECT_EQ(ReadFile(table), before);
    dbf.Open();
    EXPECT_TRUE(messages.messages.empty());
}

// The end-of-file byte that no longer fits fails the close with the I/O text; the header
// already counts the appended record, which is whole.
TEST_F(TableWriting, AFailedHeaderRewriteAtCloseIsReportedAndKeepsTheRecords)
{
    testimage::Table t = Log(3);
    t.endOfFile = false;
    WriteTable(t);
    const std::size_t size = ReadFile(table).size();
    const std::string report = testimage::InChildWithFileSizeLimit(size + 24, [&] {
        dbf.Open();
        dbf.Append();
        dbf.FieldByName("call").SetAsString("NEW");
        std::string r = ErrorOf([&] { dbf.Post(); });
        r += "|" + ErrorOf([&] { dbf.Close(); });
        r += std::string("|") + (dbf.Active() ? "open" : "closed");
        return r;
    });
    EXPECT_EQ(report, "(no error)|Disk full|closed");
    const Bytes after = ReadFile(table);
    ASSERT_EQ(after.size(), size + 24);
    EXPECT_EQ(after[4], 4);
    dbf.Open();
    EXPECT_TRUE(messages.messages.empty());
    dbf.Last();
    EXPECT_EQ(Field("call"), "NEW");
}

// A header record size that does not match the fields makes the layout uncertain: the log
// opens read-only whatever was asked, says so, and closing it writes nothing.
TEST_F(TableWriting, ADamagedRecordSizeOpensReadOnly)
{
    for (const int recordSize : {25, 65535}) {
        SCOPED_TRACE(recordSize);
        testimage::Table t = Log(3);  // the fields make 24
        t.recordSize = recordSize;
        WriteTable(t);
        const Bytes before = ReadFile(table);
        messages.messages.clear();
        dbf.Open();
        ASSERT_FALSE(messages.messages.empty());
        EXPECT_EQ(messages.messages.back(), "Invalid Record Size,\rRecord Size in Hdr : " + std::to_string(recordSize) +
                                                "\rExpected : 24\rThe log is opened read-only to keep it as it is.");
        EXPECT_FALSE(dbf.CanModify());
        EXPECT_FALSE(dbf.ReadOnly()) << "the setting is the user's; the table refuses writes itself";
        EXPECT_EQ(ErrorOf([&] { dbf.Edit(); }), "Dbf1: Cannot modify a read-only dataset");
        EXPECT_EQ(ErrorOf([&] { dbf.Append(); }), "Dbf1: Cannot modify a read-only dataset");
        dbf.Close();
        EXPECT_EQ(ReadFile(table), before);
    }

    // A wrong record count alone is safe to write back: the log stays writable.
    testimage::Table t = Log(3);
    t.recordCount = 7;
    WriteTable(t);
    messages.messages.clear();
    dbf.Open();
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(dbf.CanModify());
    dbf.Close();
    EXPECT_EQ(ReadFile(table)[4], 3);
}

// A damaged memo is never rewritten in place over another record's memo, and one that was
// not read whole is appended anew.
TEST_F(TableWriting, ADamagedMemoIsAppendedAndSparesItsNeighbour)
{
    const struct {
        const char* what;
        std::uint8_t version;
        Bytes damaged;  ///< the memo at block 1 (record 0)
        bool neighbour;  ///< record 1 refers to a memo at block 2
        std::string text;
        std::int32_t expectedBlock;
    } cases[] = {
        // The length word claims blocks 1 to 2; the text of 600 bytes would fit them.
        {"length word larger than the memo", kLevel1, testimage::PrefixedMemo("short", 1000), true,
         std::string(600, 'x'), 4},
        // The text runs into block 2 and ends at the neighbour's terminator.
        {"terminated memo without its terminator", 3, Bytes(512, 'a'), true, std::string(600, 'x'), 4},
        // The file ends before any terminator: where the memo ended is unknown.
        {"terminated memo cut off by the end of the file", 3, testimage::ToBytes("abc"), false, "xyz", 2},
        // The length word reaches past the end of the file.
        {"length word past the end of the file", kLevel1, testimage::PrefixedMemo("abc", 5000), false, "xyz", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool prefixed = c.version == kLevel1;
        testimage::Table t = Log(2, c.version);
        t.records[0] = t.Record({"K0", "    0", "         1"});
        testimage::Memo m;
        m.blocks = {{1, c.damaged}};
        if (c.neighbour) {
            t.records[1] = t.Record({"K1", "    1", "         2"});
            m.blocks.push_back({2, prefixed ? testimage::PrefixedMemo("neighbour", 17)
                                            : testimage::ToBytes("neighbour\x1A\x1A")});
            // A third memo makes the file long enough for the damaged length word.
            m.blocks.push_back({3, prefixed ? testimage::PrefixedMemo("third", 13) : testimage::ToBytes("third\x1A\x1A")});
        }
        m.nextFree = c.neighbour ? 4 : 2;
        WriteTable(t);
        WriteMemo(m);

        dbf.Open();
        dbf.Edit();
        dbf.FieldByName("remarks").SetAsString(c.text);
        dbf.Post();
        dbf.Close();
        dbf.Open();
        EXPECT_EQ(Remarks(), c.text);
        EXPECT_EQ(FieldTextToInteger(StoredRecord(0, t).substr(14), 0), c.expectedBlock);
        if (c.neighbour) {
            dbf.Next();
            EXPECT_EQ(Remarks(), "neighbour");
        }
        dbf.Close();
    }
}

// The new block number is checked against the memo field before the memo is written: a
// post that cannot store its memo writes nothing, however often it is tried.
TEST_F(TableWriting, AMemoWhoseBlockNumberDoesNotFitItsFieldIsNotWritten)
{
    testimage::Table t;
    t.fields = {{"call", 'C', 8}, {"remarks", 'M', 1}};  // holds blocks 1 to 9
    t.records = {t.Record({"K0", ""})};
    WriteTable(t);
    testimage::Memo m;
    m.nextFree = 10;
    m.blocks = {{9, testimage::ToBytes("last\x1A\x1A")}};
    WriteMemo(m);
    const Bytes tableBefore = ReadFile(table);
    const Bytes memoBefore = ReadFile(memo);

    dbf.Open();
    dbf.Edit();
    dbf.FieldByName("remarks").SetAsString("text");
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(ErrorOf([&] { dbf.Post(); }), "Field too long :2 (must be between 1 and 1).");
        EXPECT_EQ(dbf.State(), TDataSetState::dsEdit);
        EXPECT_EQ(ReadFile(memo), memoBefore);
    }
    EXPECT_EQ(Remarks(), "text");
    dbf.Cancel();
    dbf.Close();
    EXPECT_EQ(ReadFile(memo), memoBefore);
    EXPECT_EQ(ReadFile(table), tableBefore);
}

// ReadOnly decides the open mode and whether closing writes: it changes only while closed.
TEST_F(TableWriting, ReadOnlyChangesOnlyWhileClosed)
{
    WriteTable(Log(2));
    const Bytes before = ReadFile(table);
    dbf.SetReadOnly(true);
    dbf.Open();
    EXPECT_EQ(ErrorOf([&] { dbf.SetReadOnly(false); }), "Dbf1: Cannot perform this operation on an open dataset");
    EXPECT_TRUE(dbf.ReadOnly());
    EXPECT_FALSE(dbf.CanModify());
    EXPECT_EQ(ErrorOf([&] { dbf.Close(); }), "(no error)");
    EXPECT_EQ(ReadFile(table), before);

    dbf.SetReadOnly(false);
    dbf.Open();
    dbf.Append();
    dbf.FieldByName("call").SetAsString("NEW");
    dbf.Post();
    EXPECT_EQ(ErrorOf([&] { dbf.SetReadOnly(true); }), "Dbf1: Cannot perform this operation on an open dataset");
    EXPECT_FALSE(dbf.ReadOnly());
    dbf.Close();
    EXPECT_EQ(ReadFile(table)[4], 3) << "the header counts the appended record";
}

// New records are blanks, as dBase writes them; a field never set reads as it did when new
// records were zero bytes (record 0 here).
TEST_F(TableWriting, FieldsANewRecordNeverSetAreBlanks)
{
    testimage::Table t;
    t.fields = {{"call", 'C', 6}, {"n", 'N', 4}, {"f", 'N', 6, 2}, {"day", 'D', 8},
                {"ok", 'L', 1},   {"remarks", 'M', 10}};
    t.records = {" " + std::string(static_cast<std::size_t>(t.ComputedRecordSize() - 1), '\0')};
    WriteTable(t);
    WriteMemo(testimage::Memo{});
    dbf.Open();
    dbf.Append();
    dbf.FieldByName("call").SetAsString("NEW");
    dbf.Post();
    dbf.Close();
    EXPECT_EQ(StoredRecord(1, t), t.Record({"NEW"}));

    dbf.Open();
    for (const char* name : {"n", "f", "day", "ok", "remarks"}) {
        SCOPED_TRACE(name);
        dbf.First();
        const std::string zeroText = Field(name);
        const bool zeroNull = dbf.FieldByName(name).IsNull();
        dbf.Last();
        EXPECT_EQ(Field(name), zeroText);
        EXPECT_EQ(dbf.FieldByName(name).IsNull(), zeroNull);
    }
    EXPECT_EQ(dbf.FieldByName("n").AsInteger(), 0);
    EXPECT_EQ(Field("ok"), "False");
    EXPECT_EQ(Remarks(), "");
}

// A folder, a pipe or a device is no table and no memo file: opening names the path and
// says so, rather than "not found" or going on without memos.
TEST_F(TableWriting, OnlyRegularFilesOpenAsTablesAndMemoFiles)
{
    const std::string folder = dir.Path("FOLDER.DBF");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = dir.Path("PIPE.DBF");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder, fifo, std::string("/dev/null")}) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(path);
            dbf.SetReadOnly(readOnly);
            dbf.SetFileName(path);
            EXPECT_EQ(ErrorOf([&] { dbf.Open(); }), "Cannot open file \"" + path + "\": it is not a regular file");
            EXPECT_FALSE(dbf.Active());
        }
    }
    dbf.SetReadOnly(false);

    WriteTable(Log(1));
    for (const bool asFolder : {true, false}) {
        const std::string memoPath = dir.Path("LOG.dbt");
        ASSERT_EQ(asFolder ? ::mkdir(memoPath.c_str(), 0700) : ::mkfifo(memoPath.c_str(), 0600), 0);
        EXPECT_EQ(ErrorOf([&] { dbf.Open(); }), "Cannot open file \"" + memoPath + "\": it is not a regular file");
        EXPECT_FALSE(dbf.Active());
        std::filesystem::remove(memoPath);
    }
}

// An appended record with two memos rewrites the memo file's header twice in one post,
// each time with a later next free block.  Catches a failed post that puts the headers
// back in the wrong order: the memo header would be left pointing past the end of the file.
TEST_F(TableWriting, AFailedPostThatRewroteTheMemoHeaderTwiceLeavesBothFiles)
{
    for (const std::uint8_t version : {std::uint8_t{3}, kLevel1}) {
        SCOPED_TRACE(version == kLevel1 ? "length-prefixed memos" : "terminated memos");
        const bool prefixed = version == kLevel1;
        testimage::Table t;
        t.version = version;
        t.fields = {{"call", 'C', 8}, {"remarks", 'M', 10}, {"qsl", 'M', 10}};
        for (int i = 0; i < 20; ++i)
            t.records.push_back(t.Record({"K" + std::to_string(i), "", ""}));
        t.records[0] = t.Record({"K0", "         1", ""});
        WriteTable(t);  // 710 bytes
        testimage::Memo m;
        m.blockSize = 128;
        m.headerBytes = 128;
        m.nextFree = 2;
        m.blocks = {{1, prefixed ? testimage::PrefixedMemo("old text", 16) : testimage::ToBytes("old text\x1A\x1A")}};
        WriteMemo(m);
        const Bytes tableBefore = ReadFile(table);
        const Bytes memoBefore = ReadFile(memo);

        // Both memos fit (the memo file ends near byte 400), the record is cut short.
        const std::string report = testimage::InChildWithFileSizeLimit(tableBefore.size() + 10, [&] {
            dbf.Open();
            dbf.Append();
            dbf.FieldByName("call").SetAsString("DL1NEW");
            dbf.FieldByName("remarks").SetAsString("first memo");
            dbf.FieldByName("qsl").SetAsString("second memo");
            std::string r = ErrorOf([&] { dbf.Post(); });
            r += std::string("|") + (ReadFile(table) == tableBefore ? "table unchanged" : "table changed");
            r += std::string("|") + (ReadFile(memo) == memoBefore ? "memo unchanged" : "memo changed");
            testimage::RaiseFileSizeLimit();
            r += "|" + ErrorOf([&] { dbf.Post(); });
            dbf.Close();
            return r;
        });
        EXPECT_EQ(report, "Disk full|table unchanged|memo unchanged|(no error)");

        messages.messages.clear();
        dbf.Open();
        EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
        dbf.Last();
        EXPECT_EQ(Remarks(), "first memo");
        EXPECT_EQ(Field("qsl"), "second memo");
        dbf.Close();
        // The retry appended both memos after the old one, and the header counts them.
        const Bytes memoAfter = ReadFile(memo);
        ASSERT_GE(memoAfter.size(), 4u);
        EXPECT_EQ(memoAfter[0], 4);
        EXPECT_GT(memoAfter.size(), 3u * 128);
    }
}
