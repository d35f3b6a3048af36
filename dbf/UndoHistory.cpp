// SPDX-License-Identifier: MIT
// Undo steps as data: the changed bytes and memo texts of each record, replayed onto the table.
#include "UndoHistory.h"

#include "DbfErrors.h"

#include <algorithm>
#include <cstring>
#include <limits>

// An entry's bytes in m_data (host byte order, kept in memory only):
//   OFFSET SIZE DESCRIPTION
//        0    4 range count R
//        4  ... R ranges: offset (4), length (4), then length bytes
//      ...    4 memo count M
//      ...  ... M memos: field index (4), text length (4), then the text

namespace {

constexpr std::uint8_t kDeletedFlag = 42;  // '*'
// Two changed runs closer than this are kept as one range: the bytes between cost less
// than a second range's offset and length.
constexpr std::uint32_t kRangeGap = 8;

std::uint32_t readU32(const std::uint8_t* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

// --- building a step ------------------------------------------------------------

void UndoStep::Put(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_data.insert(m_data.end(), bytes, bytes + size);
}

void UndoStep::AddEntry(std::int32_t record, Kind kind, std::span<const Range> ranges, const std::uint8_t* source,
                        std::span<const MemoText> memos)
{
    const std::size_t at = m_data.size();
    PutValue(static_cast<std::uint32_t>(ranges.size()));
    for (const Range& range : ranges) {
        PutValue(range.offset);
        PutValue(range.length);
        Put(source + range.offset, range.length);
    }
    PutValue(static_cast<std::uint32_t>(memos.size()));
    for (const auto& [field, text] : memos) {
        PutValue(static_cast<std::uint32_t>(field));
        PutValue(static_cast<std::uint32_t>(text.size()));
        Put(text.data(), text.size());
    }
    if (m_data.size() > std::numeric_limits<std::uint32_t>::max())
        throw EBinaryDataSetError("The change is too large to be undone");
    m_entries.push_back({record, kind, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(m_data.size() - at)});
}

void UndoStep::AddEntry(std::int32_t record, Kind kind, std::span<const Range> ranges, const std::uint8_t* source,
                        std::span<const int> memoFields, RecordStore& store, const std::uint8_t* image)
{
    std::vector<MemoText> memos;
    memos.reserve(memoFields.size());
    for (int field : memoFields)
        memos.emplace_back(field, store.ReadMemo(image, field));
    AddEntry(record, kind, ranges, source, memos);
}

void UndoStep::AddChanged(std::int32_t record, const std::uint8_t* before, const std::uint8_t* after,
                          std::int32_t size, std::span<const MemoText> memosBefore)
{
    std::vector<Range> ranges;
    const auto length = static_cast<std::uint32_t>(std::max(size, 0));
    for (std::uint32_t i = 0; i < length;) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        std::uint32_t end = i + 1;
        while (end < length && before[end] != after[end])
            ++end;
        if (!ranges.empty() && i - (ranges.back().offset + ranges.back().length) < kRangeGap)
            ranges.back().length = end - ranges.back().offset;
        else
            ranges.push_back({i, end - i});
        i = end;
    }
    if (ranges.empty() && memosBefore.empty())
        return;  // a post that changed nothing needs nothing put back
    AddEntry(record, Kind::Patch, ranges, before, memosBefore);
}

void UndoStep::AddAppended(std::int32_t record)
{
    AddEntry(record, Kind::Remove, {}, nullptr, std::span<const MemoText>{});
}

std::size_t UndoStep::Bytes() const
{
    return sizeof *this + m_label.capacity() + m_entries.capacity() * sizeof(Entry) + m_data.capacity();
}

std::int32_t UndoStep::FirstRecord() const
{
    std::int32_t first = -1;
    for (const Entry& entry : m_entries)
        if (first < 0 || entry.record < first)
            first = entry.record;
    return first;
}

void UndoStep::Shrink()
{
    m_entries.shrink_to_fit();
    m_data.shrink_to_fit();
}

void UndoStep::Decode(const Entry& entry, std::vector<Range>& ranges, std::vector<const std::uint8_t*>& bytes,
                      std::vector<MemoText>& memos) const
{
    ranges.clear();
    bytes.clear();
    memos.clear();
    const std::uint8_t* p = m_data.data() + entry.at;
    const std::uint32_t rangeCount = readU32(p);
    p += 4;
    for (std::uint32_t i = 0; i < rangeCount; ++i) {
        const Range range{readU32(p), readU32(p + 4)};
        p += 8;
        ranges.push_back(range);
        bytes.push_back(p);
        p += range.length;
    }
    const std::uint32_t memoCount = readU32(p);
    p += 4;
    for (std::uint32_t i = 0; i < memoCount; ++i) {
        const auto field = static_cast<int>(readU32(p));
        const std::uint32_t length = readU32(p + 4);
        p += 8;
        memos.emplace_back(field, std::string(reinterpret_cast<const char*>(p), length));
        p += length;
    }
}

// --- replaying a step -----------------------------------------------------------

namespace {

/// Puts each memo text back into field of image: a memo that still holds the text where
/// image refers to it is taken as it is (so an undone change leaves the table's bytes as
/// they were); any other is stored again.
void putBackMemos(RecordStore& store, std::int32_t record, std::uint8_t* image, const std::vector<MemoText>& memos)
{
    for (const auto& [field, text] : memos)
        if (store.ReadMemo(image, field) != text)
            store.StoreMemo(record, image, field, text);
}

}  // namespace

UndoStep UndoStep::ReplayOn(RecordStore& store) const
{
    UndoStep inverse(m_label);
    const std::int32_t size = store.RecordSize();
    const std::vector<int> memoFields = store.MemoFields();
    const Range whole{0, static_cast<std::uint32_t>(size)};
    std::vector<std::uint8_t> current(static_cast<std::size_t>(size));
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
    std::vector<Range> ranges;
    std::vector<const std::uint8_t*> bytes;
    std::vector<MemoText> memos;

    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const Entry& entry = *it;
        Decode(entry, ranges, bytes, memos);
        switch (entry.kind) {
        case Kind::Patch: {
            store.ReadRecord(entry.record, current.data());
            image = current;
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                if (ranges[i].offset + ranges[i].length > static_cast<std::uint32_t>(size))
                    throw EBinaryDataSetError("The change cannot be taken back: record " +
                                              std::to_string(entry.record + 1) + " no longer has its size");
                std::memcpy(image.data() + ranges[i].offset, bytes[i], ranges[i].length);
            }
            // The way back restores the same ranges, and the memos of the same fields,
            // as they are now; memos stored again may move, so their fields' bytes go too.
            // The memos as they are now, read before any is stored again in its place.
            std::vector<MemoText> memosNow;
            for (const auto& memo : memos)
                memosNow.emplace_back(memo.first, store.ReadMemo(current.data(), memo.first));
            putBackMemos(store, entry.record, image.data(), memos);
            std::vector<Range> back = ranges;
            if (!memos.empty()) {
                std::vector<bool> covered(image.size(), false);
                for (const Range& r : ranges)
                    std::fill_n(covered.begin() + r.offset, r.length, true);
                for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(size); ++i)
                    if (!covered[i] && image[i] != current[i])
                        back.push_back({i, 1});
            }
            inverse.AddEntry(entry.record, Kind::Patch, back, current.data(), memosNow);
            store.WriteRecord(entry.record, image.data());
            break;
        }
        case Kind::Remove: {
            store.ReadRecord(entry.record, current.data());
            const bool last = entry.record == store.RecordCount() - 1;
            if (last) {
                inverse.AddEntry(entry.record, Kind::Append, std::span<const Range>(&whole, 1), current.data(),
                                 memoFields, store, current.data());
                store.CutLastRecord();
            } else {
                // Records came after it: it stays in its place, deleted, and comes back
                // by its flag.
                const Range flag{0, 1};
                inverse.AddEntry(entry.record, Kind::Patch, std::span<const Range>(&flag, 1), current.data(),
                                 std::span<const MemoText>{});
                image = current;
                image[0] = kDeletedFlag;
                store.WriteRecord(entry.record, image.data());
            }
            break;
        }
        case Kind::Append: {
            if (entry.record != store.RecordCount())
                throw EBinaryDataSetError("The change cannot be made again: record " + std::to_string(entry.record + 1) +
                                          " would no longer be the last one of the log");
            if (ranges.size() != 1 || ranges[0].length != static_cast<std::uint32_t>(size))
                throw EBinaryDataSetError("The change cannot be made again: record " + std::to_string(entry.record + 1) +
                                          " no longer has its size");
            std::memcpy(image.data(), bytes[0], image.size());
            putBackMemos(store, entry.record, image.data(), memos);
            store.AppendRecord(image.data());
            inverse.AddEntry(entry.record, Kind::Remove, {}, nullptr, std::span<const MemoText>{});
            break;
        }
        }
    }
    // The way back replays in the opposite order.
    std::reverse(inverse.m_entries.begin(), inverse.m_entries.end());
    inverse.Shrink();
    return inverse;
}

// --- the history --------------------------------------------------------------------

void UndoHistory::SetLimit(std::size_t bytes)
{
    m_limit = bytes;
    Trim();
}

bool UndoHistory::Push(UndoStep step)
{
    if (step.Empty())
        return true;
    for (const UndoStep& s : m_redo)
        m_bytes -= s.Bytes();
    m_redo.clear();
    step.Shrink();
    if (!Fits(step.Bytes())) {
        Clear();
        return false;
    }
    m_bytes += step.Bytes();
    m_undo.push_back(std::move(step));
    Trim();
    return true;
}

void UndoHistory::Trim()
{
    // The oldest changes go first; the redo side only when no undo step is left.
    while (m_bytes > m_limit && !m_undo.empty()) {
        m_bytes -= m_undo.front().Bytes();
        m_undo.pop_front();
        ++m_dropped;
    }
    while (m_bytes > m_limit && !m_redo.empty()) {
        m_bytes -= m_redo.front().Bytes();
        m_redo.pop_front();
        ++m_dropped;
    }
}

std::string UndoHistory::Undo(RecordStore& store)
{
    if (m_undo.empty())
        return {};
    std::string label = m_undo.back().Label();
    Replayed(true, m_undo.back().ReplayOn(store));
    return label;
}

std::string UndoHistory::Redo(RecordStore& store)
{
    if (m_redo.empty())
        return {};
    std::string label = m_redo.back().Label();
    Replayed(false, m_redo.back().ReplayOn(store));
    return label;
}

void UndoHistory::Replayed(bool undo, UndoStep inverse)
{
    std::deque<UndoStep>& from = undo ? m_undo : m_redo;
    std::deque<UndoStep>& to = undo ? m_redo : m_undo;
    if (from.empty())
        return;
    m_bytes -= from.back().Bytes();
    from.pop_back();
    inverse.Shrink();
    m_bytes += inverse.Bytes();
    to.push_back(std::move(inverse));
    Trim();
}

void UndoHistory::Clear()
{
    m_undo.clear();
    m_redo.clear();
    m_bytes = 0;
}
