// SPDX-License-Identifier: MIT
// The log view over a real table: sorting by each kind of column, filters, finding text,
// records edited while a view is on, and passes that are cancelled.
#include "LogTable.h"
#include "LogView.h"
#include "TDbf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using testlog::Record;

namespace {

// Columns: 0 Date (text), 1 Time, 2 call, 3 freq (N 10.3), 4 worked (D), 5 count (N 4),
// 6 name, 7 qsl (L), 8 remarks (memo).
std::vector<testlog::Field> viewFields()
{
    return {{"Date", 'C', 11}, {"Time", 'C', 5},   {"call", 'C', 13},   {"freq", 'N', 10, 3}, {"worked", 'D', 8},
            {"count", 'N', 4}, {"name", 'C', 20},  {"qsl", 'L', 1},     {"remarks", 'M', 10}};
}

// Record numbers 1 to 6; 4 is deleted.  Calls 1 and 3 differ only in letter case, the
// frequencies sort differently as numbers and as text, record 5's date gives no QSO_DATE.
// Character fields are stored in the OEM code page (0x81 is ü) and read in Windows-1252.
std::vector<Record> viewRecords()
{
    return {
        {{{"Date", "19-Nov-2000"}, {"Time", "14:35"}, {"call", "dl1abc"}, {"freq", "14.025"}, {"worked", "20001119"},
          {"count", "12"}, {"name", "M\x81ller"}, {"qsl", "T"}, {"remarks", "first dl1 contact"}}},
        {{{"Date", "03-Jan-1999"}, {"Time", "09:00"}, {"call", "N0CALL"}, {"freq", "7.074"}, {"worked", "19990103"},
          {"count", "-3"}, {"name", "Ann"}, {"qsl", "F"}}},
        {{{"Date", "19-Nov-2000"}, {"Time", "08:10"}, {"call", "DL1ABC"}, {"worked", ""}, {"count", "100"},
          {"name", "Bo"}}},
        {{{"Date", "01-Jan-1990"}, {"Time", "00:00"}, {"call", "AAA"}, {"freq", "1.8"}, {"name", "gone"}}, true},
        {{{"Date", "bad date"}, {"Time", "12:00"}, {"call", "ea3xyz"}, {"freq", "144.3"}, {"worked", "20200101"},
          {"count", "7"}, {"name", "Cy"}, {"qsl", "T"}}},
        {{{"Date", "19-Nov-2000"}, {"Time", "14:35"}, {"call", "Zed"}, {"freq", "14.025"}, {"worked", "19990103"},
          {"count", "12"}, {"name", "Dee"}, {"qsl", "F"}}},
    };
}

class LogViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testlog::makeScratchFolder("test_view");
        const std::string table = (m_dir / "log.dbf").string();
        testlog::writeTable(table, viewFields(), viewRecords());
        m_dbf.SetFileName(table);
        m_dbf.Open();
    }
    void TearDown() override
    {
        m_dbf.Close();
        fs::remove_all(m_dir);
    }

    std::vector<std::int32_t> rows() const
    {
        std::vector<std::int32_t> records;
        for (int row = 0; row < m_view.rowCount(); ++row)
            records.push_back(m_view.recordAt(row));
        return records;
    }
    void setCall(std::int32_t recNo, const std::string& call)
    {
        goTo(recNo);
        m_dbf.Edit();
        m_dbf.FieldByName("call").SetAsString(call);
        m_dbf.Post();
    }
    void goTo(std::int32_t recNo)
    {
        m_dbf.First();
        while (m_dbf.RecNo() != recNo && !m_dbf.Eof())
            m_dbf.Next();
        ASSERT_EQ(m_dbf.RecNo(), recNo);
    }

    fs::path m_dir;
    TDbf m_dbf;
    LogView m_view{m_dbf};
};

struct SortCase {
    const char* name;
    int column;
    SortOrder order;
    std::vector<std::int32_t> expected;
};

TEST_F(LogViewTest, SortsEachKindOfColumnBothWaysAndLeavesTheTableInFileOrder)
{
    const std::vector<SortCase> cases = {
        // Letter case ignored; the two DL1ABC records go by Time, then by file order.
        {"call ascending", 2, SortOrder::Ascending, {3, 1, 5, 2, 6}},
        {"call descending", 2, SortOrder::Descending, {6, 2, 5, 3, 1}},
        // The QSO_DATE the export forms; "bad date" gives none and comes last both ways.
        {"Date ascending", 0, SortOrder::Ascending, {2, 3, 1, 6, 5}},
        {"Date descending", 0, SortOrder::Descending, {3, 1, 6, 2, 5}},
        // Numbers as numbers (7.074 < 14.025 < 144.3); a blank number reads and shows as 0.
        {"freq ascending", 3, SortOrder::Ascending, {3, 2, 1, 6, 5}},
        {"freq descending", 3, SortOrder::Descending, {5, 1, 6, 2, 3}},
        {"integer ascending", 5, SortOrder::Ascending, {2, 5, 1, 6, 3}},
        // A date field by its value (a blank one reads as the engine's default date), a
        // logical False before True (blank reads as False).
        {"date field ascending", 4, SortOrder::Ascending, {3, 2, 6, 1, 5}},
        {"logical ascending", 7, SortOrder::Ascending, {3, 2, 6, 5, 1}},
        {"Time ascending", 1, SortOrder::Ascending, {3, 2, 5, 1, 6}},
        {"name ascending", 6, SortOrder::Ascending, {2, 3, 5, 6, 1}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        goTo(2);
        ASSERT_TRUE(m_view.sort(c.column, c.order));
        EXPECT_TRUE(m_view.isOn());
        EXPECT_EQ(rows(), c.expected);
        EXPECT_EQ(m_view.sortColumn(), c.column);
        EXPECT_EQ(m_dbf.RecNo(), 2) << "the cursor stays on its record";
        m_dbf.First();
        EXPECT_EQ(m_dbf.RecNo(), 1) << "the dataset keeps its file order";
    }
    ASSERT_TRUE(m_view.sort(2, SortOrder::FileOrder));
    EXPECT_FALSE(m_view.isOn());
    EXPECT_EQ(m_view.bytesKept(), 0U);
}

TEST_F(LogViewTest, ARecordEditedIntoAnotherPlaceStaysUntilRefresh)
{
    ASSERT_TRUE(m_view.sort(2, SortOrder::Ascending));
    setCall(6, "AAB");
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{3, 1, 5, 2, 6}));
    ASSERT_TRUE(m_view.refresh());
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{6, 3, 1, 5, 2}));
}

TEST_F(LogViewTest, InsertedAndDeletedRecordsKeepTheirRows)
{
    ASSERT_TRUE(m_view.sort(2, SortOrder::Descending));  // 6 2 5 3 1
    m_view.recordInserted(1, 7);
    m_view.recordRemoved(3);  // record 5
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{6, 7, 2, 3, 1}));
    EXPECT_EQ(m_view.rowOf(3), 3);
    EXPECT_EQ(m_view.rowOf(5), -1);
}

TEST_F(LogViewTest, FiltersFromEachSourceAndShowAll)
{
    // A value of a cell: the whole text, letter case ignored.
    ASSERT_TRUE(m_view.filterByValue(2, "DL1ABC"));
    EXPECT_TRUE(m_view.isFiltered());
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{1, 3}));
    // The find text, in all columns but the memo (record 1's memo has "dl1" too).
    ASSERT_TRUE(m_view.filterByText({"14.02", -1}));
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{1, 6}));
    ASSERT_TRUE(m_view.filterByText({"contact", -1}));
    EXPECT_EQ(rows(), std::vector<std::int32_t>{});
    // A list of records (the check's): a deleted one and one past the end are not shown.
    ASSERT_TRUE(m_view.filterByRecords({6, 4, 2, 99}));
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{2, 6}));
    ASSERT_TRUE(m_view.showAll());
    EXPECT_FALSE(m_view.isOn());
}

TEST_F(LogViewTest, AFilterKeepsTheSortAndShowAllKeepsIt)
{
    ASSERT_TRUE(m_view.sort(2, SortOrder::Descending));
    ASSERT_TRUE(m_view.filterByValue(6, "m\xDCLLER"));  // Ü and ü are one letter in Windows-1252
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{1}));
    ASSERT_TRUE(m_view.filterByText({"1", 2}));  // a new filter replaces the old one
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{3, 1}));
    ASSERT_TRUE(m_view.showAll());
    EXPECT_TRUE(m_view.isOn());
    EXPECT_FALSE(m_view.isFiltered());
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{6, 2, 5, 3, 1}));
    ASSERT_TRUE(m_view.sort(2, SortOrder::FileOrder));
    EXPECT_FALSE(m_view.isOn());
}

TEST_F(LogViewTest, ARecordEditedOutOfTheFilterStaysUntilRefresh)
{
    ASSERT_TRUE(m_view.filterByValue(2, "dl1abc"));
    setCall(1, "K1XYZ");
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{1, 3}));
    ASSERT_TRUE(m_view.refresh());
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{3}));
    // A list of records keeps its records at a refresh.
    ASSERT_TRUE(m_view.filterByRecords({5, 2}));
    ASSERT_TRUE(m_view.sort(2, SortOrder::Ascending));
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{5, 2}));
    ASSERT_TRUE(m_view.refresh());
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{5, 2}));
}

struct FindCase {
    const char* name;
    FindRequest request;
    std::int32_t from;
    bool backward;
    bool sorted;  ///< in the view sorted by call ascending: 3 1 5 2 6
    std::int32_t found;  ///< 0: not found
    bool wrapped;
};

TEST_F(LogViewTest, FindsNextAndPreviousWrappingInTheViewsOrder)
{
    const std::vector<FindCase> cases = {
        {"next from the start", {"DL1", -1}, 0, false, false, 1, false},
        {"next", {"dl1", -1}, 1, false, false, 3, false},
        {"next wraps", {"dl1", -1}, 3, false, false, 1, true},
        {"previous", {"dl1", -1}, 3, true, false, 1, false},
        {"previous wraps", {"dl1", -1}, 1, true, false, 3, true},
        {"the only match is the current record", {"zed", -1}, 6, false, false, 6, true},
        {"a number as shown", {"7.07", -1}, 0, false, false, 2, false},
        {"a date field as shown", {"2020", -1}, 0, false, false, 5, false},
        {"a logical as shown", {"rue", 7}, 0, false, false, 1, false},
        {"letters no number shows", {"x", 3}, 0, false, false, 0, false},
        {"Windows-1252 letters", {"M\xDCLL", -1}, 0, false, false, 1, false},
        {"one column", {"12", 5}, 1, false, false, 6, false},
        {"not in that column", {"dl1", 6}, 0, false, false, 0, false},
        {"not in a memo", {"contact", -1}, 0, false, false, 0, false},
        {"not in a deleted record", {"AAA", -1}, 0, false, false, 0, false},
        {"sorted: next", {"dl1", -1}, 3, false, true, 1, false},
        {"sorted: next wraps", {"dl1", -1}, 1, false, true, 3, true},
        {"sorted: previous wraps", {"dl1", -1}, 3, true, true, 1, true},
        {"sorted: from no record", {"0", 2}, 0, false, true, 2, false},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sorted)
            ASSERT_TRUE(m_view.sort(2, SortOrder::Ascending));
        else
            m_view.clear();
        goTo(5);
        const std::optional<FindResult> result = m_view.find(c.request, c.from, c.backward);
        EXPECT_FALSE(m_view.cancelled());
        EXPECT_EQ(m_dbf.RecNo(), 5) << "a find moves nothing";
        if (c.found == 0) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->recNo, c.found);
        EXPECT_EQ(result->wrapped, c.wrapped);
    }
}

TEST_F(LogViewTest, ACancelledPassLeavesTheViewAndTheCursorAsTheyWere)
{
    ASSERT_TRUE(m_view.sort(2, SortOrder::Ascending));
    goTo(2);
    const auto cancel = [](std::int64_t, std::int64_t) { return false; };
    EXPECT_FALSE(m_view.sort(3, SortOrder::Descending, cancel));
    EXPECT_TRUE(m_view.cancelled());
    EXPECT_FALSE(m_view.filterByValue(2, "DL1ABC", cancel));
    EXPECT_FALSE(m_view.find({"dl1", -1}, 0, false, cancel).has_value());
    EXPECT_TRUE(m_view.cancelled());
    EXPECT_EQ(m_view.sortColumn(), 2);
    EXPECT_FALSE(m_view.isFiltered());
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{3, 1, 5, 2, 6}));
    EXPECT_EQ(m_dbf.RecNo(), 2);
}

TEST_F(LogViewTest, APendingEditIsPostedBeforeAPass)
{
    goTo(6);
    m_dbf.Edit();
    m_dbf.FieldByName("call").SetAsString("AAB");
    ASSERT_TRUE(m_view.sort(2, SortOrder::Ascending));
    EXPECT_EQ(m_dbf.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(m_view.recordAt(0), 6);
}

// A log of 4,000 records, more than one block of the table's text scan (3,158 records of
// 83 bytes), with the texts below at the first records, around the block's end and at the
// last.  Every needle, in every column and in all of them, with deleted records hidden and
// shown, finds the records a reading of every field's text through the navigation finds:
// letters of the code page, texts that run across two fields or end in a blank, numbers
// shown otherwise than stored (0.00001 shows as 1E-5), a date field, a memo.
TEST(LogViewScanTest, FindsWhatReadingEveryTextFinds)
{
    const fs::path dir = testlog::makeScratchFolder("test_view_scan");
    const std::string table = (dir / "log.dbf").string();
    // Stored in the OEM code page: 0x81 is ü, 0x9A Ü, 0x82 é, 0x90 É; 0xC4 and 0xB3 (box
    // lines) show as whatever the code page's map makes of them.
    const std::vector<Record> special = {
        {{{"Date", "19-Nov-2000"}, {"call", "DL1ABC"}, {"freq", "14.025"}, {"worked", "20200101"},
          {"name", "M\x81ller"}, {"qsl", "T"}, {"remarks", "first dl1 contact"}}},
        {{{"call", "ABCDEFGHIJKLM"}, {"freq", "7.074"}, {"name", "NOP \x9A\x82"}, {"count", "12"}}},
        {{{"call", "dl1abc"}, {"name", "Ann"}, {"worked", "19990103"}, {"qsl", "F"}, {"freq", "0.00001"}}},
        {{{"call", "AAA"}, {"name", "\x90t\x90 gone"}}, true},
        {{{"call", "ea3\xC4x"}, {"name", "a\xB3" "b"}, {"freq", "144.3"}}},
    };
    std::vector<Record> records;
    for (int i = 1; i <= 4000; ++i) {
        const int at = i <= 5 ? i - 1 : i >= 3156 && i < 3161 ? i - 3156 : i > 3995 ? i - 3996 : -1;
        if (at >= 0) {
            records.push_back(special[static_cast<std::size_t>(at)]);
            continue;
        }
        records.push_back({{{"Date", "01-Feb-2001"}, {"Time", "12:00"}, {"call", "K" + std::to_string(i)},
                            {"freq", "3.5"}, {"name", "Name" + std::to_string(i % 7)}},
                           i % 50 == 0});
    }
    testlog::writeTable(table, viewFields(), records);
    TDbf dbf;
    dbf.SetFileName(table);
    dbf.Open();
    LogView view(dbf);

    const std::vector<std::string> needles = {
        "dl1", "DL1ABC", "m\xDC", "\xFC", "\xC9T\xC9", "\xDC\xC9", "MNO", "LM", "ann ", "Ann", "aaa",
        "-", "?", "|", "+", "2020", "1999", "7.07", "14", "1e-5", "0.0000", "contact", "rue", "e", "k29", "12", "zz9zz"};
    // Every shown record's number and the texts its fields show, read through the navigation.
    std::vector<std::pair<std::int32_t, std::vector<std::string>>> texts;
    const auto oracle = [&](const FindRequest& request) {
        const TextMatcher matcher(request.text, CaseFold::cp1252());
        std::vector<std::int32_t> found;
        for (const auto& [recNo, fieldTexts] : texts)
            for (int i = 0; i < dbf.FieldCount(); ++i)
                if ((request.column < 0 ? !dbf.Fields(i).IsBlob() : request.column == i) &&
                    matcher.contains(fieldTexts[static_cast<std::size_t>(i)])) {
                    found.push_back(recNo);
                    break;
                }
        return found;
    };
    for (const bool showDeleted : {false, true}) {
        dbf.SetShowDeleted(showDeleted);
        texts.clear();
        for (dbf.First(); !dbf.Eof(); dbf.Next()) {
            texts.emplace_back(dbf.RecNo(), std::vector<std::string>());
            for (int i = 0; i < dbf.FieldCount(); ++i)
                texts.back().second.emplace_back(dbf.Fields(i).DisplayText());
        }
        for (const std::string& needle : needles) {
            for (int column = -1; column < dbf.FieldCount(); ++column) {
                SCOPED_TRACE(needle + " in column " + std::to_string(column) + (showDeleted ? ", deleted shown" : ""));
                const FindRequest request{needle, column};
                const std::vector<std::int32_t> expected = oracle(request);
                ASSERT_TRUE(view.filterByText(request));
                std::vector<std::int32_t> shown;
                for (int row = 0; row < view.rowCount(); ++row)
                    shown.push_back(view.recordAt(row));
                EXPECT_EQ(shown, expected);
                view.clear();
                const std::optional<FindResult> next = view.find(request, 0, false);
                const std::optional<FindResult> previous = view.find(request, 0, true);
                EXPECT_EQ(next.has_value(), !expected.empty());
                EXPECT_EQ(previous.has_value(), !expected.empty());
                if (next && previous && !expected.empty()) {
                    EXPECT_EQ(next->recNo, expected.front());
                    EXPECT_EQ(previous->recNo, expected.back());
                }
            }
        }
    }
    dbf.Close();
    fs::remove_all(dir);
}

struct MatchCase {
    const char* needle;
    const char* text;
    bool contains;
    bool equals;
};

TEST(TextMatcherTest, MatchesLetterCaseIgnoredAtEveryPlace)
{
    const std::vector<MatchCase> cases = {
        {"abc", "ABC", true, true},
        {"abc", "xxABCxx", true, false},
        {"abc", "ab", false, false},
        {"c", "abcdefghijklmnopq", true, false},
        {"q", "abcdefghijklmnopq", true, false},        // the last byte, after the word steps
        {"ijk", "abcdefghIJKlmnop", true, false},       // across two words
        {"xyz", "abcdefghijklmnopqrstuvwxy", false, false},
        {"\xE9t\xE9", "\xC9T\xC9 2000", true, false},   // é and É
        {"\xDF", "STRA\xDF" "E", true, false},           // ß has no capital here
        {"-", "5-9", true, false},
        {"", "anything", true, false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.needle) + " in " + c.text);
        const TextMatcher matcher(c.needle, CaseFold::cp1252());
        EXPECT_EQ(matcher.contains(c.text), c.contains);
        EXPECT_EQ(matcher.equals(c.text), c.equals);
    }
}

}  // namespace
