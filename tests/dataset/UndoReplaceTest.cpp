// SPDX-License-Identifier: MIT
// Undo and redo of every kind of posted change, Replace all, the session's backup, and the
// memory bound of the undo history, through the table dataset.
#include "DbfErrors.h"
#include "TDbf.h"
#include "TableBackup.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

using testimage::Bytes;
using testimage::ReadFile;

namespace {

/// n records: call C(8) = K<i>, mode C(4) = SSB or ssb, n N(5) = i, remarks M(10).
testimage::Table Log(int n)
{
    testimage::Table t;
    t.fields = {{"call", 'C', 8}, {"mode", 'C', 4}, {"n", 'N', 5}, {"remarks", 'M', 10}};
    for (int i = 0; i < n; ++i) {
        const std::string number = std::to_string(i);
        t.records.push_back(t.Record({"K" + number, i % 2 == 0 ? "SSB" : "ssb",
                                      std::string(5 - number.size(), ' ') + number, ""}));
    }
    return t;
}

using testimage::ErrorOf;

class UndoReplace : public ::testing::Test {
protected:
    /// The table of Log(n), records 0 and 1 with memos at blocks 1 and 2 (blocks of 128).
    void WriteLog(int n)
    {
        testimage::Table t = Log(n);
        t.records[0] = t.Record({"K0", "SSB", "    0", "         1"});
        t.records[1] = t.Record({"K1", "ssb", "    1", "         2"});
        table = dir.Write("LOG.DBF", t.Build());
        testimage::Memo m;
        m.blockSize = 128;
        m.headerBytes = 128;
        m.nextFree = 3;
        m.blocks = {{1, testimage::ToBytes("first memo\x1A\x1A")}, {2, testimage::ToBytes("second memo\x1A\x1A")}};
        memo = dir.Write("LOG.DBT", m.Build());
        dbf.SetFileName(table);
    }
    std::string Field(const char* name) { return dbf.FieldByName(name).AsString(); }
    /// Every record as "call/mode/n/remarks", deleted ones marked with "*", in table order.
    std::string Contents()
    {
        const bool shown = dbf.ShowDeleted();
        dbf.SetShowDeleted(true);
        std::string all;
        for (dbf.First(); !dbf.Eof(); dbf.Next()) {
            all += dbf.TableFile()->RecordCount() > 0 && dbf.ActiveBuffer()[0] == '*' ? "*" : "";
            all += Field("call") + "/" + Field("mode") + "/" + Field("n") + "/" + Field("remarks") + " ";
        }
        dbf.SetShowDeleted(shown);
        return all;
    }
    void EditRecord(int recNo, const char* field, const std::string& value)
    {
        dbf.MoveToRecordNumber(recNo);
        dbf.Edit();
        dbf.FieldByName(field).SetAsString(value);
        dbf.Post();
    }

    testimage::TempDir dir;
    testimage::MessageRecorder messages;
    testimage::FixedDate date{2024, 3, 7};  // the date the images carry
    TDbf dbf;
    std::string table;
    std::string memo;
};

}  // namespace

// Every kind of change comes back step by step, each with its word, and goes again with
// redo.  Undoing everything leaves the table file as it was, byte for byte (the header's
// date is the one the image carries): the new record is cut off again, being last.
TEST_F(UndoReplace, EveryKindOfChangeIsUndoneAndRedoneStepByStep)
{
    WriteLog(6);
    const Bytes tableBefore = ReadFile(table);
    dbf.Open();
    const std::string original = Contents();

    std::vector<std::string> states{original};
    EditRecord(3, "call", "DL1ABC");
    states.push_back(Contents());
    EditRecord(1, "remarks", "a new first memo, longer than one block of 128 bytes: " + std::string(100, 'x'));
    states.push_back(Contents());
    EditRecord(2, "remarks", "short");  // rewritten in place
    states.push_back(Contents());
    dbf.Append();
    dbf.FieldByName("call").SetAsString("NEW1");
    dbf.FieldByName("remarks").SetAsString("memo of the new record");
    dbf.Post();
    states.push_back(Contents());
    dbf.MoveToRecordNumber(5);
    dbf.Delete();
    states.push_back(Contents());
    const ReplaceRequest toUpper{"ssb", "USB", 1, true};
    const ReplacePlan plan = dbf.PlanReplaceAll(toUpper, nullptr);
    EXPECT_EQ(dbf.ApplyReplaceAll(toUpper, plan, true).records, 5);  // record 5 is deleted
    states.push_back(Contents());
    ASSERT_EQ(dbf.History().UndoCount(), 6u);

    const char* words[] = {"Replace all (5 records)", "deletion of record 5", "new record 7",
                           "change to record 2", "change to record 1", "change to record 3"};
    for (int step = 6; step > 0; --step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(dbf.Undo(), words[6 - step]);
        EXPECT_EQ(Contents(), states[static_cast<std::size_t>(step - 1)]);
    }
    EXPECT_EQ(dbf.Undo(), "");  // nothing left
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(dbf.Redo(), words[6 - step]);
        EXPECT_EQ(Contents(), states[static_cast<std::size_t>(step)]);
    }
    while (!dbf.Undo().empty()) {
    }
    EXPECT_EQ(dbf.RecordCount(), 6);
    dbf.Close();
    EXPECT_EQ(ReadFile(table), tableBefore);
    dbf.Open();
    EXPECT_EQ(Contents(), original);
    EXPECT_FALSE(dbf.History().CanUndo());  // the history ends at Close
}

// An undone new record with records after it stays in its place, marked deleted; redo
// brings it back by its flag.  A change made after an undo ends the redo side.
TEST_F(UndoReplace, AnUndoneNewRecordThatIsNotLastIsMarkedDeleted)
{
    WriteLog(3);
    dbf.Open();
    dbf.BeginUndoStep("two new records");
    dbf.Append();
    dbf.FieldByName("call").SetAsString("NEW1");
    dbf.Post();
    dbf.EndUndoStep();
    // A later record written with the history emptied in between: the first new one is no
    // longer last when its step is replayed.
    const UndoStep kept = *dbf.History().NextUndo();
    dbf.BeginUndoStep("no undo", false);
    dbf.Append();
    dbf.FieldByName("call").SetAsString("NEW2");
    dbf.Post();
    EXPECT_FALSE(dbf.EndUndoStep());
    EXPECT_FALSE(dbf.History().CanUndo());
    dbf.History().Push(kept);
    EXPECT_EQ(dbf.Undo(), "two new records");
    EXPECT_EQ(dbf.RecordCount(), 5);
    EXPECT_EQ(Contents(), "K0/SSB/0/first memo K1/ssb/1/second memo K2/SSB/2/ *NEW1//0/ NEW2//0/ ");
    EXPECT_EQ(dbf.Redo(), "two new records");
    EXPECT_EQ(Contents(), "K0/SSB/0/first memo K1/ssb/1/second memo K2/SSB/2/ NEW1//0/ NEW2//0/ ");
    dbf.Undo();
    EditRecord(1, "call", "X");
    EXPECT_FALSE(dbf.History().CanRedo());
}

// A change group of the dataset is one step: its posts and deletions come back together.
TEST_F(UndoReplace, AChangeGroupIsOneStep)
{
    WriteLog(4);
    dbf.Open();
    const std::string original = Contents();
    dbf.BeginChangeGroup();
    EditRecord(2, "call", "GROUP");
    dbf.MoveToRecordNumber(3);
    dbf.Delete();
    dbf.Append();
    dbf.FieldByName("call").SetAsString("NEW1");
    dbf.Post();
    dbf.CommitChangeGroup();
    ASSERT_EQ(dbf.History().UndoCount(), 1u);
    EXPECT_EQ(dbf.Undo(), "changes to 3 records");
    EXPECT_EQ(Contents(), original);
    EXPECT_EQ(dbf.RecordCount(), 4);
}

// An undo or redo whose write fails on a full disk (here a file-size limit, in a child
// process) leaves both files and the history as they were; with room it goes through.
TEST_F(UndoReplace, AFailedUndoOrRedoLeavesFilesAndHistoryAsTheyWere)
{
    const struct {
        const char* what;
        bool redo;
        bool memoGrows;  ///< else the table grows
        std::function<void(TDbf&)> change;
    } cases[] = {
        // Undo stores the long text again: it no longer fits the one block it had.
        {"undo of a memo shortened in place", false, true,
         [](TDbf& d) {
             d.Edit();
             d.FieldByName("remarks").SetAsString(std::string(200, 'm'));
             d.Post();
             d.Edit();
             d.FieldByName("remarks").SetAsString("m");
             d.Post();
         }},
        // Redo appends the new record again.
        {"redo of a new record", true, false,
         [](TDbf& d) {
             d.Append();
             d.FieldByName("call").SetAsString("NEW1");
             d.Post();
             d.Undo();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLog(4);
        dbf.Open();
        c.change(dbf);
        const std::string shown = Contents();
        const Bytes tableBefore = ReadFile(table);
        const Bytes memoBefore = ReadFile(memo);
        const std::size_t undo = dbf.History().UndoCount(), redo = dbf.History().RedoCount();
        const std::string report = testimage::InChildWithFileSizeLimit(
            c.memoGrows ? memoBefore.size() : tableBefore.size(), [&] {
                std::string r = ErrorOf([&] { c.redo ? dbf.Redo() : dbf.Undo(); });
                r += std::string("|") + (ReadFile(table) == tableBefore ? "table unchanged" : "table changed");
                r += std::string("|") + (ReadFile(memo) == memoBefore ? "memo unchanged" : "memo changed");
                r += std::string("|") + (Contents() == shown ? "same records" : "records changed");
                r += "|" + std::to_string(dbf.History().UndoCount()) + "/" + std::to_string(dbf.History().RedoCount());
                testimage::RaiseFileSizeLimit();
                r += "|" + ErrorOf([&] { c.redo ? dbf.Redo() : dbf.Undo(); });
                dbf.Close();
                return r;
            });
        EXPECT_EQ(report, "Disk full|table unchanged|memo unchanged|same records|" + std::to_string(undo) + "/" +
                              std::to_string(redo) + "|(no error)");
        dbf.Close();
    }
}

// Replace all looks in one field or in all but the memos, in the whole value or in part,
// letter case aside, in the records shown or in a view; it says how many records it changed.
TEST_F(UndoReplace, ReplaceAllChangesEveryMatchInOneAtomicStep)
{
    const struct {
        const char* what;
        ReplaceRequest request;
        std::vector<std::int32_t> view;  ///< empty: the whole log
        std::string after;
        std::int32_t records;
    } cases[] = {
        {"whole value in one field", {"SSB", "USB", 1, true}, {},
         "K0/USB/0 K1/USB/1 K2/USB/2 *K3/ssb/3 K4/USB/4 ", 4},
        {"part of the value in every field", {"k", "DL", -1, false}, {},
         "DL0/SSB/0 DL1/ssb/1 DL2/SSB/2 *K3/ssb/3 DL4/SSB/4 ", 4},
        {"a number field as the grid shows it", {"4", "40", 2, true}, {},
         "K0/SSB/0 K1/ssb/1 K2/SSB/2 *K3/ssb/3 K4/SSB/40 ", 1},
        {"only the records of the view", {"SSB", "USB", 1, true}, {5, 2, 4},
         "K0/SSB/0 K1/USB/1 K2/SSB/2 *K3/USB/3 K4/USB/4 ", 3},
        {"a value the replacement leaves as it was is no change", {"s", "S", 1, false}, {},
         "K0/SSB/0 K1/SSb/1 K2/SSB/2 *K3/ssb/3 K4/SSB/4 ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLog(5);
        dbf.Open();
        dbf.MoveToRecordNumber(4);
        dbf.Delete();
        const Bytes before = ReadFile(table);
        const ReplacePlan plan = dbf.PlanReplaceAll(c.request, c.view.empty() ? nullptr : &c.view);
        EXPECT_EQ(plan.refusedCount, 0);
        const TDbf::ReplaceResult result = dbf.ApplyReplaceAll(c.request, plan, true);
        EXPECT_EQ(result.records, c.records);
        std::string shown;
        dbf.SetShowDeleted(true);
        for (dbf.First(); !dbf.Eof(); dbf.Next())
            shown += std::string(dbf.ActiveBuffer()[0] == '*' ? "*" : "") + Field("call") + "/" + Field("mode") +
                     "/" + Field("n") + " ";
        EXPECT_EQ(shown, c.after);
        if (c.records > 0) {
            EXPECT_EQ(dbf.History().UndoCount(), 2u);
            dbf.Undo();
        }
        dbf.SetShowDeleted(false);
        dbf.Close();
        EXPECT_EQ(ReadFile(table), before);  // the one step took it all back
    }
}

// A value its field cannot hold (too wide, not a number) refuses the whole Replace all:
// nothing is written and every such record is listed.
TEST_F(UndoReplace, ReplaceAllWritesNothingWhenAValueDoesNotFit)
{
    WriteLog(4);
    dbf.Open();
    const Bytes before = ReadFile(table);
    const struct {
        ReplaceRequest request;
        std::string refused;
    } cases[] = {
        {{"SSB", "SSB-WIDE", 1, true}, "1:mode=SSB-WIDE 2:mode=SSB-WIDE 3:mode=SSB-WIDE 4:mode=SSB-WIDE "},
        {{"1", "one", 2, false}, "2:n=one "},
    };
    for (const auto& c : cases) {
        const ReplacePlan plan = dbf.PlanReplaceAll(c.request, nullptr);
        std::string refused;
        for (const ReplaceRefusal& r : plan.refused) {
            refused += std::to_string(r.recNo) + ":" + r.field + "=" + r.value + " ";
            EXPECT_FALSE(r.reason.empty());
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_NE(ErrorOf([&] { dbf.ApplyReplaceAll(c.request, plan, true); }), "(no error)");
        EXPECT_EQ(ReadFile(table), before);
        EXPECT_FALSE(dbf.History().CanUndo());
    }
}

// The first change of a session copies the table and memo file as they were to LOG.BAK
// and LOG.TBK; later changes leave the copies; the next session's first change replaces
// them.  A backup that cannot be written stops the change.
TEST_F(UndoReplace, TheFirstChangeOfASessionKeepsABackup)
{
    WriteLog(3);
    const Bytes table1 = ReadFile(table), memo1 = ReadFile(memo);
    dbf.SetKeepBackup(true);
    dbf.Open();
    EXPECT_EQ(dbf.BackupFileName(), dir.Path("LOG.BAK"));
    EXPECT_EQ(dbf.MemoBackupFileName(), dir.Path("LOG.TBK"));
    EditRecord(1, "remarks", std::string(300, 'r'));
    EXPECT_EQ(ReadFile(dir.Path("LOG.BAK")), table1);
    EXPECT_EQ(ReadFile(dir.Path("LOG.TBK")), memo1);
    EditRecord(2, "call", "SECOND");
    EXPECT_EQ(ReadFile(dir.Path("LOG.BAK")), table1);
    dbf.Close();

    const Bytes table2 = ReadFile(table), memo2 = ReadFile(memo);
    dbf.Open();
    EXPECT_EQ(ReadFile(dir.Path("LOG.BAK")), table1);  // opening is no change
    dbf.MoveToRecordNumber(3);
    dbf.Delete();
    EXPECT_EQ(ReadFile(dir.Path("LOG.BAK")), table2);
    EXPECT_EQ(ReadFile(dir.Path("LOG.TBK")), memo2);
    dbf.Close();

    // A folder where the backup goes cannot be replaced: the post fails, nothing written.
    ASSERT_EQ(::unlink(dir.Path("LOG.BAK").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.Path("LOG.BAK").c_str(), 0755), 0);
    const Bytes table3 = ReadFile(table);
    dbf.Open();
    dbf.Edit();
    dbf.FieldByName("call").SetAsString("FAILS");
    EXPECT_NE(ErrorOf([&] { dbf.Post(); }).find("LOG.BAK"), std::string::npos);
    EXPECT_EQ(dbf.State(), TDataSetState::dsEdit);
    dbf.Cancel();
    dbf.Close();
    EXPECT_EQ(ReadFile(table), table3);

    EXPECT_EQ(BackupFileNameFor("/logs/log.dbf", "BAK"), "/logs/log.bak");
    EXPECT_EQ(BackupFileNameFor("/logs/Log.Dbt", "TBK"), "/logs/Log.TBK");
    EXPECT_EQ(BackupFileNameFor("/logs.d/LOG", "BAK"), "/logs.d/LOG.BAK");
}

// The history keeps within its limit: the oldest steps go first, and a Replace all whose
// step could never fit keeps none and empties the history (the window says so before).
TEST_F(UndoReplace, TheHistoryStaysWithinItsMemoryLimit)
{
    WriteLog(40);
    dbf.Open();
    for (int i = 1; i <= 20; ++i)
        EditRecord(i, "call", "C" + std::to_string(i));
    const std::size_t twenty = dbf.History().Bytes();
    dbf.History().SetLimit(twenty / 2);
    EXPECT_LE(dbf.History().Bytes(), twenty / 2);
    EXPECT_GT(dbf.History().UndoCount(), 5u);
    EXPECT_LT(dbf.History().UndoCount(), 20u);
    EXPECT_GT(dbf.History().TakeDroppedCount(), 0u);
    EXPECT_EQ(dbf.Undo(), "change to record 20");

    const ReplaceRequest all{"SSB", "USB", 1, true};
    const ReplacePlan plan = dbf.PlanReplaceAll(all, nullptr);
    EXPECT_FALSE(dbf.History().Fits(plan.undoBytes));
    const TDbf::ReplaceResult result = dbf.ApplyReplaceAll(all, plan, true);
    EXPECT_EQ(result.records, 40);
    EXPECT_FALSE(result.undoable);
    EXPECT_FALSE(dbf.History().CanUndo());
    EXPECT_FALSE(dbf.History().CanRedo());
}

// Letter case is matched in the code page in use, accented and Cyrillic letters included.
TEST(ReplaceText, MatchesWithoutRegardToLetterCase)
{
    const LetterCase western(1252), cyrillic(1251);
    const struct {
        const LetterCase& letters;
        ReplaceRequest request;
        std::string value;
        std::optional<std::string> result;
    } cases[] = {
        {western, {"ssb", "USB", -1, true}, "SsB", "USB"},
        {western, {"ssb", "USB", -1, true}, "SSB2", std::nullopt},
        {western, {"b", "-", -1, false}, "BaBb", "-a--"},
        {western, {"\xE9", "e", -1, false}, "Jos\xC9 Jos\xE9", "Jose Jose"},  // é É
        {cyrillic, {"\xE0", "a", -1, false}, "\xC0\xE0", "aa"},                // а А
        {western, {"", "x", -1, false}, "abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceText(c.value, c.request, c.letters), c.result) << c.value;
}
