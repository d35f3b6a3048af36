// SPDX-License-Identifier: MIT
// The dataset framework over an in-memory dataset: calling order, window, flags, editing and notifications.
#include "FakeDataSet.h"
#include "TableImage.h"

#include <gtest/gtest.h>

using fake::FakeDataSet;
using fake::RecordingLink;
using Log = std::vector<std::string>;

namespace {

using testimage::ErrorOf;

// A dataset of n live records named r0, r1, ...
void Fill(FakeDataSet& ds, int n)
{
    // Each record is added live, and its number is its index, so the record with RecNo n reads "r"
    // followed by n-1.
    for (int i = 0; i < n; ++i)
        ds.AddRow("r" + std::to_string(i));
}

std::string Current(FakeDataSet& ds)
{
    // Reads the name field of the current record; on an empty dataset this gives "", as the
    // empty-dataset test shows.
    return ds.FieldByName("name").AsString();
}

}  // namespace

// Open logs the open and then one forward fetch. Close frees every buffer and drops the fields, so
// FieldCount returns 0.
TEST(Framework, OpenFetchesForwardIntoOneBufferPlusSpare)
{
    FakeDataSet ds;
    Fill(ds, 3);
    ds.Open();
    EXPECT_EQ(ds.TakeLog(), (Log{"open", "fetch next! ok"}));
    // One buffer for the single-record window plus one spare. With a five-row link this becomes
    // six, and with two rows it becomes three.
    EXPECT_EQ(ds.buffersAllocated, 2);
    // Bof is already true on the first record right after the open. Eof stays false because the
    // first fetch found a record.
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(Current(ds), "r0");
    ds.Close();
    EXPECT_EQ(ds.TakeLog(), (Log{"close"}));
    EXPECT_EQ(ds.buffersAllocated, 0);
    EXPECT_EQ(ds.FieldCount(), 0);
}

// The export's loop: one fetch per record, no repositioning, Eof only after an
// advance that finds nothing, and the current record stays the last one.
TEST(Framework, SequentialReadCostsOneFetchPerRecordAndSetsEofPastTheLast)
{
    FakeDataSet ds;
    Fill(ds, 3);
    ds.Open();
    // Draining the log here leaves only the loop's own fetches for the check after it.
    ds.TakeLog();
    std::vector<std::string> seen;
    while (!ds.Eof()) {
        seen.push_back(Current(ds));
        ds.Next();
        // Only the third Next fetches past r2. That fetch reports eof and sets Eof, while the
        // current record stays r2.
        if (seen.size() == 3)
            EXPECT_TRUE(ds.Eof());
        else
            EXPECT_FALSE(ds.Eof()) << "stepping onto a record must not set Eof";
    }
    EXPECT_EQ(seen, (Log{"r0", "r1", "r2"}));
    EXPECT_EQ(ds.TakeLog(), (Log{"fetch next! ok", "fetch next! ok", "fetch next! eof"}));
    EXPECT_EQ(Current(ds), "r2");
    // MoveBy returns how many records it actually passed, so a forward move at Eof returns 0.
    EXPECT_EQ(ds.MoveBy(1), 0);

    // Stepping back from Eof lands on the record before the last one and clears Eof.
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(Current(ds), "r1");
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    EXPECT_EQ(Current(ds), "r2");
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(Current(ds), "r0");
    // Prior on the first record moves nothing and keeps Bof set.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(Current(ds), "r0");
}

TEST(Framework, HiddenRecordsAreSkippedBothWaysAndCountedByNumber)
{
    FakeDataSet ds;
    // '*' hides a row and ' ' leaves it live, so only r1 and r4 are live. The name index is taken
    // before the row is added.
    for (char flag : std::string("* ** "))
        ds.AddRow(std::string("r") + std::to_string(ds.rows.size()), flag);
    ds.Open();
    EXPECT_EQ(Current(ds), "r1");
    // RecNo counts the hidden rows before the current one: r1 is 2 and r4 is 5. RecordCount counts
    // all five rows.
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Next();
    EXPECT_EQ(Current(ds), "r4");
    EXPECT_EQ(ds.RecNo(), 5);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    ds.Last();
    // From r4, Prior skips the hidden r3 and r2 and lands on r1. The next Prior finds only the
    // hidden r0, so it sets Bof.
    ds.Prior();
    EXPECT_EQ(Current(ds), "r1");
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST(Framework, EmptyDatasetHasBothFlagsAtOnce)
{
    // A dataset with no rows and one whose rows are all hidden behave alike, except that
    // RecordCount still counts the hidden ones (2 against 0).
    for (bool allHidden : {false, true}) {
        FakeDataSet ds;
        if (allHidden) {
            ds.AddRow("a", '*');
            ds.AddRow("b", '*');
        }
        ds.Open();
        EXPECT_TRUE(ds.Eof());
        EXPECT_TRUE(ds.Bof());
        EXPECT_TRUE(ds.IsEmpty());
        EXPECT_EQ(ds.RecNo(), 0);
        EXPECT_EQ(ds.MoveBy(1), 0);
        EXPECT_EQ(Current(ds), "");
        // ErrorOf yields the raised error's text, which is prefixed with the component name.
        EXPECT_EQ(ErrorOf([&] { ds.Delete(); }), "Fake1: Cannot perform this operation on an empty dataset");
        EXPECT_EQ(ds.RecordCount(), allHidden ? 2 : 0);
    }
}

// A view of five rows over twelve records: the window scrolls only at its edges.
TEST(Framework, LinkWindowScrollsAtItsEdges)
{
    FakeDataSet ds;
    Fill(ds, 12);
    TDataSource source;
    source.SetDataSet(&ds);
    RecordingLink link;
    link.SetDataSource(&source);
    // The link's buffer count sets the dataset's window to five records, with one spare buffer
    // allocated on top.
    link.SetBufferCount(5);
    ds.Open();
    ds.TakeLog();
    // Visits each row of the window through the active record, then restores the saved row so that
    // reading leaves the link where it was.
    auto rows = [&] {
        std::string text;
        int saved = link.ActiveRecord();
        for (int row = 0; row < link.RecordCount(); ++row) {
            link.SetActiveRecord(row);
            text += Current(ds) + " ";
        }
        link.SetActiveRecord(saved);
        return text;
    };
    EXPECT_EQ(ds.BufferCount(), 5);
    EXPECT_EQ(ds.buffersAllocated, 6);
    EXPECT_EQ(link.RecordCount(), 5);
    EXPECT_EQ(rows(), "r0 r1 r2 r3 r4 ");
    // Opening reports "active" and then one "changed" to the link.
    EXPECT_EQ(link.events, (Log{"active", "changed"}));
    link.events.clear();

    // The target row is already in the window, so the move fetches nothing and the link hears a
    // scroll of 0.
    EXPECT_EQ(link.MoveBy(4), 4);
    EXPECT_EQ(link.ActiveRecord(), 4);
    EXPECT_TRUE(ds.TakeLog().empty()) << "moves inside the window fetch nothing";
    EXPECT_EQ(link.events, (Log{"scrolled 0"}));
    link.events.clear();

    // Next on the bottom row fetches one record forward. The window drops r0, the active row stays
    // at the bottom, and the link hears a scroll of 1.
    ds.Next();
    EXPECT_EQ(link.ActiveRecord(), 4);
    EXPECT_EQ(rows(), "r1 r2 r3 r4 r5 ");
    EXPECT_EQ(ds.TakeLog(), (Log{"fetch next! ok"}));
    EXPECT_EQ(link.events, (Log{"scrolled 1"}));

    // From r5, six steps reach r11 and the seventh finds nothing, so MoveBy returns 6 and sets
    // Eof.
    EXPECT_EQ(ds.MoveBy(100), 6);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(rows(), "r7 r8 r9 r10 r11 ");
    EXPECT_EQ(ds.RecNo(), 12);
    EXPECT_EQ(ds.RecordCount(), 12);

    // Four rows up stays inside the window, reaching r7 on row 0. The following Prior needs a
    // record before the window, so the log shows a goto before the backward fetch.
    EXPECT_EQ(ds.MoveBy(-4), -4);
    EXPECT_EQ(link.ActiveRecord(), 0);
    ds.TakeLog();
    ds.Prior();
    EXPECT_EQ(rows(), "r6 r7 r8 r9 r10 ");
    EXPECT_EQ(ds.TakeLog(), (Log{"goto 7", "fetch prior! ok"}));
    // The fetched record enters at the top, so the active row stays 0.
    EXPECT_EQ(link.ActiveRecord(), 0);

    // Last fills the window from the end and puts the active row on the bottom.
    ds.Last();
    EXPECT_EQ(rows(), "r7 r8 r9 r10 r11 ");
    EXPECT_EQ(link.ActiveRecord(), 4);

    // A smaller view keeps the current record inside the window.
    link.SetBufferCount(2);
    // Shrinking to two rows keeps the current record r11 inside the window, next to r10.
    EXPECT_EQ(ds.BufferCount(), 2);
    EXPECT_EQ(ds.buffersAllocated, 3);
    EXPECT_EQ(rows(), "r10 r11 ");
    EXPECT_EQ(Current(ds), "r11");
    ds.First();
    EXPECT_EQ(rows(), "r0 r1 ");
}

TEST(Framework, DisabledControlsHearOneChangeOnEnable)
{
    // DisableControls nests. Two disables need two enables, and moves made in between are not
    // reported one by one.
    FakeDataSet ds;
    Fill(ds, 4);
    TDataSource source;
    source.SetDataSet(&ds);
    RecordingLink link;
    link.SetDataSource(&source);
    ds.Open();
    link.events.clear();
    ds.DisableControls();
    ds.DisableControls();
    ds.Next();
    ds.Last();
    ds.EnableControls();
    EXPECT_TRUE(link.events.empty());
    ds.EnableControls();
    // Only the enable that balances the first disable sends its single "changed".
    EXPECT_EQ(link.events, (Log{"changed"}));
}

// The framework's text scan walks the presented records, posts a pending edit first, stops
// when told to, and leaves the cursor where it was.
TEST(Framework, TextScanReadsEveryPresentedRecordAndLeavesTheCursor)
{
    FakeDataSet ds;
    // Only r0, r2 and r5 are live. The Next below moves to r2, which has RecNo 3, and the edit
    // leaves its name "x" pending.
    for (char flag : std::string(" * ** "))
        ds.AddRow(std::string("r") + std::to_string(ds.rows.size()), flag);
    ds.Open();
    ds.Next();
    ds.Edit();
    ds.FieldByName("name").SetAsString("x");
    const TField* fields[] = {&ds.FieldByName("name")};
    // The pattern's table has all 256 entries false.
    const TextPattern pattern{{std::array<bool, 256>{}}};  // a pattern the framework reads past
    // No record has RecNo 0, so a stopAt of 0 scans to the end. A stopAt of 3 makes the callback
    // return false there, and ScanTexts then returns false.
    for (const int stopAt : {0, 3}) {
        Log seen;
        // Only presented records reach the callback, as RecNo 1, 3 and 6. Record 3 reads "x"
        // because the pending edit is posted before the scan starts.
        const bool whole = ds.ScanTexts(fields, &pattern, [&](std::int32_t recNo, std::span<const std::string_view> texts) {
            seen.push_back(std::to_string(recNo) + " " + std::string(texts[0]));
            return recNo != stopAt;
        });
        EXPECT_EQ(whole, stopAt == 0);
        EXPECT_EQ(seen, stopAt == 0 ? (Log{"1 r0", "3 x", "6 r5"}) : (Log{"1 r0", "3 x"}));
        // After each scan the dataset is back in browse state with the cursor on RecNo 3.
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(ds.RecNo(), 3);
        EXPECT_EQ(Current(ds), "x");
    }
}

TEST(Framework, PostRewritesTheRecordAndRefetchesAroundTheCursor)
{
    FakeDataSet ds;
    Fill(ds, 3);
    TDataSource source;
    source.SetDataSet(&ds);
    RecordingLink link;
    link.SetDataSource(&source);
    ds.Open();
    ds.Next();
    link.events.clear();
    ds.TakeLog();
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    ds.FieldByName("name").SetAsString("x");
    EXPECT_TRUE(ds.Modified());
    ds.Post();
    // Post writes row 1 and then refetches the current record. The other rows are untouched.
    EXPECT_EQ(ds.TakeLog(), (Log{"post 1", "fetch cur ok"}));
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.RowText(0), "r0");
    EXPECT_EQ(ds.RowText(1), "x");
    EXPECT_EQ(ds.RowText(2), "r2");
    // The link hears the change into edit, the field change, the change back to browse and then
    // one data change.
    EXPECT_EQ(link.events, (Log{"editing", "field name", "editing", "changed"}));

    ds.Edit();
    ds.FieldByName("name").SetAsString("y");
    // Cancel drops the new value by refetching the current record, so the stored row keeps "x".
    ds.Cancel();
    EXPECT_EQ(ds.TakeLog(), (Log{"fetch cur ok"}));
    EXPECT_EQ(Current(ds), "x");
    EXPECT_EQ(ds.RowText(1), "x");
}

// Moving while editing posts a changed record and cancels an unchanged one; an
// insert that was never changed leaves nothing behind.
TEST(Framework, MovingAwayPostsChangesAndCancelsTheRest)
{
    FakeDataSet ds;
    Fill(ds, 3);
    ds.Open();
    ds.Edit();
    ds.FieldByName("name").SetAsString("x");
    // Moving off a changed record posts it first, so row 0 holds "x" afterwards.
    ds.Next();
    EXPECT_EQ(ds.RowText(0), "x");
    EXPECT_EQ(Current(ds), "r1");

    ds.Edit();
    ds.TakeLog();
    ds.Next();
    // The edit made no change, so the move cancels with a refetch of the current record and writes
    // nothing.
    EXPECT_EQ(ds.TakeLog(), (Log{"fetch cur ok", "fetch next! ok"}));

    ds.Insert();
    ds.Prior();
    ds.Append();
    ds.First();
    // The new records were never changed, so each move cancels them and no row is added. First
    // then lands on the row edited to "x".
    EXPECT_EQ(ds.rows.size(), 3u);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Current(ds), "x");
}

TEST(Framework, InsertAndAppendPrepareTheNewBufferAndPostAtTheEnd)
{
    FakeDataSet ds;
    Fill(ds, 3);
    ds.Open();
    ds.Next();
    ds.TakeLog();
    ds.Insert();
    // Insert clears the new buffer, flags it as inserted and takes the bookmark of the record at
    // the cursor.
    EXPECT_EQ(ds.TakeLog(), (Log{"clear", "flag inserted", "bookmark 1"}));
    EXPECT_EQ(Current(ds), "");
    ds.FieldByName("name").SetAsString("new");
    ds.Post();
    // Posting the insert goes to the bookmarked record and then appends, so the new row is stored
    // last (index 3, RecNo 4).
    EXPECT_EQ(ds.TakeLog(), (Log{"goto 1", "append", "fetch cur ok"}));
    EXPECT_EQ(ds.RowText(3), "new");
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(Current(ds), "new");

    ds.First();
    ds.TakeLog();
    ds.Append();
    // Append flags the buffer as at eof as well as inserted, so its post appends with no goto.
    EXPECT_EQ(ds.TakeLog(), (Log{"clear", "flag inserted", "flag eof", "eof"}));
    ds.FieldByName("name").SetAsString("end");
    ds.Post();
    EXPECT_EQ(ds.TakeLog(), (Log{"append", "fetch cur ok"}));
    EXPECT_EQ(ds.RowText(4), "end");
    ds.Next();
    EXPECT_TRUE(ds.Eof());

    FakeDataSet empty;
    empty.Open();
    empty.TakeLog();
    empty.Insert();
    // On an empty dataset there is no record to bookmark, so the buffer is flagged bof. Cancel
    // then adds no row.
    EXPECT_EQ(empty.TakeLog(), (Log{"clear", "flag inserted", "flag bof"}));
    empty.Cancel();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.rows.empty());
}

TEST(Framework, DeleteMovesToTheNextRecordOrThePreviousAtTheEnd)
{
    FakeDataSet ds;
    Fill(ds, 3);
    ds.Open();
    ds.Next();
    ds.TakeLog();
    ds.Delete();
    Log log = ds.TakeLog();
    ASSERT_GE(log.size(), 3u);
    // Delete marks row 1 hidden rather than removing it. Refetching the current record therefore
    // fails, and the forward fetch moves on to r2.
    EXPECT_EQ(Log(log.begin(), log.begin() + 3), (Log{"delete 1", "fetch cur err", "fetch next ok"}));
    EXPECT_EQ(ds.RowFlag(1), '*');
    EXPECT_EQ(Current(ds), "r2");
    // With no live record after r2, the cursor falls back to r0.
    ds.Delete();
    EXPECT_EQ(Current(ds), "r0");
    EXPECT_FALSE(ds.Eof());
    // Deleting the last live row leaves the dataset empty at Eof. RecordCount still counts the
    // three hidden rows.
    ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST(Framework, BookmarksReturnToTheirRecord)
{
    FakeDataSet ds;
    Fill(ds, 5);
    ds.Open();
    ds.MoveBy(2);
    TBookmark mark = ds.GetBookmark();
    // The bookmark of this dataset is 12 bytes long.
    ASSERT_EQ(mark.size(), 12u);
    ds.Last();
    // Going to the bookmark clears the Eof that Last set, and later moves continue from the
    // bookmarked record.
    ds.GotoBookmark(mark);
    EXPECT_EQ(Current(ds), "r2");
    EXPECT_FALSE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    ds.Next();
    EXPECT_EQ(Current(ds), "r3");
}

// A dataset that keeps the default steps from the first record to the one numbered; numbers
// outside the dataset go to its ends, and a pending edit is posted before the move.
TEST(Framework, MoveToRecordNumberStepsToTheNumberedRecord)
{
    FakeDataSet ds;
    Fill(ds, 12);
    TDataSource source;
    source.SetDataSet(&ds);
    RecordingLink link;
    link.SetDataSource(&source);
    // A three-row window: each case below also checks that the link still shows three rows and
    // hears exactly one change.
    link.SetBufferCount(3);
    ds.Open();
    struct Case {
        int number;
        const char* current;
        int recNo;
    };
    // A number below 1 clamps to r0 and one above 12 clamps to r11. Neither end sets Bof or Eof.
    for (const Case& c : {Case{7, "r6", 7}, Case{1, "r0", 1}, Case{12, "r11", 12}, Case{0, "r0", 1},
                          Case{13, "r11", 12}, Case{-5, "r0", 1}, Case{6, "r5", 6}}) {
        SCOPED_TRACE(c.number);
        link.events.clear();
        ds.MoveToRecordNumber(c.number);
        EXPECT_EQ(Current(ds), c.current);
        EXPECT_EQ(ds.RecNo(), c.recNo);
        EXPECT_FALSE(ds.Bof());
        EXPECT_FALSE(ds.Eof());
        EXPECT_EQ(link.RecordCount(), 3);
        EXPECT_EQ(link.events, (Log{"changed"}));
    }
    ds.Edit();
    ds.FieldByName("name").SetAsString("new");
    // The pending edit on r5, the record the last case left current, is posted before the move to
    // record 2.
    ds.MoveToRecordNumber(2);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.RowText(5), "new");
    EXPECT_EQ(Current(ds), "r1");

    FakeDataSet empty;
    empty.Open();
    empty.MoveToRecordNumber(1);
    EXPECT_TRUE(empty.IsEmpty());
    // The comma runs Close and then the move, so the error comes from the closed dataset.
    EXPECT_EQ(ErrorOf([&] { ds.Close(), ds.MoveToRecordNumber(1); }),
              "Fake1: Cannot perform this operation on a closed dataset");
}

TEST(Framework, ErrorsCarryTheComponentName)
{
    FakeDataSet ds;
    Fill(ds, 2);
    const std::string closed = "Fake1: Cannot perform this operation on a closed dataset";
    EXPECT_EQ(ErrorOf([&] { ds.First(); }), closed);
    EXPECT_EQ(ErrorOf([&] { ds.Next(); }), closed);
    EXPECT_EQ(ErrorOf([&] { ds.RecordCount(); }), closed);
    EXPECT_EQ(ErrorOf([&] { ds.Edit(); }), closed);
    EXPECT_EQ(ErrorOf([&] { ds.Refresh(); }), closed);

    ds.Open();
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName("iota"); }), "Fake1: Field 'iota' not found");
    EXPECT_EQ(ds.FindField("iota"), nullptr);
    // Field lookup ignores case, so "NaMe" finds the "name" field.
    EXPECT_EQ(&ds.FieldByName("NaMe"), &ds.Fields(0));
    // Outside edit or insert state, both setting a field and posting raise an error.
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName("name").SetAsString("x"); }), "Fake1: Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorOf([&] { ds.Post(); }), "Fake1: Dataset not in edit or insert mode");

    ds.Close();
    // readOnly is set while the dataset is closed. After the reopen every modifying call raises
    // and the state stays browse.
    ds.readOnly = true;
    ds.Open();
    const std::string readOnly = "Fake1: Cannot modify a read-only dataset";
    EXPECT_EQ(ErrorOf([&] { ds.Edit(); }), readOnly);
    EXPECT_EQ(ErrorOf([&] { ds.Insert(); }), readOnly);
    EXPECT_EQ(ErrorOf([&] { ds.Append(); }), readOnly);
    EXPECT_EQ(ErrorOf([&] { ds.Delete(); }), readOnly);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

TEST(Framework, FailedOpenLeavesTheDatasetClosed)
{
    FakeDataSet ds;
    Fill(ds, 2);
    // The failed open still runs close, frees the buffers and leaves the dataset inactive.
    // Clearing the flag lets a later open succeed.
    ds.failOpen = true;
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "cannot open");
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.TakeLog(), (Log{"open", "close"}));
    EXPECT_EQ(ds.buffersAllocated, 0);
    ds.failOpen = false;
    ds.Open();
    EXPECT_EQ(Current(ds), "r0");
}
