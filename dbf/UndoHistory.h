// SPDX-License-Identifier: MIT
// The undo history of an open table: the before-image of each atomic change, kept as data
// and replayed as another atomic change, within a bound on the memory it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What a change is replayed on: the records and memos of the open table (the table
/// dataset), or an image in memory in tests.  Field numbers are 0-based field indexes.
class RecordStore {
public:
    virtual ~RecordStore() = default;
    virtual std::int32_t RecordCount() = 0;
    virtual std::int32_t RecordSize() = 0;
    virtual void ReadRecord(std::int32_t record, std::uint8_t* image) = 0;
    virtual void WriteRecord(std::int32_t record, const std::uint8_t* image) = 0;
    /// Appends image as record RecordCount().
    virtual void AppendRecord(const std::uint8_t* image) = 0;
    /// Removes the last record from the file.
    virtual void CutLastRecord() = 0;
    /// The indexes of the memo fields.
    virtual std::vector<int> MemoFields() = 0;
    /// The text of the memo that field of image refers to ("" for none).
    virtual std::string ReadMemo(const std::uint8_t* image, int field) = 0;
    /// Stores text as the memo of field of record, whose new image is image, and puts
    /// the memo's block number into image.
    virtual void StoreMemo(std::int32_t record, std::uint8_t* image, int field, std::string_view text) = 0;
};

/// A memo text a record's field held: the field's index and the text.
using MemoText = std::pair<int, std::string>;

/// The before-image of one atomic change: for every record it touched, what puts the
/// record back as it was (the bytes that changed, the texts of the memos that changed, or
/// that it did not exist).  Only the changed bytes are kept, so a Replace all over a
/// million records takes some tens of bytes per record changed.
class UndoStep {
public:
    UndoStep() = default;
    explicit UndoStep(std::string label) : m_label(std::move(label)) {}

    /// What the change was, for the window's word ("Replace all: 12 records").
    const std::string& Label() const { return m_label; }
    void SetLabel(std::string label) { m_label = std::move(label); }

    /// Record (0-based) held before and holds after (size bytes each); memosBefore are the
    /// texts its memo fields held before, for the fields whose memo the change stored.
    void AddChanged(std::int32_t record, const std::uint8_t* before, const std::uint8_t* after, std::int32_t size,
                    std::span<const MemoText> memosBefore = {});
    /// Record (0-based) was added by the change, at the end of the file.
    void AddAppended(std::int32_t record);

    bool Empty() const { return m_entries.empty(); }
    /// How many record changes the step holds (a record changed twice counts twice).
    std::size_t Size() const { return m_entries.size(); }
    /// The memory the step takes, in bytes.
    std::size_t Bytes() const;
    /// The lowest record (0-based) the step touches; -1 for an empty step.
    std::int32_t FirstRecord() const;
    /// Frees spare capacity (after the last Add).
    void Shrink();

    /// Puts every record the step touches back as the step holds it, the last change
    /// first, and returns the step that takes this replay back.  An added record is cut
    /// off when it is the last one in the file and marked deleted otherwise.  Throws what
    /// store throws, and EBinaryDataSetError when a record to add again would not be the
    /// last; the caller runs the replay as one atomic change.
    UndoStep ReplayOn(RecordStore& store) const;

private:
    enum class Kind : std::uint8_t {
        Patch,   ///< write these byte ranges over the record, then put back these memos
        Remove,  ///< the record did not exist: cut it off, or mark it deleted
        Append,  ///< append this image (after a cut), then put back these memos
    };
    struct Entry {
        std::int32_t record;
        Kind kind;
        std::uint32_t at;    ///< the entry's bytes in m_data
        std::uint32_t size;
    };
    struct Range {
        std::uint32_t offset;
        std::uint32_t length;
    };

    void AddEntry(std::int32_t record, Kind kind, std::span<const Range> ranges, const std::uint8_t* source,
                  std::span<const MemoText> memos);
    void AddEntry(std::int32_t record, Kind kind, std::span<const Range> ranges, const std::uint8_t* source,
                  std::span<const int> memoFields, RecordStore& store, const std::uint8_t* image);
    /// The ranges and memos of entry, decoded from m_data.
    void Decode(const Entry& entry, std::vector<Range>& ranges, std::vector<const std::uint8_t*>& bytes,
                std::vector<MemoText>& memos) const;
    void Put(const void* data, std::size_t size);
    template <typename T>
    void PutValue(T value)
    {
        Put(&value, sizeof value);
    }

    std::string m_label;
    std::vector<Entry> m_entries;
    std::vector<std::uint8_t> m_data;
};

/// The changes of a session, for undo and redo: a stack of steps to undo and one to
/// redo, together within a memory limit.  A new change empties the redo side; the oldest
/// steps go when the history would outgrow its limit.
class UndoHistory {
public:
    /// The limit when none is set: enough for a Replace all over a few million records.
    static constexpr std::size_t kDefaultLimit = 256u * 1024 * 1024;

    explicit UndoHistory(std::size_t limit = kDefaultLimit) : m_limit(limit) {}

    std::size_t Limit() const { return m_limit; }
    /// Sets the limit; older steps go until the history fits it.
    void SetLimit(std::size_t bytes);
    /// The memory the steps take, in bytes.
    std::size_t Bytes() const { return m_bytes; }
    /// Whether a step of bytes could be kept at all.
    bool Fits(std::size_t bytes) const { return bytes <= m_limit; }

    /// Adds a change just made (an empty step is dropped).  Returns false when the step
    /// alone is larger than the limit: then the history is emptied, for what came before
    /// it cannot be undone past it.
    bool Push(UndoStep step);
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    std::size_t UndoCount() const { return m_undo.size(); }
    std::size_t RedoCount() const { return m_redo.size(); }
    /// The step Undo would replay, or nullptr.
    const UndoStep* NextUndo() const { return m_undo.empty() ? nullptr : &m_undo.back(); }
    const UndoStep* NextRedo() const { return m_redo.empty() ? nullptr : &m_redo.back(); }
    /// How many of the oldest steps went for the limit since the last call; resets the count.
    std::size_t TakeDroppedCount() { return std::exchange(m_dropped, 0); }

    /// Replays the last change onto store and moves it to the redo side; returns its label.
    /// When the replay throws, the history is as it was (the caller puts the files back).
    std::string Undo(RecordStore& store);
    /// Replays the last undone change again and moves it back to the undo side.
    std::string Redo(RecordStore& store);
    /// Undo and Redo in two halves, for a caller that commits the replay's writes in
    /// between: NextUndo()->ReplayOn (or NextRedo's) gives inverse; once the writes are
    /// made, Replayed moves the step across as Undo (undo true) or Redo would.
    void Replayed(bool undo, UndoStep inverse);
    void Clear();

private:
    void Trim();

    std::size_t m_limit;
    std::size_t m_bytes = 0;
    std::size_t m_dropped = 0;
    std::deque<UndoStep> m_undo;
    std::deque<UndoStep> m_redo;
};
