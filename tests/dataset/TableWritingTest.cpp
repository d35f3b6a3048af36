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

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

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
