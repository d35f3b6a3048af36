// SPDX-License-Identifier: MIT
// The table dataset's undo and redo (steps of UndoHistory replayed on its files) and the
// backup its first change of a session makes.
#include "TDbf.h"

#include "DbfErrors.h"
#include "TableBackup.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::size_t kMemoNumberChars = 32;

}  // namespace

/// The table's records and memos as UndoStep::ReplayOn sees them.  Every write keeps the
/// table's record of which memo blocks are in use up to date.
class TDbf::HistoryRecords : public RecordStore {
public:
    explicit HistoryRecords(TDbf& dbf) : m_dbf(dbf) {}

    std::int32_t RecordCount() override { return m_dbf.m_tableFile->RecordCount(); }
    std::int32_t RecordSize() override { return m_dbf.m_recordLength; }

    void ReadRecord(std::int32_t record, std::uint8_t* image) override
    {
        if (record < 0 || record >= RecordCount() ||
            m_dbf.m_tableFile->ReadRecord(record, image) != m_dbf.m_recordLength)
            throw EBinaryDataSetError("The change cannot be taken back: record " + std::to_string(record + 1) +
                                      " is no longer in the log");
    }

    void WriteRecord(std::int32_t record, const std::uint8_t* image) override
    {
        // The memos in use are kept up to date only once they are known (a memo store
        // reads them); until then the write needs no look at the record it replaces.
        if (!m_dbf.m_memoBlocksKnown || !m_dbf.m_memoFile) {
            m_dbf.m_tableFile->WriteRecord(record, image);
            return;
        }
        m_old.resize(static_cast<std::size_t>(m_dbf.m_recordLength));
        ReadRecord(record, m_old.data());
        m_dbf.m_tableFile->WriteRecord(record, image);
        m_dbf.UpdateMemoExtents(m_old.data(), image);
    }

    void AppendRecord(const std::uint8_t* image) override
    {
        m_dbf.m_tableFile->AppendRecord(image);
        m_dbf.UpdateMemoExtents(nullptr, image);
    }

    void CutLastRecord() override
    {
        std::vector<std::uint8_t> old(static_cast<std::size_t>(m_dbf.m_recordLength));
        ReadRecord(RecordCount() - 1, old.data());
        m_dbf.m_tableFile->CutLastRecord();
        m_dbf.UpdateMemoExtents(old.data(), nullptr);
    }

    std::vector<int> MemoFields() override
    {
        std::vector<int> fields;
        for (int i = 0; i < m_dbf.FieldCount(); ++i)
            if (m_dbf.Fields(i).DataType() == TFieldType::ftMemo && m_dbf.Fields(i).FieldNo() >= 1)
                fields.push_back(m_dbf.Fields(i).FieldNo() - 1);
        return fields;
    }

    std::string ReadMemo(const std::uint8_t* image, int field) override
    {
        const std::int32_t block = BlockOf(image, field);
        if (block <= 0 || !m_dbf.m_memoFile)
            return {};
        TMemoryStream text;
        m_dbf.m_memoFile->ReadMemo(block, text);
        return text.AsString();
    }

    void StoreMemo(std::int32_t record, std::uint8_t* image, int field, std::string_view text) override
    {
        std::int32_t block = 0;
        if (!text.empty()) {
            if (!m_dbf.m_memoFile)
                throw EBinaryDataSetError("Cannot store memo text: the table has no memo file " +
                                          MemoFileNameFor(m_dbf.m_fileName));
            // The memo the record refers to in the file now may be rewritten in place
            // when image refers to it too; any other goes where no memo in use lies.
            std::int32_t own = 0;
            if (record >= 0 && record < RecordCount()) {
                std::vector<std::uint8_t> current(static_cast<std::size_t>(m_dbf.m_recordLength));
                ReadRecord(record, current.data());
                own = BlockOf(current.data(), field);
            }
            std::int32_t credit = 0;
            if (own > 0 && own == BlockOf(image, field)) {
                TMemoryStream old;
                if (m_dbf.m_memoFile->ReadMemo(own, old))
                    credit = static_cast<std::int32_t>(old.Size());
            } else {
                own = 0;
            }
            TMemoryStream source;
            source.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
            source.SetPosition(0);
            const MemoPlace place = m_dbf.m_memoFile->PlaceMemo(
                own, credit, static_cast<std::int64_t>(text.size()),
                [this, own](std::int64_t first, std::int64_t count) { return m_dbf.MemoBlockInUse(first, count, own); });
            block = static_cast<std::int32_t>(place.block);
            std::vector<std::uint8_t> trial(image, image + m_dbf.m_recordLength);
            std::int32_t number = block;
            m_dbf.m_tableFile->EncodeField(field, TFieldType::ftInteger, &number, trial.data());
            m_dbf.m_memoFile->WriteMemoAt(place, source);
            m_dbf.m_memosOfPost.push_back({place.block, place.blocks});
        }
        m_dbf.m_tableFile->EncodeField(field, TFieldType::ftInteger, &block, image);
    }

private:
    std::int32_t BlockOf(const std::uint8_t* image, int field) const
    {
        std::array<char, 256> text{};
        m_dbf.m_tableFile->DecodeField(field, TFieldType::ftString, image, text.data());
        return FieldTextToInteger(std::string_view(text.data()).substr(0, kMemoNumberChars), 0);
    }

    TDbf& m_dbf;
    std::vector<std::uint8_t> m_old;
};

std::string TDbf::Undo()
{
    return Replay(true);
}

std::string TDbf::Redo()
{
    return Replay(false);
}

std::string TDbf::Replay(bool undo)
{
    CheckBrowseMode();
    const UndoStep* step = undo ? m_history.NextUndo() : m_history.NextRedo();
    if (step == nullptr)
        return {};
    if (!IsWritable())
        DatabaseError("Cannot modify a read-only dataset", Name());
    EnsureBackup();
    const std::int32_t first = step->FirstRecord();
    const std::int32_t count = m_tableFile->RecordCount();
    HistoryRecords store(*this);
    std::string label;
    // One atomic change: a change group of the dataset, over the files' own groups of
    // writes (which the group's writes may have opened already).
    BeginChangeGroup();
    const bool ownTableGroup = !m_tableFile->InChanges();
    const bool ownMemoGroup = m_memoFile && !m_memoFile->InChanges();
    if (ownTableGroup)
        m_tableFile->BeginChanges();
    if (ownMemoGroup)
        m_memoFile->BeginChanges();
    m_memosOfPost.clear();
    m_inPost = true;
    label = step->Label();
    try {
        UndoStep inverse = step->ReplayOn(store);
        m_inPost = false;
        m_memosOfPost.clear();
        if (ownTableGroup)
            m_tableFile->CommitChanges();
        if (ownMemoGroup)
            m_memoFile->CommitChanges();
        CommitChangeGroup();
        // The change is made: only now does the step change sides.
        m_history.Replayed(undo, std::move(inverse));
    } catch (...) {
        m_inPost = false;
        m_memosOfPost.clear();
        if (ownTableGroup)
            m_tableFile->RollBackChanges();
        if (ownMemoGroup)
            m_memoFile->RollBackChanges();
        m_tableFile->SetRecordCount(count);
        // What the replay told the record of memos in use is read afresh.
        m_memoBlocksKnown = false;
        m_memoExtents.clear();
        RollBackChangeGroup();
        throw;
    }
    // Show the first record the change touched (its neighbour when it is gone or hidden).
    m_currentIndex = std::clamp(first, 0, std::max(m_tableFile->RecordCount() - 1, 0));
    Resync();
    return label;
}

void TDbf::BeginUndoStep(std::string label, bool undoable)
{
    if (m_stepDepth++ > 0) {
        m_stepUndoable = m_stepUndoable && undoable;
        return;
    }
    m_step = UndoStep(std::move(label));
    m_stepUndoable = undoable;
}

bool TDbf::EndUndoStep(bool commit)
{
    if (m_stepDepth == 0 || --m_stepDepth > 0)
        return true;
    UndoStep step = std::move(m_step);
    m_step = UndoStep();
    if (!commit)
        return true;
    if (step.Label().empty())
        step.SetLabel(step.Size() == 1 ? "change to record " + std::to_string(step.FirstRecord() + 1)
                                       : "changes to " + std::to_string(step.Size()) + " records");
    if (!m_stepUndoable) {
        m_stepUndoable = true;
        m_history.Clear();
        return false;
    }
    return m_history.Push(std::move(step));
}

void TDbf::BeginGroupStep()
{
    m_groupStep = m_stepDepth == 0;
    if (m_groupStep)
        BeginUndoStep({});
}

void TDbf::EndGroupStep(bool commit) noexcept
{
    if (m_groupStep) {
        m_groupStep = false;
        try {
            EndUndoStep(commit);
        } catch (const std::exception&) {
            // Only a step that could not be kept (out of memory) gets here: none is kept.
            m_history.Clear();
        }
    }
}

void TDbf::RecordChange(std::int32_t record, const std::uint8_t* before, const std::uint8_t* after,
                        std::span<const MemoText> memosBefore, const char* what)
{
    if (m_stepDepth == 0) {
        UndoStep step(std::string(what) + " " + std::to_string(record + 1));
        step.AddChanged(record, before, after, m_recordLength, memosBefore);
        m_history.Push(std::move(step));
        return;
    }
    if (!m_stepUndoable)
        return;
    m_step.AddChanged(record, before, after, m_recordLength, memosBefore);
    // A step the history could never keep stops gathering at once: memory stays bounded.
    if (!m_history.Fits(m_step.Bytes())) {
        m_stepUndoable = false;
        m_step = UndoStep();
    }
}

void TDbf::RecordAppend(std::int32_t record)
{
    if (m_stepDepth == 0) {
        UndoStep step("new record " + std::to_string(record + 1));
        step.AddAppended(record);
        m_history.Push(std::move(step));
        return;
    }
    if (m_stepUndoable)
        m_step.AddAppended(record);
}

void TDbf::UpdateMemoExtents(const std::uint8_t* oldRecord, const std::uint8_t* newRecord)
{
    if (!m_memoBlocksKnown || !m_memoFile)
        return;
    if (oldRecord != nullptr)
        for (std::int32_t block : MemoBlocksOf(oldRecord)) {
            auto at = std::find_if(m_memoExtents.begin(), m_memoExtents.end(),
                                   [block](const MemoExtent& e) { return e.block == block; });
            if (at != m_memoExtents.end())
                m_memoExtents.erase(at);
        }
    if (newRecord != nullptr)
        for (std::int32_t block : MemoBlocksOf(newRecord))
            AddMemoExtent(block);
}

std::string TDbf::BackupFileName() const
{
    return BackupFileNameFor(m_fileName, "BAK");
}

std::string TDbf::MemoBackupFileName() const
{
    return BackupFileNameFor(m_memoFile ? m_memoFile->FileName() : MemoFileNameFor(m_fileName), "TBK");
}

void TDbf::EnsureBackup()
{
    if (!m_keepBackup || m_backupMade || !m_tableFile)
        return;
    // The files as they are on the disk before this session's first change.  When either
    // copy fails the change is refused, and the next one tries both again.
    WriteBackupCopy(m_tableFile->FileName(), BackupFileName());
    if (m_memoFile)
        WriteBackupCopy(m_memoFile->FileName(), MemoBackupFileName());
    m_backupMade = true;
}
