// SPDX-License-Identifier: MIT
// Test helper: an in-memory dataset that keeps native values in its records and logs every call the framework makes.
#pragma once

#include "TDataSet.h"
#include "TDataSource.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fake {

// Simulates a table-backed dataset in memory so tests can drive the TDataSet framework and check
// what it calls. The constructor lays out a record image from the columns. OpenTable loads field
// definitions and creates fields. The framework then moves the cursor with MoveBeforeFirst,
// MoveAfterLast and MoveToBookmark, and FetchRecord copies a stored row plus a trailer into a
// framework-owned buffer. StoreFieldValue and LoadFieldValue work on the active buffer, and
// PostRecord or DeleteRecord copy it back into rows. Most overrides append an entry to log, and
// RecordingLink collects link notifications, so tests can compare call sequences.
struct Column {
    std::string name;
    TFieldType type = TFieldType::ftString;
    int size = 8;  ///< characters for ftString
};

/// Records are images of: a deletion flag byte, then one slot per column holding the
/// native value (Size + 1 bytes for a string, 8 bytes otherwise).  The cursor and the
/// trailer work as in the table dataset, so the framework sees the same behaviour.
class FakeDataSet : public TDataSet {
public:
    // Places each column after the one-byte flag. For example, the default single string column of
    // size 8 sits at offset 1 and takes 9 bytes, so m_recordLength becomes 10.
    explicit FakeDataSet(std::vector<Column> columns = {{"name", TFieldType::ftString, 8}}, std::string name = "Fake1")
        : TDataSet(std::move(name)), m_columns(std::move(columns))
    {
        int offset = 1;
        for (const Column& c : m_columns) {
            m_offsets.push_back(offset);
            // A string gets size + 1 bytes so a terminating zero always fits; every other type
            // gets 8 bytes, enough for the widest width NativeSize returns.
            offset += c.type == TFieldType::ftString ? c.size + 1 : 8;
        }
        m_recordLength = offset;
    }
    ~FakeDataSet() override
    {
        // Any exception from Close is swallowed, because a destructor that throws during stack
        // unwinding ends the program.
        try {
            Close();
        } catch (...) {
        }
    }

    /// Adds a live record whose first column holds text (the other columns zero).
    void AddRow(const std::string& text, char flag = ' ')
    {
        // The row starts zero-filled. Copying at most size bytes into a slot of size + 1 always
        // leaves a terminator, and longer text is cut: "abcdefghij" in an 8-character column is
        // stored as "abcdefgh".
        std::vector<std::uint8_t> row(static_cast<std::size_t>(m_recordLength), 0);
        // Fetch treats ' ' as live, while DeleteRecord writes '*'; any flag other than ' ' is
        // skipped unless showDeleted is set.
        row[0] = static_cast<std::uint8_t>(flag);
        if (!m_columns.empty() && m_columns[0].type == TFieldType::ftString)
            std::memcpy(row.data() + m_offsets[0], text.data(),
                        std::min(text.size(), static_cast<std::size_t>(m_columns[0].size)));
        rows.push_back(row);
    }
    /// The first column's text of stored record i.
    std::string RowText(std::size_t i) const
    {
        // Reads up to the first zero byte in the slot; this assumes the first column is a string
        // and that i is a valid row index.
        return std::string(reinterpret_cast<const char*>(rows[i].data() + m_offsets[0]));
    }
    char RowFlag(std::size_t i) const { return static_cast<char>(rows[i][0]); }
    /// The log since the last call, then empties it.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

    // Stored record images in order; a row's index here is the bookmark that Fetch writes into the
    // trailer.
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<std::string> log;
    bool readOnly = false;
    // When set, Fetch returns rows whatever their flag byte holds.
    bool showDeleted = false;
    // Makes OpenTable throw after logging "open", leaving m_open false.
    bool failOpen = false;
    // NewRecordBuffer minus DisposeRecordBuffer calls, so a test can check that every buffer was
    // released.
    int buffersAllocated = 0;

protected:
    bool IsWritable() override { return !readOnly; }
    std::int32_t TotalRecords() override
    {
        if (!m_open)
            DatabaseError("Cannot perform this operation on a closed dataset", Name());
        return static_cast<std::int32_t>(rows.size());
    }
    std::int32_t CurrentRecordNumber() override
    {
        UpdateCursorPos();
        // A cursor before the first row (-1) still reports record 1; otherwise the zero-based
        // index becomes one-based, so cursor 2 is record 3.
        return m_cursor < 0 ? 1 : m_cursor + 1;
    }
    TRecordBuffer NewRecordBuffer() override
    {
        ++buffersAllocated;
        // Each buffer is the image plus a 12-byte trailer, matching SetBookmarkSize(12). Bytes 0
        // to 3 of the trailer hold the row index and byte 8 holds the bookmark flag.
        return new std::uint8_t[static_cast<std::size_t>(m_recordLength + 12)];
    }
    void DisposeRecordBuffer(TRecordBuffer buffer) override
    {
        --buffersAllocated;
        delete[] buffer;
    }
    void ReadBookmark(TRecordBuffer buffer, std::uint8_t* bookmark) override
    {
        std::memcpy(bookmark, buffer + m_recordLength, 4);
    }
    BookmarkFlag ReadBookmarkFlag(TRecordBuffer buffer) override
    {
        return static_cast<BookmarkFlag>(buffer[m_recordLength + 8]);
    }
    FetchResult FetchRecord(TRecordBuffer buffer, FetchMode mode, bool check) override
    {
        FetchResult result = Fetch(buffer, mode);
        // Log entries read like "fetch next ok" or "fetch cur! err", where "!" marks a checked
        // fetch. Both tables are indexed by enum value, so the enums must run in this order from
        // zero.
        static const char* const modes[] = {"cur", "next", "prior"};
        static const char* const results[] = {"ok", "bof", "eof", "err"};
        log.push_back(std::string("fetch ") + modes[static_cast<int>(mode)] + (check ? "! " : " ") +
                      results[static_cast<int>(result)]);
        // Only a checked fetch turns an error into an exception; an unchecked caller gets
        // fetchError back.
        if (result == FetchResult::fetchError && check)
            throw Exception("GetRecord: Invalid record");
        return result;
    }
    void CloseTable() override
    {
        log.push_back("close");
        DestroyFields();
        m_open = false;
    }
    void DeleteRecord() override
    {
        log.push_back("delete " + std::to_string(m_cursor));
        // The row is marked and written back, not removed, so indexes of later rows and their
        // bookmarks stay the same and only Fetch's flag test hides it.
        ActiveBuffer()[0] = '*';
        std::memcpy(rows[static_cast<std::size_t>(m_cursor)].data(), ActiveBuffer(), static_cast<std::size_t>(m_recordLength));
        Resync();
    }
    void MoveBeforeFirst() override
    {
        log.push_back("bof");
        // -1 is the position from which fetchNext steps to row 0.
        m_cursor = -1;
    }
    void MoveToBookmark(const std::uint8_t* bookmark) override
    {
        std::int32_t k;
        std::memcpy(&k, bookmark, 4);
        // The range is checked before anything is logged or moved, so a bad bookmark leaves the
        // cursor and log unchanged.
        if (k < 0 || k >= static_cast<std::int32_t>(rows.size()))
            throw Exception("Bookmark " + std::to_string(k) + " not found");
        log.push_back("goto " + std::to_string(k));
        m_cursor = k;
    }
    void LoadFieldDefs() override
    {
        // Clearing first keeps a repeated load from duplicating definitions; the size is
        // characters for strings and 0 otherwise.
        FieldDefs().Clear();
        for (const Column& c : m_columns)
            FieldDefs().Add(c.name, c.type, c.type == TFieldType::ftString ? c.size : 0, false);
    }
    void ClearRecordBuffer(TRecordBuffer buffer) override
    {
        log.push_back("clear");
        // Image and trailer are zeroed, then the flag is set live, so a record appended from this
        // buffer passes Fetch's test.
        std::memset(buffer, 0, static_cast<std::size_t>(m_recordLength + 12));
        buffer[0] = ' ';
    }
    void MoveAfterLast() override
    {
        log.push_back("eof");
        // One past the last row, so fetchPrior steps back onto the last row.
        m_cursor = static_cast<std::int32_t>(rows.size());
    }
    void OpenTable() override
    {
        log.push_back("open");
        if (failOpen)
            throw Exception("cannot open");
        LoadFieldDefs();
        CreateFields();
        m_cursor = -1;
        // Bookmark size equals the trailer length that NewRecordBuffer adds.
        SetBookmarkSize(12);
        m_open = true;
    }
    void PostRecord() override
    {
        // Only the image is copied; the buffer's trailer is not stored.
        std::vector<std::uint8_t> image(ActiveBuffer(), ActiveBuffer() + m_recordLength);
        // An edit overwrites the cursor's row. Any other state appends a live copy and moves the
        // cursor onto it: with three rows, the new one is index 3.
        if (State() == TDataSetState::dsEdit) {
            log.push_back("post " + std::to_string(m_cursor));
            rows[static_cast<std::size_t>(m_cursor)] = image;
        } else {
            log.push_back("append");
            image[0] = ' ';
            m_cursor = static_cast<std::int32_t>(rows.size());
            rows.push_back(image);
        }
    }
    // A buffer's trailer begins with its bookmark, so this throws just as MoveToBookmark does for
    // a bad index.
    void MoveToBufferRecord(TRecordBuffer buffer) override { MoveToBookmark(buffer + m_recordLength); }
    bool IsTableOpen() override { return m_open; }
    void WriteBookmarkFlag(TRecordBuffer buffer, BookmarkFlag flag) override
    {
        static const char* const names[] = {"current", "bof", "eof", "inserted"};
        log.push_back(std::string("flag ") + names[static_cast<int>(flag)]);
        buffer[m_recordLength + 8] = static_cast<std::uint8_t>(flag);
    }
    void WriteBookmark(TRecordBuffer buffer, const std::uint8_t* bookmark) override
    {
        std::int32_t k;
        std::memcpy(&k, bookmark, 4);
        log.push_back("bookmark " + std::to_string(k));
        std::memcpy(buffer + m_recordLength, bookmark, 4);
    }
    void StoreFieldValue(TField& field, const void* value) override
    {
        // FieldNo is one-based, so field 1 uses m_offsets[0].
        std::size_t i = static_cast<std::size_t>(field.FieldNo() - 1);
        std::uint8_t* slot = ActiveBuffer() + m_offsets[i];
        if (field.DataType() == TFieldType::ftString) {
            std::string text(static_cast<const char*>(value));
            // Too-long text is refused before the slot is touched, so the old value stays: six
            // characters into the 5-character "s" column throws.
            if (text.size() > static_cast<std::size_t>(m_columns[i].size))
                throw Exception("Field too long");
            // Clearing the whole slot removes the tail of a longer previous value.
            std::memset(slot, 0, static_cast<std::size_t>(m_columns[i].size) + 1);
            std::memcpy(slot, text.data(), text.size());
        } else {
            // Only NativeSize bytes are written, for example 4 for ftInteger; the rest of the
            // 8-byte slot keeps its old bytes.
            std::memcpy(slot, value, NativeSize(field.DataType()));
        }
        DataEvent(TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(&field));
    }
    std::unique_ptr<TStream> CreateMemoStream(TField&, TBlobStreamMode) override
    {
        return std::make_unique<TMemoryStream>();
    }
    bool LoadFieldValue(const TField& field, void* destination) override
    {
        if (ActiveBuffer() == nullptr || destination == nullptr)
            return false;
        std::size_t i = static_cast<std::size_t>(field.FieldNo() - 1);
        const std::uint8_t* slot = ActiveBuffer() + m_offsets[i];
        // A string copies the whole slot including its terminator, so the destination must hold
        // size + 1 bytes.
        std::size_t size = field.DataType() == TFieldType::ftString ? static_cast<std::size_t>(m_columns[i].size) + 1
                                                                    : NativeSize(field.DataType());
        std::memcpy(destination, slot, size);
        return true;
    }

private:
    static std::size_t NativeSize(TFieldType type)
    {
        switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftBoolean:
            return 2;
        case TFieldType::ftInteger:
        case TFieldType::ftDate:
            return 4;
        default:
            return 8;
        }
    }

    // An empty table answers eof for every mode. Otherwise each pass loads one row, and next or
    // prior keep stepping past rows that are not live. For example, with rows live, deleted, live
    // and the cursor at 0, fetchNext skips row 1 and returns ok at cursor 2.
    FetchResult Fetch(TRecordBuffer buffer, FetchMode mode)
    {
        const std::int32_t n = static_cast<std::int32_t>(rows.size());
        if (n < 1)
            return FetchResult::fetchEof;
        for (;;) {
            if (mode == FetchMode::fetchCurrent && (m_cursor < 0 || m_cursor >= n))
                return FetchResult::fetchError;
            if (mode == FetchMode::fetchNext) {
                // At the last row nothing moves, so an eof leaves the cursor where it was, even on
                // a skipped deleted row.
                if (m_cursor >= n - 1)
                    return FetchResult::fetchEof;
                ++m_cursor;
            }
            if (mode == FetchMode::fetchPrior) {
                if (m_cursor <= 0)
                    return FetchResult::fetchBof;
                --m_cursor;
            }
            const auto& row = rows[static_cast<std::size_t>(m_cursor)];
            std::memcpy(buffer, row.data(), row.size());
            // The trailer gets the row index as bookmark and flag byte 0, the first BookmarkFlag
            // value.
            std::memcpy(buffer + m_recordLength, &m_cursor, 4);
            buffer[m_recordLength + 8] = 0;
            if (showDeleted || buffer[0] == ' ')
                return FetchResult::fetchOk;
            // A current fetch cannot step on, so landing on a non-live row is reported as an
            // error.
            if (mode == FetchMode::fetchCurrent)
                return FetchResult::fetchError;
        }
    }

    std::vector<Column> m_columns;
    std::vector<int> m_offsets;
    int m_recordLength = 1;
    // -1 before the first row, rows.size() after the last, otherwise a row index.
    std::int32_t m_cursor = -1;
    bool m_open = false;
};

/// A data link that counts what it hears.
class RecordingLink : public TDataLink {
public:
    // One entry per notification, in order of arrival; a field change with a null field is logged
    // as "record".
    std::vector<std::string> events;

protected:
    void ActiveChanged() override { events.push_back("active"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int distance) override { events.push_back("scrolled " + std::to_string(distance)); }
    void RecordChanged(TField* field) override { events.push_back(field ? "field " + field->FieldName() : "record"); }
    void EditingChanged() override { events.push_back("editing"); }
};

}  // namespace fake
