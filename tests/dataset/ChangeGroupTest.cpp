// SPDX-License-Identifier: MIT
// Change groups on the table dataset: any number of posts and deletes as one atomic change.
#include "DbfErrors.h"
#include "TDbf.h"
#include "TJournal.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using testimage::Bytes;
using testimage::ReadFile;

namespace {

/// What lies at the journal's place: "none", "empty" (a table open for writing keeps it
/// so between changes) or "a change".
std::string Journal(const std::string& table)
{
    const std::string path = TJournal::PathFor(table);
    if (!std::filesystem::exists(path))
        return "none";
    return std::filesystem::file_size(path) == 0 ? "empty" : "a change";
}

using testimage::ErrorOf;

class ChangeGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        testimage::Table t;
        t.version = 0x8B;
        t.fields = {{"call", 'C', 8}, {"remarks", 'M', 10}};
        for (int i = 0; i < 5; ++i)
            t.records.push_back(t.Record({"K" + std::to_string(i), ""}));
        table = dir.Write("LOG.DBF", t.Build());
        testimage::Memo m;
        dir.Write("LOG.DBT", m.Build());
        dbf.SetFileName(table);
    }
    /// Every live record's call, in file order.
    std::string Calls()
    {
        std::string out;
        for (dbf.First(); !dbf.Eof(); dbf.Next())
            out += dbf.FieldByName("call").AsString() + " ";
        return out;
    }
    Bytes Files() const
    {
        Bytes both = ReadFile(table);
        const Bytes memo = ReadFile(dir.Path("LOG.DBT"));
        both.insert(both.end(), memo.begin(), memo.end());
        return both;
    }
    /// Edits record K<i>'s call (found by its call), appends N<i> with a memo, deletes K<j>.
    void EditAppendDelete(int i, int j)
    {
        for (dbf.First(); dbf.FieldByName("call").AsString() != "K" + std::to_string(i); dbf.Next()) {
        }
        dbf.Edit();
        dbf.FieldByName("call").SetAsString("E" + std::to_string(i));
        dbf.Post();
        dbf.Append();
        dbf.FieldByName("call").SetAsString("N" + std::to_string(i));
        dbf.FieldByName("remarks").SetAsString("memo " + std::to_string(i));
        dbf.Post();
        for (dbf.First(); dbf.FieldByName("call").AsString() != "K" + std::to_string(j); dbf.Next()) {
        }
        dbf.Delete();
    }

    testimage::TempDir dir;
    testimage::MessageRecorder messages;
    testimage::FixedDate date{2024, 3, 7};
    TDbf dbf;
    std::string table;
};

}  // namespace

// Until the commit the files are untouched while the dataset shows the group's changes;
// the commit writes them all, and another reader then sees the records and memos.
TEST_F(ChangeGroup, TheFilesChangeOnlyAtTheCommit)
{
    dbf.Open();
    const Bytes before = Files();
    dbf.BeginChangeGroup();
    EditAppendDelete(1, 3);
    EditAppendDelete(2, 4);
    EXPECT_EQ(Calls(), "K0 E1 E2 N1 N2 ");
    EXPECT_EQ(dbf.RecordCount(), 7);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Journal(table), "none");
    dbf.CommitChangeGroup();
    EXPECT_EQ(dbf.ChangeGroupDepth(), 0);
    EXPECT_EQ(Journal(table), "empty");

    TDbf reader;
    reader.SetFileName(table);
    reader.SetReadOnly(true);
    reader.Open();
    EXPECT_EQ(reader.RecordCount(), 7) << "the header counts the appended records before Close";
    reader.Last();
    EXPECT_EQ(reader.FieldByName("remarks").AsString(), "memo 2");
    EXPECT_TRUE(messages.messages.empty());
    dbf.Close();
    EXPECT_EQ(Journal(table), "none");
}

// A rollback leaves the files as they were and shows the table as it is, in browse state,
// from any state of the dataset; Close with a group open rolls it back.
TEST_F(ChangeGroup, ARollbackUndoesEveryChangeOfTheGroup)
{
    const std::vector<std::pair<const char*, std::function<void(TDbf&)>>> endings = {
        {"in browse", [](TDbf&) {}},
        {"while editing", [](TDbf& d) { d.Edit(); d.FieldByName("call").SetAsString("X"); }},
        {"while inserting", [](TDbf& d) { d.Append(); d.FieldByName("call").SetAsString("X"); }},
    };
    for (const auto& [name, ending] : endings) {
        SCOPED_TRACE(name);
        dbf.Open();
        const Bytes before = Files();
        dbf.BeginChangeGroup();
        EditAppendDelete(1, 3);
        ending(dbf);
        dbf.RollBackChangeGroup();
        EXPECT_EQ(dbf.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(dbf.ChangeGroupDepth(), 0);
        EXPECT_EQ(dbf.RecordCount(), 5);
        EXPECT_FALSE(dbf.FieldByName("call").AsString().empty());
        EXPECT_EQ(Calls(), "K0 K1 K2 K3 K4 ");
        EXPECT_EQ(Files(), before);
        dbf.Close();
    }
    dbf.Open();
    const Bytes before = ReadFile(dir.Path("LOG.DBT"));
    dbf.BeginChangeGroup();
    EditAppendDelete(1, 3);
    dbf.Close();
    dbf.Open();
    EXPECT_EQ(Calls(), "K0 K1 K2 K3 K4 ");
    EXPECT_EQ(ReadFile(dir.Path("LOG.DBT")), before);
}

// Inner levels only count; an inner rollback ends the whole group, so the outer commit
// has nothing to commit and says so.
TEST_F(ChangeGroup, GroupsNest)
{
    dbf.Open();
    const Bytes before = Files();
    dbf.BeginChangeGroup();
    dbf.BeginChangeGroup();
    EditAppendDelete(1, 3);
    dbf.CommitChangeGroup();
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(dbf.ChangeGroupDepth(), 1);
    dbf.CommitChangeGroup();
    EXPECT_NE(Files(), before);

    const Bytes committed = Files();
    dbf.BeginChangeGroup();
    dbf.BeginChangeGroup();
    EditAppendDelete(2, 4);
    dbf.RollBackChangeGroup();
    EXPECT_EQ(dbf.ChangeGroupDepth(), 0);
    dbf.RollBackChangeGroup();  // the outer level's: nothing left to do
    EXPECT_EQ(ErrorOf([&] { dbf.CommitChangeGroup(); }), "Dbf1: No change group is open");
    EXPECT_EQ(Files(), committed);
    EXPECT_EQ(Calls(), "K0 E1 K2 K4 N1 ");
}

// A post that fails inside a group undoes itself alone: the dataset stays in its state
// with the user's values, the group's earlier changes stay and are committed.
TEST_F(ChangeGroup, AFailedPostInsideAGroupUndoesOnlyItself)
{
    std::filesystem::remove(dir.Path("LOG.DBT"));  // a memo text then has nowhere to go
    dbf.Open();
    dbf.BeginChangeGroup();
    dbf.Edit();
    dbf.FieldByName("call").SetAsString("E0");
    dbf.Post();
    dbf.Append();
    dbf.FieldByName("call").SetAsString("N0");
    dbf.FieldByName("remarks").SetAsString("a memo");
    EXPECT_NE(ErrorOf([&] { dbf.Post(); }).find("has no memo file"), std::string::npos);
    EXPECT_EQ(dbf.State(), TDataSetState::dsInsert);
    EXPECT_EQ(dbf.FieldByName("call").AsString(), "N0");
    dbf.FieldByName("remarks").SetAsString("");
    dbf.Post();
    dbf.CommitChangeGroup();
    dbf.Close();
    dbf.Open();
    EXPECT_EQ(Calls(), "E0 K1 K2 K3 K4 N0 ");
}

// A group whose writes do not fit on the disk is put back whole; the error is the I/O text.
TEST_F(ChangeGroup, AGroupThatRunsOutOfRoomLeavesTheFilesAsTheyWere)
{
    const Bytes before = Files();
    const std::size_t limit = ReadFile(table).size() + 1000;
    const std::string report = testimage::InChildWithFileSizeLimit(limit, [&] {
        dbf.Open();
        dbf.BeginChangeGroup();
        for (int i = 0; i < 5; ++i) {
            dbf.Append();
            dbf.FieldByName("call").SetAsString("N" + std::to_string(i));
            dbf.FieldByName("remarks").SetAsString(std::string(400, 'm'));
            dbf.Post();
        }
        std::string r = ErrorOf([&] { dbf.CommitChangeGroup(); });
        r += "|" + std::to_string(dbf.RecordCount()) + "|" + std::to_string(dbf.ChangeGroupDepth());
        return r;
    });
    EXPECT_EQ(report, "Disk full|5|0");
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Journal(table), "empty");
}

TEST_F(ChangeGroup, AReadOnlyLogHasNoGroups)
{
    dbf.SetReadOnly(true);
    dbf.Open();
    EXPECT_EQ(ErrorOf([&] { dbf.BeginChangeGroup(); }), "Dbf1: Cannot modify a read-only dataset");
    EXPECT_EQ(dbf.ChangeGroupDepth(), 0);
}
