// SPDX-License-Identifier: MIT
// The dataset framework: states, the window of record buffers, navigation,
// editing, bookmarks, fields and the notifications that views observe.
#pragma once

#include "Classes.h"
#include "DB.h"
#include "SysUtils.h"
#include "TField.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TDataLink;
class TDataSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

/// Direction of one record fetch and its outcome.
enum class FetchMode { fetchCurrent = 0, fetchNext = 1, fetchPrior = 2 };
enum class FetchResult { fetchOk = 0, fetchBof = 1, fetchEof = 2, fetchError = 3 };
/// How the framework returns to a buffered record.
enum class BookmarkFlag : std::uint8_t {
    bookmarkCurrent = 0,
    bookmarkBof = 1,
    bookmarkEof = 2,
    bookmarkInserted = 3
};
enum class TBlobStreamMode { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

using TRecordBuffer = std::uint8_t*;
using TBookmark = std::vector<std::uint8_t>;

/// Events the dataset sends to its data sources' links.
enum class TDataEvent {
    deFieldChange,      ///< info: the TField* whose value changed in the active record
    deRecordChange,     ///< the active record changed as a whole
    deDataSetChange,    ///< the window was re-fetched (open, refresh, post, cancel, delete, First, Last)
    deDataSetScroll,    ///< info: the rows the window scrolled (positive: towards the end)
    deLayoutChange,     ///< fields created or destroyed
    deUpdateRecord,     ///< links must push pending edits into the fields (before a post)
    deUpdateState,      ///< the state changed (browse, edit, insert, inactive)
    deCheckBrowseMode,  ///< before a move: links post or cancel their pending edits
};

/// A text looked for in field texts, as the bytes each of its places accepts (a search that
/// ignores letter case accepts both cases of a letter there).
struct TextPattern {
    std::vector<std::array<bool, 256>> places;
};

/// Told of each record a text scan passes (see TDataSet::ScanTexts): its RecNo and the texts
/// of the scanned fields, or no texts when none of them can hold the pattern.
/// Returns false to stop the scan.
using TextScanVisit = std::function<bool(std::int32_t recNo, std::span<const std::string_view> texts)>;

/// Throws EDatabaseError with "<component>: " in front of message.
[[noreturn]] void DatabaseError(const std::string& message, const std::string& componentName);

class TDataSet {
public:
    explicit TDataSet(std::string name);
    /// Derived classes call Close() in their own destructor (it calls their operations).
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const std::string& Name() const { return m_name; }

    // --- opening and state -------------------------------------------------
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    /// Opens or closes; setting the value it already has does nothing.
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return m_state; }
    /// Beginning- and end-of-data flags.  Eof is set after an advance that finds no
    /// further record, after Last, and while the dataset is empty; stepping onto the
    /// last record does not set it.
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const;
    bool Modified() const { return m_modified; }
    bool CanModify() { return IsWritable(); }

    // --- navigation --------------------------------------------------------
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    /// Moves the current record by distance presented records; returns the distance moved.
    int MoveBy(int distance);
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    /// Makes the record numbered recordNumber (as RecNo() numbers it, hidden records counted) current.
    /// Pending edits are posted or cancelled first, as for any move.  A number below 1 counts as 1, one
    /// above RecordCount() as RecordCount().  When that record is not presented (a hidden deleted record)
    /// the next presented one becomes current, or with none after it the one before; with no presented
    /// record the dataset is empty.  The window is fetched around it, the active row kept where it can be;
    /// Bof() and Eof() are false after a move to a record.  A dataset without records stays as it is.
    void MoveToRecordNumber(int recordNumber);
    /// Re-fetches the window around the current record (posting or cancelling an edit first).
    void Refresh();

    // --- editing -----------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    /// Posts a pending edit with changes, cancels one without (called before moves).
    void CheckBrowseMode();

    // --- change groups -------------------------------------------------------
    /// Opens a change group: every Post and Delete until the matching CommitChangeGroup
    /// is one change, which lands whole or not at all (a crash included, on a dataset
    /// whose hooks below make it so; the table dataset's do).  Groups nest: an inner
    /// Begin/Commit pair only counts levels, the outermost Commit makes the change.
    /// Throws "Cannot perform this operation on a closed dataset" when closed and
    /// "Cannot modify a read-only dataset" when not writable.
    void BeginChangeGroup();
    /// Ends the innermost group; ending the outermost posts a pending edit with changes
    /// (cancels one without) and then writes the group's change.  When that fails the
    /// whole group is rolled back (as RollBackChangeGroup) and the error thrown.  Throws
    /// "No change group is open" when none is (one rolled back at an inner level included).
    void CommitChangeGroup();
    /// Undoes every Post and Delete since the outermost BeginChangeGroup and ends the
    /// group at all its levels: the enclosing levels' RollBackChangeGroup then does
    /// nothing, their CommitChangeGroup throws.  A pending edit or insert is cancelled and
    /// the window re-fetched around the same record number (the last record when that
    /// is gone); the dataset is in browse state.  Never throws; a rollback whose own writes
    /// fail is reported by the concrete dataset (the table then refuses writes until it
    /// is reopened).  Nothing to do without an open group.
    void RollBackChangeGroup() noexcept;
    /// The number of open group levels (0: none).
    int ChangeGroupDepth() const { return m_groupDepth; }

    // --- counts ------------------------------------------------------------
    /// TotalRecords(); raises "Cannot perform this operation on a closed dataset" when closed.
    int RecordCount();
    /// CurrentRecordNumber() of the current record; 0 when closed or empty.
    int RecNo();

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // --- fields ------------------------------------------------------------
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TField& Fields(int index) const { return *m_fields.at(static_cast<std::size_t>(index)); }
    /// First field with that name, letter case ignored, or nullptr.
    TField* FindField(std::string_view name) const;
    /// As FindField; throws EDatabaseError "<component>: Field '%s' not found".
    TField& FieldByName(std::string_view name) const;
    /// Reads the texts of fields (this dataset's) of every record the dataset presents, in
    /// file order, and calls visit with each, until it returns false; false then, true when
    /// every record was visited.  texts[i] is what fields[i]->AsStringView() gives on that
    /// record, valid until the next visit.  With a pattern, a text in which the pattern
    /// does not lie (each place's byte one it accepts) may be given empty, and a record in
    /// none of whose texts it lies visited without texts: a dataset that can tell so from
    /// its stored bytes spares reading them.  A pending edit is posted first; the cursor is
    /// where it was after the scan (the links hear of no move), also when reading throws,
    /// as far as it can be put back.
    bool ScanTexts(std::span<const TField* const> fields, const TextPattern* pattern, const TextScanVisit& visit);
    /// A stream over a blob field's content of the active record (the caller owns it).
    std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

    // --- the record-buffer window (for data links and field objects) ----------
    /// Number of buffers the window holds (the largest any link asked for).
    int BufferCount() const { return m_buffers.empty() ? 0 : static_cast<int>(m_buffers.size()) - 1; }
    /// Number of buffers that hold a record.
    int WindowRecordCount() const { return m_recordCount; }
    /// Index in the window of the buffer that field reads and writes use.
    int ActiveRecord() const { return m_activeRecord; }
    TRecordBuffer ActiveBuffer() const
    {
        // Read for every field of every record: kept inline.
        if (m_recordCount == 0 || m_buffers.empty())
            return nullptr;
        return m_buffers[static_cast<std::size_t>(m_activeRecord)];
    }
    /// Called by field objects after StoreFieldValue, and by the engine for a re-fetch.
    void DataEvent(TDataEvent event, std::intptr_t info)
    {
        // Sent at every step of a walk: with no link to hear it, only a field change counts.
        if (!m_dataSources.empty() || event == TDataEvent::deFieldChange)
            NotifyDataEvent(event, info);
    }

    // Internal to the framework and its links.
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void UpdateBufferCount();
    void SetActiveRecordIndex(int index);
    /// Pending memo text of field in the edited record, or nullptr.  Asked for the memo of
    /// every record read: without pending text it answers inline.
    const std::string* PendingMemo(const TField& field) const
    {
        return m_pendingMemos.empty() ? nullptr : FindPendingMemo(field);
    }
    void SetPendingMemo(const TField& field, std::string text);

protected:
    // --- the operations a concrete dataset supplies, in the framework's calling order ---
    virtual bool IsWritable() = 0;
    virtual std::int32_t TotalRecords() = 0;
    virtual std::int32_t CurrentRecordNumber() = 0;
    virtual TRecordBuffer NewRecordBuffer() = 0;
    virtual void DisposeRecordBuffer(TRecordBuffer buffer) = 0;
    virtual void ReadBookmark(TRecordBuffer buffer, std::uint8_t* bookmark) = 0;
    virtual BookmarkFlag ReadBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual FetchResult FetchRecord(TRecordBuffer buffer, FetchMode mode, bool checkFlag) = 0;
    virtual void CloseTable() = 0;
    virtual void DeleteRecord() = 0;
    virtual void MoveBeforeFirst() = 0;
    virtual void MoveToBookmark(const std::uint8_t* bookmark) = 0;
    /// Puts the cursor on the record numbered recordNumber (1 to TotalRecords()), presented or not:
    /// the fetch of the current record that follows decides.  The default steps there with
    /// fetchNext from before the first record, which is right for a dataset that presents every
    /// record in the order of its numbering; a dataset that hides records or numbers them
    /// otherwise overrides it.
    virtual void MoveToRecord(std::int32_t recordNumber);
    /// Shows a failure that cannot be thrown (a change group's rollback, which never throws).
    /// The default ignores it; the table dataset gives it to its notice sink.
    virtual void ReportException(const std::exception& /*error*/) {}
    virtual void LoadFieldDefs() = 0;
    virtual void ClearRecordBuffer(TRecordBuffer buffer) = 0;
    virtual void MoveAfterLast() = 0;
    virtual void OpenTable() = 0;
    virtual void PostRecord() = 0;
    virtual void MoveToBufferRecord(TRecordBuffer buffer) = 0;
    virtual bool IsTableOpen() = 0;
    virtual void WriteBookmarkFlag(TRecordBuffer buffer, BookmarkFlag flag) = 0;
    virtual void WriteBookmark(TRecordBuffer buffer, const std::uint8_t* bookmark) = 0;
    virtual void StoreFieldValue(TField& field, const void* value) = 0;
    virtual std::unique_ptr<TStream> CreateMemoStream(TField& field, TBlobStreamMode mode) = 0;
    /// The stored text of a memo field of the active record (there is one) into text,
    /// which it replaces.  The default reads it through CreateMemoStream; a dataset may
    /// read it without a stream, sparing a reader of every memo a stream per record.
    virtual void LoadMemoText(TField& field, std::string& text);
    virtual bool LoadFieldValue(const TField& field, void* destination) = 0;
    /// A character field's value, as LoadFieldValue gives it (up to its first NUL, at most
    /// the field's Size bytes), empty when there is none.  The text lies in scratch, which
    /// holds Size + 1 bytes and a spare word, or in memory the dataset owns that stays as
    /// it is until the record changes or the cursor moves.  The default has LoadFieldValue
    /// fill scratch; a dataset whose stored bytes often are the text itself shows them,
    /// sparing readers of many records a copy of every text.
    virtual std::string_view LoadFieldText(const TField& field, char* scratch);
    /// The texts of fields for TField::ReadTexts (texts has room for them all), and with
    /// printable not null which of them it knows to be printable ASCII (see ReadTexts).
    /// The default reads each through AsStringView and knows none; a dataset may read its
    /// character fields in one go, each into its field's TextScratch as LoadFieldText would.
    virtual void LoadFieldTexts(std::span<const TField* const> fields, std::span<std::string_view> texts,
                                std::uint64_t* printable);
    /// ScanTexts's work, the dataset open and browsing.  The default walks the records
    /// through the navigation with the controls disabled, reading every record's texts.
    virtual bool ScanRecordTexts(std::span<const TField* const> fields, const TextPattern* pattern,
                                 const TextScanVisit& visit);
    /// Where field's text is decoded when it is a character field whose AsStringView is
    /// LoadFieldText's text cut to the field's Size; null for any other field.
    static char* TextScratch(const TField& field) { return field.m_textScratch; }

    // --- services the framework offers a concrete dataset -----------------
    bool DefaultFields() const { return m_defaultFields; }
    /// Creates one field object per definition (by kind).
    void CreateFields();
    void DestroyFields();
    void BindFields(bool binding);
    void SetBookmarkSize(int size) { m_bookmarkSize = size; }
    int BookmarkSize() const { return m_bookmarkSize; }
    /// Calculated-field hooks; no calculated fields exist, so both do nothing.
    void ClearCalcFields(TRecordBuffer) {}
    void CalculateFields(TRecordBuffer) {}
    /// Re-fetches the window around the cursor (fetchCurrent, then fetchNext, fetchPrior).
    void Resync();
    /// Repositions the cursor at the active buffer, by its bookmark flag.
    void UpdateCursorPos();
    /// A post's writes succeed or fail as one.  Post calls BeginPostWrites before it stores
    /// the pending memos and writes the record, then CommitPostWrites, or, when one of
    /// them failed, RollBackPostWrites, which puts the files and the active record buffer
    /// back as they were; the dataset then stays in its state with the user's values.
    virtual void BeginPostWrites() {}
    virtual void CommitPostWrites() {}
    virtual void RollBackPostWrites() noexcept {}
    /// A change group's writes: BeginChangeGroupWrites at the outermost BeginChangeGroup,
    /// then the group's posts and deletes (each bracketed by its own post writes or its
    /// DeleteRecord, whose failure undoes that one alone), then CommitChangeGroupWrites
    /// (which makes the whole group's change, or throws having undone it) or
    /// RollBackChangeGroupWrites (which undoes it; reports its own failure itself).  The
    /// defaults do nothing: each post and delete then lands as it comes, and a rollback
    /// undoes nothing.  Close with a group open rolls it back first.
    virtual void BeginChangeGroupWrites() {}
    virtual void CommitChangeGroupWrites() {}
    virtual void RollBackChangeGroupWrites() noexcept {}
    /// Writes a memo text held since the edit began, at post.  The default writes it
    /// through CreateMemoStream(bmWrite) and frees the stream; a dataset whose streams
    /// store when freed overrides this to store explicitly so failures reach Post.
    virtual void StoreMemoText(TField& field, std::string_view text);
    /// Whether value (native, as StoreFieldValue takes it) is stored whole in field; for
    /// TField::CanStoreText and its kin.  The default takes a text of at most the field's
    /// Size bytes and any other value.
    virtual bool FieldValueFits(const TField& field, const void* value);

    friend class TField;
    friend class TMemoField;

private:
    /// DataEvent's work: marks the record modified on a field change, tells the links.
    void NotifyDataEvent(TDataEvent event, std::intptr_t info);
    void CheckActive() const;
    void CheckEditing() const;
    void SetState(TDataSetState state);
    void ClearBuffers();
    void SetBufferCount(int count);
    void FreeBuffers();
    void SetCurrentRecord(int index);
    /// One record after the window: 0 none, 1 appended to the window, 2 window shifted.
    int GetNextRecord();
    bool GetPriorRecord();
    void GetNextRecords();
    void GetPriorRecords();
    void BeginInsertAppend();
    void FlushPendingMemos();
    const std::string* FindPendingMemo(const TField& field) const;
    TField* FieldByNumber(int fieldNo) const;

    // The implementation owns the rest of the state; see TDataSet.cpp.
    std::string m_name;
    TDataSetState m_state = TDataSetState::dsInactive;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_defaultFields = true;
    int m_disableCount = 0;
    int m_bookmarkSize = 0;
    TFieldDefs m_fieldDefs;
    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<TRecordBuffer> m_buffers;  ///< BufferCount() + 1 (the spare)
    int m_recordCount = 0;
    int m_activeRecord = 0;
    int m_currentRecord = -1;
    std::vector<TDataSource*> m_dataSources;
    std::vector<std::pair<int, std::string>> m_pendingMemos;  ///< field number, new text
    TRecordBuffer m_editBuffer = nullptr;  ///< the buffer of the record being edited or inserted
    TDataSetState m_stateAtDisable = TDataSetState::dsInactive;
    int m_groupDepth = 0;  ///< open change-group levels
};
