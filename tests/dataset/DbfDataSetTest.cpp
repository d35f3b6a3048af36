// SPDX-License-Identifier: MIT
// The table dataset over real table and memo files: browse, edit, insert, delete, close, memos and failures.
#include "CodePageChoice.h"
#include "DbfErrors.h"
#include "DbfPlatform.h"
#include "TDataSource.h"
#include "TDbf.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using testimage::Bytes;
using testimage::ReadFile;

namespace {

// 139 does not fit a signed char, but it is cast back through std::uint8_t when the table is
// built, which restores 139.
constexpr char kPrefixedVersion = static_cast<char>(139);  // level 1: length-prefixed memos

// A log of n records: call C(8) = K<i>, n N(5) = i, remarks M(10) = block of its memo or blank.
testimage::Table LogTable(int n, const std::string& flags = "", std::uint8_t version = 3)
{
    testimage::Table t;
    t.version = version;
    // The remarks field holds a memo block number; a blank value means the record has no memo.
    t.fields = {{"call", 'C', 8}, {"n", 'N', 5}, {"remarks", 'M', 10}};
    for (int i = 0; i < n; ++i) {
        std::string number = std::to_string(i);
        // Records beyond the flags string get a blank flag, which presents them; the tests below
        // hide records flagged '*' and also 'X'.
        char flag = i < static_cast<int>(flags.size()) ? flags[static_cast<std::size_t>(i)] : ' ';
        // The number is right-aligned in the five-place field: i = 3 is stored as "    3".
        t.records.push_back(t.Record({"K" + number, std::string(5 - number.size(), ' ') + number, ""}, flag));
    }
    return t;
}

using testimage::ErrorOf;

class DbfTest : public ::testing::Test {
protected:
    // Each call points dbf at the newly written file, so a test that reuses dbf after Close calls
    // Write again before Open.
    std::string Write(const testimage::Table& t, const std::string& name = "LOG.DBF")
    {
        path = dir.Write(name, t.Build());
        dbf.SetFileName(path);
        return path;
    }
    std::string Call() { return dbf.FieldByName("call").AsString(); }
    /// Bytes of record i as stored in the file.
    std::string StoredRecord(int i, const testimage::Table& t)
    {
        Bytes file = ReadFile(path);
        // Records are numbered from 0 here, and each record starts with its deletion flag byte.
        auto at = static_cast<std::size_t>(t.HeaderSize() + i * t.RecordSize());
        return std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(at) + t.RecordSize());
    }

    testimage::TempDir dir;
    testimage::MessageRecorder messages;
    testimage::FixedDate date{2024, 3, 7};
    // Members are destroyed in reverse order of declaration, so dbf is destroyed before date,
    // messages and dir.
    TDbf dbf;
    std::string path;
};

}  // namespace

TEST_F(DbfTest, BrowsesBothWaysHidingDeletedRecordsUnlessShown)
{
    // "* ** " flags K0, K2 and K3, which leaves K1 and K4 presented. RecordCount still counts all
    // five, and RecNo is the file's 1-based number, so K1 is record 2.
    Write(LogTable(5, "* ** "));
    dbf.Open();
    EXPECT_EQ(dbf.RecordCount(), 5);
    EXPECT_EQ(Call(), "K1");
    EXPECT_EQ(dbf.RecNo(), 2);
    dbf.Next();
    EXPECT_EQ(Call(), "K4");
    EXPECT_EQ(dbf.RecNo(), 5);
    dbf.Next();
    EXPECT_TRUE(dbf.Eof());
    // The Next that set Eof left the cursor on K4, so Prior goes from K4 to K1, not to K4.
    dbf.Prior();
    EXPECT_EQ(Call(), "K1");
    dbf.Prior();
    EXPECT_TRUE(dbf.Bof());

    dbf.SetShowDeleted(true);
    // Showing deleted records refreshes the view but keeps K1 current rather than returning to K0.
    EXPECT_EQ(Call(), "K1") << "the refresh keeps the current record";
    dbf.First();
    std::string seen;
    for (; !dbf.Eof(); dbf.Next())
        seen += Call() + " ";
    EXPECT_EQ(seen, "K0 K1 K2 K3 K4 ");
    dbf.SetShowDeleted(false);
    // The loop ended at Eof on K4, which is presented in both modes, so hiding deleted records
    // again keeps it.
    EXPECT_EQ(Call(), "K4");
    // Setting the value it already has raises nothing.
    dbf.SetShowDeleted(false);
}

TEST_F(DbfTest, TablesWithoutPresentedRecordsOpenEmpty)
{
    // One table has no records and the other flags all of its records, so neither presents a
    // record and both open at Bof and Eof.
    for (const char* flags : {"", "*X*"}) {
        Write(LogTable(static_cast<int>(std::strlen(flags)), flags));
        dbf.Open();
        EXPECT_TRUE(dbf.Eof());
        EXPECT_TRUE(dbf.Bof());
        EXPECT_EQ(dbf.RecordCount(), static_cast<int>(std::strlen(flags)));
        // Reading a field with no current record gives an empty text and raises nothing.
        EXPECT_EQ(Call(), "");
        dbf.SetShowDeleted(true);
        // Once deleted records are shown, the all-flagged table presents K0.
        EXPECT_EQ(Call(), *flags ? "K0" : "");
        dbf.SetShowDeleted(false);
        EXPECT_TRUE(dbf.IsEmpty());
        dbf.Close();
    }
}

TEST_F(DbfTest, SequentialReadLooksFieldsUpByNameInAnyCase)
{
    Write(LogTable(3));
    dbf.Open();
    std::string seen;
    while (!dbf.Eof()) {
        // The fields are declared in lower case, so the upper-case names check that the lookup
        // ignores case.
        seen += dbf.FieldByName("CALL").AsString() + "=" + dbf.FieldByName("N").AsString() + " ";
        dbf.Next();
    }
    EXPECT_EQ(seen, "K0=0 K1=1 K2=2 ");
    // Reaching Eof leaves the last record current.
    EXPECT_EQ(Call(), "K2");
    // The message starts with the dataset's name, Dbf1 for the fixture's unnamed TDbf.
    EXPECT_EQ(ErrorOf([&] { dbf.FieldByName("iota"); }), "Dbf1: Field 'iota' not found");
}

// Reading several fields' texts at once gives what each field gives on its own: in every
// record, for every kind of field, with a field of another dataset among them, for a value
// being edited.
TEST_F(DbfTest, ReadTextsGivesEachFieldsOwnText)
{
    testimage::Table t;
    t.fields = {{"call", 'C', 8}, {"n", 'N', 5}, {"d", 'D', 8}, {"ok", 'L', 1}, {"name", 'C', 20}};
    t.records = {t.Record({"  DL1AB ", "   12", "20240229", "T", "J\x94rg"}),
                 t.Record({"", "", "", "", std::string("ab\0cd", 5)}), t.Record({"W1AW", "-3", "19991231", "F", " x "})};
    Write(t);
    testimage::TempDir otherDir;
    TDbf other("Dbf2");
    // The foreign field belongs to its own dataset and file, so one ReadTexts call must read each
    // field from its own table.
    other.SetFileName(otherDir.Write("OTHER.DBF", LogTable(1).Build()));
    other.Open();
    dbf.Open();

    std::vector<const TField*> fields;
    for (const char* name : {"call", "n", "d", "ok", "name"})
        fields.push_back(&dbf.FieldByName(name));
    fields.push_back(&other.FieldByName("call"));
    const auto readTogether = [&] {
        std::vector<std::string_view> views(fields.size());
        TField::ReadTexts(fields, views);
        // The views are copied into strings so that the results compare as values.
        return std::vector<std::string>(views.begin(), views.end());
    };
    const auto readAlone = [&] {
        std::vector<std::string> texts;
        for (const TField* field : fields)
            texts.emplace_back(field->AsStringView());
        return texts;
    };
    for (; !dbf.Eof(); dbf.Next())
        EXPECT_EQ(readTogether(), readAlone()) << "record " << dbf.RecNo();
    dbf.First();
    // The stored "  DL1AB " comes back without its surrounding spaces.
    EXPECT_EQ(readTogether()[0], "DL1AB");
    // The stored byte 0x94 is read back as 0xF6, so ReadTexts applies the same conversion as
    // AsStringView.
    EXPECT_EQ(readTogether()[4], "J\xF6rg");
    // Other's field is still on its own first record, whatever record dbf is on.
    EXPECT_EQ(readTogether()[5], "K0");

    dbf.Edit();
    dbf.FieldByName("call").SetAsString("OH2XYZ");
    // While editing, ReadTexts returns the unposted value; after Cancel it returns the stored
    // value again.
    EXPECT_EQ(readTogether()[0], "OH2XYZ");
    dbf.Cancel();
    EXPECT_EQ(readTogether()[0], "DL1AB");
}

// Asked which texts are printable ASCII, the table tells it of its common short texts and
// of none that is not: a byte beyond ASCII, a control byte, a field that is no text.  The
// texts are the same as read without asking.
TEST_F(DbfTest, ReadTextsTellsWhichTextsArePrintable)
{
    testimage::Table t;
    t.fields = {{"call", 'C', 8}, {"n", 'N', 5}, {"ctl", 'C', 6}, {"name", 'C', 20}, {"note", 'C', 60}};
    t.records = {t.Record({"DL1AB", "12", "a\x01b", "J\x94rg", "a note of plain text, longer than a lane or two"}),
                 t.Record({"", "", "ok\x7F", "Ann Lee", "~"}), t.Record({"W1AW", "-3", " x~", "<&>", ""})};
    Write(t);
    dbf.Open();
    std::vector<const TField*> fields;
    for (const char* name : {"call", "n", "ctl", "name", "note"})
        fields.push_back(&dbf.FieldByName(name));
    const auto isPrintable = [](std::string_view text) {
        for (const char c : text)
            if (c < 0x20 || c > 0x7E)
                return false;
        return true;
    };
    // Per record: the bits told for call, n, ctl and name (note's may be either).
    const std::vector<std::vector<bool>> told = {{true, false, false, false}, {true, false, false, true},
                                                 {true, false, true, true}};
    for (std::size_t record = 0; !dbf.Eof(); dbf.Next(), ++record) {
        std::vector<std::string_view> plain(fields.size()), asked(fields.size());
        // The mask starts with every bit set, so the check below that bits beyond the last field
        // read zero shows ReadTexts writes the whole mask instead of only setting bits.
        std::uint64_t printable = ~std::uint64_t{0};
        TField::ReadTexts(fields, plain);
        TField::ReadTexts(fields, asked, &printable);
        EXPECT_EQ(asked, plain) << "record " << record;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const bool bit = (printable >> i & 1) != 0;
            if (bit) {
                // A set bit must be true of the text; a clear bit only has to match the table
                // above, and note's may go either way.
                EXPECT_TRUE(isPrintable(asked[i])) << "record " << record << " field " << i;
            }
            if (i < told[record].size()) {
                EXPECT_EQ(bit, told[record][i]) << "record " << record << " field " << i;
            }
        }
        EXPECT_EQ(printable >> fields.size(), 0u);
    }
}

TEST_F(DbfTest, PostingAnEditRewritesExactlyThatRecord)
{
    testimage::Table t = LogTable(4);
    Write(t);
    dbf.Open();
    // From K0, MoveBy(2) lands on K2, which is record index 2 and RecNo 3.
    dbf.MoveBy(2);
    Bytes before = ReadFile(path);
    dbf.Edit();
    dbf.FieldByName("call").SetAsString("DL1ABC");
    dbf.FieldByName("n").SetAsInteger(77);
    dbf.Post();
    Bytes after = ReadFile(path);
    ASSERT_EQ(before.size(), after.size());
    std::size_t first = static_cast<std::size_t>(t.HeaderSize() + 2 * t.RecordSize());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Every byte outside record 2, the header included, must be unchanged, so Post writes only
        // the edited record.
        if (i < first || i >= first + static_cast<std::size_t>(t.RecordSize())) {
            ASSERT_EQ(before[i], after[i]) << "byte " << i << " outside record 2 changed";
        }
    }
    // 77 is stored right-aligned as "   77", and the untouched remarks stays blank.
    EXPECT_EQ(StoredRecord(2, t), t.Record({"DL1ABC", "   77", ""}));
    EXPECT_EQ(Call(), "DL1ABC");
    EXPECT_EQ(dbf.RecNo(), 3);
}

TEST_F(DbfTest, ValuesThatDoNotFitLeaveTheRecordAndTheEditAlone)
{
    testimage::Table t = LogTable(2);
    Write(t);
    dbf.Open();
    dbf.Edit();
    // 123456 needs six places in a five-place field, and "TOOLONGCALL" needs eleven in eight.
    EXPECT_THROW(dbf.FieldByName("n").SetAsInteger(123456), EFieldToLongError);
    EXPECT_THROW(dbf.FieldByName("call").SetAsString("TOOLONGCALL"), EFieldToLongError);
    EXPECT_EQ(dbf.State(), TDataSetState::dsEdit);
    // A rejected value leaves the edit buffer unmodified, so the dataset stays in edit with
    // nothing changed.
    EXPECT_FALSE(dbf.Modified());
    EXPECT_EQ(Call(), "K0");
    dbf.Cancel();
    EXPECT_EQ(StoredRecord(0, t), t.records[0]);
}

TEST_F(DbfTest, InsertedAndAppendedRecordsLandAtTheEnd)
{
    testimage::Table t = LogTable(3);
    // The image is written without an end-of-file byte, so the 26 checked at the end was added
    // when the table was written.
    t.endOfFile = false;
    Write(t);
    dbf.Open();
    dbf.Next();
    // Insert is called while on K1, yet the new record becomes record 4 at the end of the file.
    dbf.Insert();
    dbf.FieldByName("call").SetAsString("NEW");
    dbf.Post();
    EXPECT_EQ(Call(), "NEW");
    EXPECT_EQ(dbf.RecNo(), 4);
    dbf.Append();
    dbf.FieldByName("n").SetAsInteger(9);
    dbf.Post();
    EXPECT_EQ(dbf.RecNo(), 5);
    EXPECT_EQ(dbf.RecordCount(), 5);
    dbf.Close();

    // Fields never set are blanks, as dBase writes them; the deletion flag is a blank.
    EXPECT_EQ(StoredRecord(3, t), t.Record({"NEW", "", ""}));
    EXPECT_EQ(StoredRecord(4, t), t.Record({"", "    9", ""}));
    Bytes file = ReadFile(path);
    // Header byte 4 starts the record count, now 5.
    EXPECT_EQ(file[4], 5);
    // The file holds the header, five records and one end-of-file byte.
    EXPECT_EQ(file.size(), static_cast<std::size_t>(t.HeaderSize() + 5 * t.RecordSize() + 1));
    EXPECT_EQ(file.back(), 26);
}

TEST_F(DbfTest, DeleteFlagsTheRecordAndMovesToTheNextOrPrevious)
{
    testimage::Table t = LogTable(3);
    Write(t);
    dbf.Open();
    dbf.Next();
    // Delete only writes '*' into the flag byte; the rest of the record stays as it was, and the
    // cursor moves on to K2.
    dbf.Delete();
    EXPECT_EQ(StoredRecord(1, t), "*" + t.records[1].substr(1));
    EXPECT_EQ(Call(), "K2");
    dbf.Delete();
    // K2 was the last presented record, so the cursor moves back to K0. The count stays 3 because
    // flagged records stay in the file.
    EXPECT_EQ(Call(), "K0");
    EXPECT_EQ(dbf.RecordCount(), 3);
    dbf.Delete();
    EXPECT_TRUE(dbf.IsEmpty());
}

// Deleting a record with unposted edits stores it as it was, only flagged.
TEST_F(DbfTest, DeleteDiscardsUnpostedEdits)
{
    testimage::Table t = LogTable(2);
    Write(t);
    dbf.Open();
    dbf.Edit();
    dbf.FieldByName("call").SetAsString("CHANGED");
    dbf.Delete();
    // The stored record keeps "K0", not the unposted "CHANGED", and Delete ends the edit.
    EXPECT_EQ(StoredRecord(0, t), "*" + t.records[0].substr(1));
    EXPECT_EQ(dbf.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Call(), "K1");
}

TEST_F(DbfTest, CancelWritesNothing)
{
    Write(LogTable(2));
    dbf.Open();
    Bytes before = ReadFile(path);
    dbf.Edit();
    dbf.FieldByName("call").SetAsString("X");
    dbf.Cancel();
    dbf.Insert();
    dbf.FieldByName("call").SetAsString("Y");
    dbf.Cancel();
    // Neither the cancelled edit nor the cancelled insert changes a byte of the file or adds a
    // record.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Call(), "K0");
    EXPECT_EQ(dbf.RecordCount(), 2);
}

TEST_F(DbfTest, BookmarksReturnToTheirRecordAndUnknownOnesFail)
{
    Write(LogTable(5));
    dbf.Open();
    dbf.MoveBy(3);
    TBookmark mark = dbf.GetBookmark();
    dbf.First();
    dbf.GotoBookmark(mark);
    EXPECT_EQ(Call(), "K3");
    for (std::int32_t index : {-1, 5}) {
        // A bookmark is 12 bytes whose first four hold the record index; -1 and 5 lie outside 0 to
        // 4, the range of the five-record table.
        TBookmark bad(12, 0);
        std::memcpy(bad.data(), &index, 4);
        EXPECT_EQ(ErrorOf([&] { dbf.GotoBookmark(bad); }), "Bookmark " + std::to_string(index) + " not found");
        // A failed GotoBookmark leaves the cursor on K3, RecNo 4.
        EXPECT_EQ(dbf.RecNo(), 4);
    }
}

// A table numbers its records as the file does, deleted ones counted: a move to a deleted
// record lands on the next presented one, or on the one before at the end.
TEST_F(DbfTest, MoveToRecordNumberGoesByTheFilesNumbering)
{
    // "* *  **" flags K0, K2, K5 and K6. Number 1 moves on to K1, and numbers 6 and 7 have no
    // presented record after them, so they fall back to K4. Number 0 acts as the first record and
    // 8 as the last.
    Write(LogTable(7, "* *  **"));
    dbf.Open();
    struct Case {
        int number;
        const char* call;       // deleted records hidden
        const char* callShown;  // deleted records shown
    };
    const Case cases[] = {{1, "K1", "K0"}, {2, "K1", "K1"}, {3, "K3", "K2"}, {4, "K3", "K3"}, {5, "K4", "K4"},
                          {6, "K4", "K5"}, {7, "K4", "K6"}, {0, "K1", "K0"}, {8, "K4", "K6"}};
    for (bool shown : {false, true}) {
        dbf.SetShowDeleted(shown);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.number) + (shown ? " shown" : " hidden"));
            dbf.MoveToRecordNumber(c.number);
            EXPECT_EQ(Call(), shown ? c.callShown : c.call);
            EXPECT_FALSE(dbf.Eof());
            EXPECT_FALSE(dbf.Bof());
        }
    }
    dbf.SetShowDeleted(false);
    dbf.Close();

    // Both records are flagged, so the move finds none, and RecNo reads 0.
    Write(LogTable(2, "**"));
    dbf.Open();
    dbf.MoveToRecordNumber(2);
    EXPECT_TRUE(dbf.IsEmpty());
    EXPECT_EQ(dbf.RecNo(), 0);
}

// The field objects tell what a table field is: its width and decimals, and whether a value
// is stored whole (the text the table would write fits, an exponent loses no digit).
TEST_F(DbfTest, FieldsTellTheirWidthAndWhatTheyStore)
{
    testimage::Table t;
    t.fields = {{"call", 'C', 3}, {"n", 'N', 4}, {"big", 'N', 20}, {"freq", 'N', 10, 3}, {"day", 'D', 8}};
    Write(t);
    dbf.Open();
    struct Shape {
        const char* field;
        int width;
        int decimals;
    };
    for (const Shape& s : {Shape{"call", 3, 0}, Shape{"n", 4, 0}, Shape{"freq", 10, 3}, Shape{"day", 8, 0}}) {
        EXPECT_EQ(dbf.FieldByName(s.field).Width(), s.width) << s.field;
        EXPECT_EQ(dbf.FieldByName(s.field).Decimals(), s.decimals) << s.field;
    }
    const TField& call = dbf.FieldByName("call");
    const TField& n = dbf.FieldByName("n");
    const TField& big = dbf.FieldByName("big");
    const TField& freq = dbf.FieldByName("freq");
    EXPECT_TRUE(call.CanStoreText("abc"));
    EXPECT_FALSE(call.CanStoreText("abcd"));
    EXPECT_TRUE(n.CanStoreInteger(-999));
    // -1000 needs five places, one of them the sign, but the field has four.
    EXPECT_FALSE(n.CanStoreInteger(-1000)) << "the minus sign takes a place";
    EXPECT_FALSE(n.CanStoreInteger(12345));
    // INT64_MAX has 19 digits, which fit in 20 places.
    EXPECT_TRUE(big.CanStoreInteger(INT64_MAX));
    EXPECT_FALSE(n.CanStoreFloat(1.0)) << "a value of another kind";
    // With three decimals, 123456.0 is written as "123456.000", ten places; 1234567.0 would need
    // eleven.
    EXPECT_TRUE(freq.CanStoreFloat(123456.0));
    EXPECT_FALSE(freq.CanStoreFloat(1234567.0));
    EXPECT_TRUE(freq.CanStoreFloat(1e11)) << "written with an exponent, every digit kept";
    // 99999999999 has eleven significant digits, more than an exponent form within ten places can
    // keep.
    EXPECT_FALSE(freq.CanStoreFloat(99999999999.0)) << "an exponent would round it";
    EXPECT_FALSE(freq.CanStoreFloat(std::numeric_limits<double>::infinity()));
}

TEST_F(DbfTest, ShowDeletedOnAClosedDatasetIsStoredAndRefused)
{
    // On a closed dataset the call raises but still records the value. Setting the same value
    // again raises nothing.
    EXPECT_EQ(ErrorOf([&] { dbf.SetShowDeleted(true); }), "Dbf1: Cannot perform this operation on a closed dataset");
    EXPECT_TRUE(dbf.ShowDeleted());
    EXPECT_NO_THROW(dbf.SetShowDeleted(true));
}

TEST_F(DbfTest, ClosingAWritableTableRewritesTheHeaderAndAReadOnlyOneNothing)
{
    testimage::Table t = LogTable(2);
    t.endOfFile = false;
    Write(t);
    Bytes original = ReadFile(path);

    dbf.SetReadOnly(true);
    dbf.Open();
    // On a read-only table both Edit and Delete are refused, and closing it changes no byte.
    EXPECT_EQ(ErrorOf([&] { dbf.Edit(); }), "Dbf1: Cannot modify a read-only dataset");
    EXPECT_EQ(ErrorOf([&] { dbf.Delete(); }), "Dbf1: Cannot modify a read-only dataset");
    dbf.Close();
    EXPECT_EQ(ReadFile(path), original);

    dbf.SetReadOnly(false);
    // Bytes 1 to 3 hold the last-update date as year minus 1900, month and day.
    original[1] = 0;  // a date other than the fixed one, to see it rewritten
    dir.Write("LOG.DBF", original);
    dbf.Open();
    dbf.Close();
    Bytes closed = ReadFile(path);
    // The file grows by one byte because the missing end-of-file byte is added.
    ASSERT_EQ(closed.size(), original.size() + 1);
    // 124, 3 and 7 are the fixture's fixed date 2024-03-07, written when the writable table
    // closes.
    EXPECT_EQ(closed[1], 124);
    EXPECT_EQ(closed[2], 3);
    EXPECT_EQ(closed[3], 7);
    EXPECT_EQ(closed.back(), 26);
    // Everything after the date is unchanged, so Close rewrites only the update date and the
    // end-of-file byte.
    EXPECT_TRUE(std::equal(original.begin() + 4, original.end(), closed.begin() + 4));
}

TEST_F(DbfTest, AFailedOpenWritesNothingAndStaysClosed)
{
    EXPECT_EQ(ErrorOf([&] { dbf.SetFileName(dir.Path("NONE.DBF")); dbf.Open(); }),
              "Open: Table file not found : " + dir.Path("NONE.DBF"));
    EXPECT_FALSE(dbf.Active());

    testimage::Table noFields = LogTable(1);
    // A 40-byte header leaves no room for a 32-byte field descriptor after the 32-byte table
    // header, so the field count reads 0.
    noFields.headerSize = 40;
    testimage::Table duplicate = LogTable(1);
    // Renaming n to "CALL" clashes with "call", since field names are compared without regard to
    // case.
    duplicate.fields[1].name = "CALL";
    struct Case {
        testimage::Table table;
        std::string error;
    } cases[] = {
        {noFields, "Invalid Field count : 0 (must be between 1 and 255)"},
        {duplicate, "Dbf1: Duplicate field name 'CALL'"},
    };
    for (const Case& c : cases) {
        Write(c.table);
        // A memo file is present too, so the test can check that a failed open leaves it untouched
        // and opens no memo file.
        dir.Write("LOG.dbt", testimage::Memo{}.Build());
        Bytes table = ReadFile(path);
        Bytes memo = ReadFile(dir.Path("LOG.dbt"));
        EXPECT_EQ(ErrorOf([&] { dbf.Open(); }), c.error);
        EXPECT_FALSE(dbf.Active());
        EXPECT_EQ(dbf.TableFile(), nullptr);
        EXPECT_EQ(dbf.MemoFile(), nullptr);
        EXPECT_EQ(ReadFile(path), table);
        EXPECT_EQ(ReadFile(dir.Path("LOG.dbt")), memo);
    }
}

TEST_F(DbfTest, AMissingTableIsLookedForInTheProgramsFolder)
{
    char exe[4096] = {};
    // readlink does not add a NUL, so the buffer is zeroed and one byte is kept free for it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string folder = std::string(exe).substr(0, std::string(exe).find_last_of('/') + 1);
    // The process id makes the name unique, so concurrent runs in the same program folder do not
    // share a file.
    std::string name = "q2a-fallback-" + std::to_string(getpid()) + ".dbf";
    testimage::TempDir scratch;
    std::string local = folder + name;
    {
        Bytes image = LogTable(1).Build();
        std::ofstream(local, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                     static_cast<std::streamsize>(image.size()));
    }
    dbf.SetReadOnly(true);
    // The named folder does not exist, so Open can only succeed by finding the file in the
    // program's folder; FileName then reports that path.
    dbf.SetFileName(scratch.Path("nowhere/") + name);
    EXPECT_NO_THROW(dbf.Open());
    EXPECT_EQ(dbf.FileName(), local);
    EXPECT_EQ(Call(), "K0");
    dbf.Close();
    // The file lies outside any TempDir, so it is removed by hand.
    std::remove(local.c_str());
}

TEST_F(DbfTest, TheMemoFileIsFoundInAnyLetterCaseOfItsExtension)
{
    Write(LogTable(1));
    // With no memo file on disk, the name takes the lower-case ".dbt". As variants are added,
    // "LOG.DBT" is preferred over "LOG.Dbt", and "LOG.dbt" over both.
    EXPECT_EQ(TDbf::MemoFileNameFor(path), dir.Path("LOG.dbt"));
    dir.Write("LOG.Dbt", testimage::Memo{}.Build());
    EXPECT_EQ(TDbf::MemoFileNameFor(path), dir.Path("LOG.Dbt"));
    dir.Write("LOG.DBT", testimage::Memo{}.Build());
    EXPECT_EQ(TDbf::MemoFileNameFor(path), dir.Path("LOG.DBT"));
    dir.Write("LOG.dbt", testimage::Memo{}.Build());
    EXPECT_EQ(TDbf::MemoFileNameFor(path), dir.Path("LOG.dbt"));
    // The dot in the folder name is not taken as an extension; a name with no extension gets
    // ".dbt" appended.
    EXPECT_EQ(TDbf::MemoFileNameFor("/a.b/log"), "/a.b/log.dbt");
    dbf.Open();
    EXPECT_NE(dbf.MemoFile(), nullptr);
}

TEST_F(DbfTest, StoringAMemoWithoutAMemoFileIsRefusedAtPost)
{
    Write(LogTable(1));
    dbf.Open();
    ASSERT_EQ(dbf.MemoFile(), nullptr);
    EXPECT_EQ(dbf.FieldByName("remarks").AsString(), "");
    dbf.Edit();
    dbf.FieldByName("remarks").SetAsString("text");
    EXPECT_EQ(ErrorOf([&] { dbf.Post(); }),
              "Cannot store memo text: the table has no memo file " + dir.Path("LOG.dbt"));
    EXPECT_EQ(dbf.State(), TDataSetState::dsEdit);
    dbf.Cancel();
}

// The same memo behaviour in the terminated (level 0) and length-prefixed (level 1) layouts.
class DbfMemoTest : public DbfTest, public ::testing::WithParamInterface<char> {
protected:
    void SetUp() override
    {
        // GetParam is 3 or 139; the cast turns the char back into the version byte.
        testimage::Table t = LogTable(2, "", static_cast<std::uint8_t>(GetParam()));
        // Record 0's remarks points to memo block 1, right-aligned in ten places; record 1's stays
        // blank.
        t.records[0] = t.Record({"K0", "    0", "         1"});
        Write(t);
        testimage::Memo memo;
        // Block 0 is the memo file's header and block 1 holds "old text", so the next free block
        // is 2.
        memo.nextFree = 2;
        bool prefixed = GetParam() == kPrefixedVersion;
        memo.blocks.push_back(
            {1, prefixed ? testimage::PrefixedMemo("old text", 16) : testimage::ToBytes("old text\x1A\x1A")});
        memoPath = dir.Write("LOG.dbt", memo.Build());
        dbf.Open();
    }
    std::string Remarks() { return dbf.FieldByName("remarks").AsString(); }

    std::string memoPath;
};

TEST_P(DbfMemoTest, MemoTextIsReadThroughItsStream)
{
    EXPECT_EQ(Remarks(), "old text");
    auto stream = dbf.CreateBlobStream(dbf.FieldByName("remarks"), TBlobStreamMode::bmRead);
    // The stream's size is the eight characters of the text, with no terminator counted.
    EXPECT_EQ(stream->Size(), 8);
    dbf.Next();
    EXPECT_EQ(Remarks(), "");
}

// A memo edit reaches the memo file only when the record is posted.
TEST_P(DbfMemoTest, MemoEditsAreStoredAtPostAndDroppedByCancel)
{
    Bytes memoBefore = ReadFile(memoPath);
    dbf.Edit();
    dbf.FieldByName("remarks").SetAsString("new");
    EXPECT_EQ(Remarks(), "new");
    EXPECT_TRUE(dbf.Modified());
    EXPECT_EQ(ReadFile(memoPath), memoBefore);
    dbf.Cancel();
    EXPECT_EQ(ReadFile(memoPath), memoBefore);
    EXPECT_EQ(Remarks(), "old text");

    dbf.Edit();
    dbf.FieldByName("remarks").SetAsString("new");
    dbf.Post();
    EXPECT_EQ(Remarks(), "new");
    dbf.Next();
    dbf.Edit();
    // Record 1 had no memo, so this long text becomes its first one, and it is read back after
    // reopening.
    std::string longText(1500, 'x');
    dbf.FieldByName("remarks").SetAsString(longText);
    dbf.Post();
    dbf.Close();
    dbf.Open();
    EXPECT_EQ(Remarks(), "new") << "a shorter text is rewritten in place";
    dbf.Next();
    EXPECT_EQ(Remarks(), longText);
    dbf.Edit();
    dbf.FieldByName("remarks").SetAsString("");
    dbf.Post();
    // Storing an empty memo text leaves the field null.
    EXPECT_EQ(dbf.FieldByName("remarks").IsNull(), true);

    // An appended record's memo must survive Close and Open like an edited one.
    dbf.Append();
    dbf.FieldByName("remarks").SetAsString("appended");
    dbf.Post();
    dbf.Close();
    dbf.Open();
    dbf.Last();
    EXPECT_EQ(Remarks(), "appended");
}

// While a memo edit is pending, a view drawing another row reads that row's own memo.
TEST_P(DbfMemoTest, PendingMemoBelongsToTheEditedRowOnly)
{
    TDataSource source;
    source.SetDataSet(&dbf);
    TDataLink link;
    link.SetDataSource(&source);
    // With two buffered rows, active record 1 is K1, whose memo is blank, while row 0 is the
    // edited K0.
    link.SetBufferCount(2);
    dbf.Edit();
    dbf.FieldByName("remarks").SetAsString("new");
    link.SetActiveRecord(1);
    EXPECT_EQ(Remarks(), "");
    link.SetActiveRecord(0);
    EXPECT_EQ(Remarks(), "new");
    dbf.Cancel();
    link.SetDataSource(nullptr);
}

// A read-write stream never stores; a write stream handed out while editing becomes
// the pending text and is stored at post.
TEST_P(DbfMemoTest, OnlyWriteStreamsStore)
{
    Bytes memoBefore = ReadFile(memoPath);
    dbf.Edit();
    {
        auto stream = dbf.CreateBlobStream(dbf.FieldByName("remarks"), TBlobStreamMode::bmReadWrite);
        stream->SetPosition(0);
        // Bytes written through a read-write stream do not change what the field reads.
        stream->WriteBuffer("zzz", 3);
    }
    EXPECT_EQ(Remarks(), "old text");
    {
        auto stream = dbf.CreateBlobStream(dbf.FieldByName("remarks"), TBlobStreamMode::bmWrite);
        stream->WriteBuffer("abc", 3);
    }
    EXPECT_EQ(Remarks(), "abc");
    // The write stream's text becomes the pending value, but the memo file stays unchanged until
    // Post.
    EXPECT_EQ(ReadFile(memoPath), memoBefore);
    dbf.Post();
    dbf.Close();
    dbf.Open();
    EXPECT_EQ(Remarks(), "abc");
}

// Version 3 gives the terminated layout and 139 the length-prefixed one.
INSTANTIATE_TEST_SUITE_P(Layouts, DbfMemoTest, ::testing::Values(char{3}, kPrefixedVersion));

// Asking only whether a field has a value answers yes for logical fields alone.
TEST_F(DbfTest, LoadFieldValueWithoutDestinationAnswersForLogicalFieldsOnly)
{
    // The subclass exposes the protected LoadFieldValue so it can be called with no destination.
    struct Probe : TDbf {
        bool Has(const TField& field) { return LoadFieldValue(field, nullptr); }
    } probe;
    testimage::Table t;
    t.fields = {{"ok", 'L', 1}, {"call", 'C', 4}};
    t.records = {t.Record({"F", "AB"})};
    Write(t);
    probe.SetFileName(path);
    probe.Open();
    EXPECT_TRUE(probe.Has(probe.FieldByName("ok")));
    EXPECT_FALSE(probe.Has(probe.FieldByName("call")));
    // A stored "F" reads as the text "False".
    EXPECT_EQ(probe.FieldByName("ok").AsString(), "False");
}

// Two logs open side by side, each in its own pair: the same stored byte is a different
// letter in each, reads (one field, or many at once) and writes go through the table's
// own pair whatever the other holds, and a pair set on an open table applies at once.
TEST(DbfTables, EachTableReadsAndWritesInItsOwnCodePages)
{
    testimage::TempDir dir;
    testimage::Table t;
    t.fields = {{"call", 'C', 8}};
    t.records = {t.Record({"\x9D" "X"})};  // CP850 O with stroke, CP866 Cyrillic E
    TDbf western("Dbf1");
    TDbf cyrillic("Dbf2");
    // A table given no pair takes the one from the environment.
    EXPECT_EQ(western.CodePages(), CodePagesFromEnvironment());
    western.SetFileName(dir.Write("WEST.DBF", t.Build()));
    cyrillic.SetFileName(dir.Write("EAST.DBF", t.Build()));
    western.SetCodePages({850, 1252});
    western.Open();
    cyrillic.Open();
    cyrillic.SetCodePages({866, 1251});  // on the open table
    EXPECT_EQ(cyrillic.CodePages(), (TCodePagePair{866, 1251}));

    const auto readTogether = [](TDbf& dbf) {
        const TField* fields[] = {&dbf.FieldByName("call")};
        std::string_view texts[1];
        TField::ReadTexts(fields, texts);
        return std::string(texts[0]);
    };
    // Running the reads twice, with each table read in turn, shows that reading one table does not
    // change the other table's conversion.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(western.FieldByName("call").AsString(), "\xD8" "X");
        EXPECT_EQ(cyrillic.FieldByName("call").AsString(), "\xDD" "X");
        EXPECT_EQ(readTogether(western), "\xD8" "X");
        EXPECT_EQ(readTogether(cyrillic), "\xDD" "X");
    }

    western.Edit();
    western.FieldByName("call").SetAsString("\xD8" "Y");
    western.Post();
    cyrillic.Edit();
    cyrillic.FieldByName("call").SetAsString("\xDD" "Y");
    cyrillic.Post();
    EXPECT_EQ(western.FieldByName("call").AsString(), "\xD8" "Y");
    EXPECT_EQ(cyrillic.FieldByName("call").AsString(), "\xDD" "Y");
    western.Close();
    cyrillic.Close();
    for (const char* name : {"WEST.DBF", "EAST.DBF"}) {
        const Bytes stored = ReadFile(dir.Path(name));
        // Each table turns its own letter back into the same stored byte 0x9D, which sits right
        // after the record's flag byte.
        EXPECT_EQ(std::string(stored.begin() + t.HeaderSize() + 1, stored.begin() + t.HeaderSize() + 3),
                  "\x9D" "Y")
            << name;
    }
    // This pair is refused, and the table keeps its previous pair.
    EXPECT_THROW(western.SetCodePages({1252, 850}), std::invalid_argument);
    EXPECT_EQ(western.CodePages(), (TCodePagePair{850, 1252}));
}

// A table's notices go to the sink it was given; a table given none uses the process's box.
TEST(DbfTables, NoticesGoToTheTablesOwnSink)
{
    testimage::TempDir dir;
    testimage::Table t = LogTable(1);
    // The header claims three records but only one is stored, so each table raises this notice
    // when it opens read-only.
    t.recordCount = 3;
    const std::string text = "Invalid Record Count,\rRecordCount in Hdr : 3\rexpected : 1";
    testimage::MessageRecorder processBox;
    struct Sink : IPlainMessageBox {
        std::vector<std::string> messages;
        void ShowMessage(const std::string& message) override { messages.push_back(message); }
    } sink;
    TDbf given("Dbf1");
    TDbf none("Dbf2");
    given.SetNoticeSink(&sink);
    EXPECT_EQ(given.NoticeSink(), &sink);
    given.SetFileName(dir.Write("GIVEN.DBF", t.Build()));
    none.SetFileName(dir.Write("NONE.DBF", t.Build()));
    given.SetReadOnly(true);
    none.SetReadOnly(true);
    given.Open();
    EXPECT_EQ(sink.messages, std::vector<std::string>{text});
    EXPECT_TRUE(processBox.messages.empty());
    // The table given no sink sends the same notice to the process's box, and the given sink
    // receives nothing more.
    none.Open();
    EXPECT_EQ(processBox.messages, std::vector<std::string>{text});
    EXPECT_EQ(sink.messages.size(), 1u);
}
