// SPDX-License-Identifier: MIT
// A dBase table presented as a dataset: fetch with deleted records hidden,
// field values through the codec, edits and deletions written back, bookmarks.
#pragma once

#include "TDataSet.h"
#include "TDbfFile.h"
#include "TDbtFile.h"
#include "TextReplace.h"
#include "UndoHistory.h"
#include "TJournal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IPlainMessageBox;
class TMyBlobFile;

class TDbf : public TDataSet {
public:
    explicit TDbf(std::string name = "Dbf1");
    ~TDbf() override;

    const std::string& FileName() const { return m_fileName; }
    void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }
    bool ReadOnly() const { return m_readOnly; }
    /// Only while the dataset is closed; on an open one it raises "Cannot perform this
    /// operation on an open dataset" and changes nothing.
    void SetReadOnly(bool value);
    /// Whether opening a table that does not exist tries the same name in the running
    /// program's folder (on by default; a converter given a path opens exactly that path).
    bool SearchProgramFolder() const { return m_searchProgramFolder; }
    void SetSearchProgramFolder(bool value) { m_searchProgramFolder = value; }
    bool ShowDeleted() const { return m_showDeleted; }
    /// Stores the value, then refreshes (throws on a closed dataset, value kept).
    void SetShowDeleted(bool value);

    /// The code pages this table's character text is stored in and delivered in; a new
    /// TDbf has the pair of the user's language (CodePagesFromEnvironment).
    TCodePagePair CodePages() const { return m_codePages; }
    /// Reads and writes this table's text in pair from now on, also while it is open (the
    /// views are told the data changed).  Throws std::invalid_argument for a pair outside
    /// the tables; the pair in use stays.
    void SetCodePages(TCodePagePair pair);
    /// Where this table's notices (the header repairs) go;
    /// nullptr, the default, is the process's plain message box.  The sink must outlive
    /// the open table.
    IPlainMessageBox* NoticeSink() const { return m_notices; }
    void SetNoticeSink(IPlainMessageBox* sink) { m_notices = sink; }

    /// The memo file's path for the table path: the extension replaced by ".dbt".  When
    /// that file does not exist, an existing file of the same name whose extension is
    /// "dbt" in another letter case (LOG.DBT beside LOG.DBF) is the memo file; with
    /// none, the ".dbt" path.
    static std::string MemoFileNameFor(const std::string& tableFileName);

    TDbfFile* TableFile() const { return m_tableFile.get(); }
    TDbtFile* MemoFile() const { return m_memoFile.get(); }
    /// The names the table file goes by: the name it was asked for and, while it is open,
    /// the name it was opened under.
    std::vector<std::string> TableFileNames() const;
    /// The same for the memo file: MemoFileNameFor(FileName()) and the open memo file's name.
    std::vector<std::string> MemoFileNames() const;

    // --- undo, redo and the backup ------------------------------------------------
    /// The changes posted and deleted since the table was opened (emptied at open and close).
    UndoHistory& History() { return m_history; }
    const UndoHistory& History() const { return m_history; }
    /// Takes back the last change as one atomic change: its records and memos as they were,
    /// a record it added cut off (marked deleted when records follow it).  A pending edit
    /// is posted first.  Returns the change's label ("" when there was none); throws, with
    /// the files and the history as they were, when a write fails.  The cursor goes to
    /// the first record the change touched.
    std::string Undo();
    /// Makes the last undone change again, as Undo does.
    std::string Redo();
    /// Gathers the posts and deletions until the matching EndUndoStep into one step of the
    /// history named label (nested calls join the outermost).  With undoable false, or
    /// once the step outgrows the history's limit, nothing is gathered and the step, when
    /// committed, empties the history: what came before it cannot be undone past it.
    void BeginUndoStep(std::string label, bool undoable = true);
    /// Ends the step: with commit, it goes into the history; otherwise (its writes were
    /// put back) it is dropped.  Returns false when a committed step could not be kept.
    bool EndUndoStep(bool commit = true);

    // --- Replace all -------------------------------------------------------------------
    /// Replace all, first half: which records of view (record numbers, 1-based; nullptr for
    /// every record the dataset shows) request changes, with the values their fields refuse
    /// (each new value is stored into a copy of its record as the field would store it).
    /// Writes nothing; a pending edit is posted first; the cursor stays where it is.
    ReplacePlan PlanReplaceAll(const ReplaceRequest& request, const std::vector<std::int32_t>* view);
    struct Match {
        std::int32_t recNo = 0;  ///< 0: none
        int field = -1;
    };
    /// The next field text request matches, after field afterField of record recNo (1-based;
    /// afterField -1 for the record's first field), in table order over the records the
    /// dataset shows, going on from the first record after the last; none when there is none.
    /// Reads records without moving the cursor (a pending edit is posted first).
    Match FindMatch(const ReplaceRequest& request, std::int32_t recNo, int afterField);
    struct ReplaceResult {
        std::int32_t records = 0;  ///< records changed
        bool undoable = true;      ///< the change is in the history (else the history was emptied)
    };
    /// Replace all, second half: changes the records of plan (made by PlanReplaceAll for
    /// request, with nothing changed since) as one atomic change and one step of the history,
    /// "Replace all"; with undoable false it keeps no undo step.  Throws, having written
    /// nothing, when plan lists refusals or a write fails.
    ReplaceResult ApplyReplaceAll(const ReplaceRequest& request, const ReplacePlan& plan, bool undoable);

    /// Whether the first change of a session first copies the table to BackupFileName()
    /// and the memo file to its backup (off by default; the window turns it on).
    bool KeepBackup() const { return m_keepBackup; }
    void SetKeepBackup(bool value) { m_keepBackup = value; }
    /// Where the backup of the table goes: LOG.BAK for LOG.DBF; LOG.TBK for its memo file.
    std::string BackupFileName() const;
    std::string MemoBackupFileName() const;
    /// Whether this session has made its backup (or found none was to be made).
    bool BackupMade() const { return m_backupMade; }

protected:
    bool IsWritable() override;
    std::int32_t TotalRecords() override;
    std::int32_t CurrentRecordNumber() override;
    TRecordBuffer NewRecordBuffer() override;
    void DisposeRecordBuffer(TRecordBuffer buffer) override;
    void ReadBookmark(TRecordBuffer buffer, std::uint8_t* bookmark) override;
    BookmarkFlag ReadBookmarkFlag(TRecordBuffer buffer) override;
    FetchResult FetchRecord(TRecordBuffer buffer, FetchMode mode, bool checkFlag) override;
    void CloseTable() override;
    void DeleteRecord() override;
    void MoveBeforeFirst() override;
    void MoveToBookmark(const std::uint8_t* bookmark) override;
    /// Record numbers are record indexes plus one, deleted records counted.
    void MoveToRecord(std::int32_t recordNumber) override;
    /// A failure the framework cannot throw (a change group's rollback): to the notice sink.
    void ReportException(const std::exception& error) override;
    void LoadFieldDefs() override;
    void ClearRecordBuffer(TRecordBuffer buffer) override;
    void MoveAfterLast() override;
    void OpenTable() override;
    void PostRecord() override;
    void MoveToBufferRecord(TRecordBuffer buffer) override;
    bool IsTableOpen() override;
    void WriteBookmarkFlag(TRecordBuffer buffer, BookmarkFlag flag) override;
    void WriteBookmark(TRecordBuffer buffer, const std::uint8_t* bookmark) override;
    void StoreFieldValue(TField& field, const void* value) override;
    std::unique_ptr<TStream> CreateMemoStream(TField& field, TBlobStreamMode mode) override;
    /// Straight from the memo file, no stream; a record without a memo reads none.
    void LoadMemoText(TField& field, std::string& text) override;
    bool LoadFieldValue(const TField& field, void* destination) override;
    /// LoadFieldValue for a character field: the active record's own bytes when they need
    /// no conversion.  It reads the record itself, not through LoadFieldValue: a subclass
    /// that computes character values in LoadFieldValue overrides these two as well.
    std::string_view LoadFieldText(const TField& field, char* scratch) override;
    /// LoadFieldText for all the character fields among fields, in one pass.
    void LoadFieldTexts(std::span<const TField* const> fields, std::span<std::string_view> texts,
                        std::uint64_t* printable) override;
    /// Reads the table in blocks of records, without the navigation.  With a pattern, the
    /// stored bytes of a block are searched for it first, and the character fields' texts
    /// read only of the records it may lie in; their texts are their stored bytes through
    /// the code page, as LoadFieldText gives them (a subclass that overrides LoadFieldText
    /// overrides this too).  Records cut short by the end of the file are not visited.  A
    /// scan that reads a memo walks the records as the framework does.
    bool ScanRecordTexts(std::span<const TField* const> fields, const TextPattern* pattern,
                         const TextScanVisit& visit) override;
    /// Stores a memo text through a TMyBlobFile, explicitly, so its errors reach Post.
    void StoreMemoText(TField& field, std::string_view text) override;
    /// By the field's width and decimals in the table: the text the codec would store fits
    /// the width, and a number written with an exponent keeps every digit.
    bool FieldValueFits(const TField& field, const void* value) override;
    void BeginPostWrites() override;
    void CommitPostWrites() override;
    void RollBackPostWrites() noexcept override;
    /// A group is one change with one journal: the posts and deletes in it are held in
    /// memory (reads see them) until the group's commit writes them all.
    void BeginChangeGroupWrites() override;
    void CommitChangeGroupWrites() override;
    void RollBackChangeGroupWrites() noexcept override;

private:
    class HistoryRecords;
    friend class HistoryRecords;

    /// Makes the session's backup before its first change (once; see KeepBackup).
    void EnsureBackup();
    std::string Replay(bool undo);
    /// A change group of the dataset is one step of the undo history (unless a step of
    /// ours is open already): the step goes into the history when the group's change is
    /// made, and is dropped when the group is rolled back.
    void BeginGroupStep();
    void EndGroupStep(bool commit) noexcept;
    /// The fields request looks in.
    std::vector<TField*> ReplaceFields(const ReplaceRequest& request) const;
    /// Runs body with the dataset editing and field reads and writes going to records
    /// body names through m_recordInView; controls stay quiet; the edit is cancelled after.
    void WithRecordsInView(const std::function<void()>& body);
    /// The record's change goes into the open step; a step of its own when none is open.
    void RecordChange(std::int32_t record, const std::uint8_t* before, const std::uint8_t* after,
                      std::span<const MemoText> memosBefore, const char* what);
    void RecordAppend(std::int32_t record);
    /// Keeps the memos in use up to date after record changed from oldRecord (null for a
    /// new one) to newRecord (null for a removed one).
    void UpdateMemoExtents(const std::uint8_t* oldRecord, const std::uint8_t* newRecord);
    /// The record field reads and writes go to: the active record, or the record a scan
    /// of Replace all is looking at.
    TRecordBuffer RecordInUse() const { return m_recordInView != nullptr ? m_recordInView : ActiveBuffer(); }
    void OpenFiles();
    void FreeFiles();
    void AppendBuffer(TRecordBuffer buffer);
    /// Stores blob's text as its field's memo and the block number into the active record
    /// buffer.  Nothing is written when the block number would not fit the field.
    void StoreMemo(TMyBlobFile& blob);
    /// The memo block number that memo field holds in the active record (0: none).
    std::int32_t MemoBlockOf(const TField& field) const;
    /// The memo block numbers (above 0) that the memo fields of record hold.
    std::vector<std::int32_t> MemoBlocksOf(const std::uint8_t* record) const;
    /// -1 when no memo that a record refers to, nor one the running post stored, lies in
    /// blocks [first, first + count), the replaced memo at own counted once less; otherwise
    /// the first block past the memos in the way.
    std::int64_t MemoBlockInUse(std::int64_t first, std::int64_t count, std::int32_t own);
    void AddMemoExtent(std::int32_t block);

    // --- atomic changes: see TJournal.h for the journal ----------------------------
    /// Starts a change on both files: their writes are held until CommitChange.
    void BeginChange();
    /// Makes the held writes of both files one atomic change: the journal of the bytes
    /// they replace is written and forced to the disk, then the writes are made and
    /// forced, then the journal is removed.  When a write fails the files are put back
    /// and EInOutError thrown; when putting them back fails too, the error says so, the
    /// journal stays for the next open to play back, and the table refuses writes.
    void CommitChange();
    /// Drops the held writes of both files (the files never saw them).
    void RollBackChange() noexcept;
    /// Closes the journal and removes it, unless a failed rollback left it to be played.
    void CloseJournal() noexcept;
    /// Runs writes as one change, or as part of the open group's (undone alone on failure).
    template <typename Writes>
    void AsOneChange(Writes&& writes);
    struct ChangePoint {
        TPagedFile::ChangeMark table, memo;
        std::array<std::uint8_t, 32> header{};
        std::array<std::uint8_t, 24> memoHeader{};
    };
    ChangePoint MarkChange() const;
    void RollBackChangeTo(const ChangePoint& point) noexcept;
    /// Called by each file as it opens, before anything reads it: a crash's journal is
    /// played back (a writable open) or read through (a read-only one).
    void FileOpened(TPagedFile& file);

    friend class TMyBlobFile;
    friend class TPagedFile;

    std::string m_fileName;
    TCodePagePair m_codePages;
    IPlainMessageBox* m_notices = nullptr;
    std::unique_ptr<TDbfFile> m_tableFile;
    std::unique_ptr<TDbtFile> m_memoFile;
    std::int32_t m_bufferSize = 0;
    std::int32_t m_recordLength = 0;
    std::int32_t m_currentIndex = -1;
    bool m_cursorOpen = false;
    // The running post: the record image before it, the memo blocks it stored.
    struct MemoExtent {
        std::int64_t block;
        std::int64_t blocks;
    };
    bool m_inPost = false;
    std::vector<std::uint8_t> m_imageBeforePost;
    std::vector<MemoExtent> m_memosOfPost;
    // The memos the table's records refer to, with the blocks a reader of each looks at
    // (repeats kept): read on the first memo store after opening, kept up to date by posts.
    bool m_memoBlocksKnown = false;
    std::vector<MemoExtent> m_memoExtents;
    // The history of the session and the step being gathered.
    UndoHistory m_history;
    UndoStep m_step;
    int m_stepDepth = 0;
    bool m_stepUndoable = true;  ///< false: the open step keeps nothing and empties the history
    bool m_groupStep = false;    ///< the open step is a change group's
    std::vector<MemoText> m_memosBeforePost;  ///< texts the running post's memo stores replace
    TRecordBuffer m_recordInView = nullptr;  ///< see RecordInUse
    bool m_keepBackup = false;
    bool m_backupMade = false;
    ChangePoint m_changeStart;      ///< the headers when the running change began
    ChangePoint m_postStart;        ///< where the running post began inside a group
    std::unique_ptr<TJournalPart> m_memoBeforeCrash;  ///< for the memo file of a read-only open
    /// A rollback's writes failed: the files are in between until the next open plays the
    /// journal back; until then every write is refused with this text.
    std::string m_rollBackFailure;
    int m_journal = -1;  ///< the journal's handle, from the first change to Close
    bool m_readOnly = false;
    bool m_showDeleted = false;
    bool m_searchProgramFolder = true;
};
