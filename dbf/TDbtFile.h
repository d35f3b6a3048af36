// SPDX-License-Identifier: MIT
// The dBase memo file: block size, terminated and length-prefixed memos.
#pragma once

#include "TPagedFile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

/// Where a memo is stored: its first block, how many blocks it takes, and whether it is
/// appended (true) or rewritten over the old memo.
struct MemoPlace {
    std::int64_t block = 0;
    std::int64_t blocks = 0;
    bool append = false;
};

/// Whether blocks [first, first + count) are free of other memos than the one being
/// stored (those that records refer to): -1 when they are, otherwise the first block past
/// the memos in the way.
using MemoBlocksInUse = std::function<std::int64_t(std::int64_t first, std::int64_t count)>;

class TDbtFile : public TPagedFile {
public:
    /// Opens the memo file and reads its header; throws an error naming the file when
    /// it cannot be opened in mode.
    TDbtFile(const std::string& fileName, std::uint16_t mode, std::uint8_t dbfLevel, const OpenedHook& opened = {});

    /// Appends the memo starting at blockNumber to target and sets target's position to 0.
    /// Block 0 does nothing.  Never reads past the end of the file.  Returns whether the
    /// memo was read whole: its terminator, or all the bytes its length word gives, lay
    /// inside the file.  Only such a memo may be rewritten in place.
    bool ReadMemo(std::int32_t blockNumber, TStream& target);
    /// The same into text, which it replaces.  A walk over the records reads their memos
    /// through the read-ahead window (ScanAt), one read of the file for many memos.
    bool ReadMemoText(std::int32_t blockNumber, std::string& text);
    /// Where a memo of size bytes (size > 0) is stored that replaces the memo at
    /// blockNumber whose text of credit bytes was read whole (0 when it was not, or when
    /// there is none): in place when it needs no more blocks than the old text and none of
    /// them is in use by another memo, otherwise appended at the first block past the end
    /// of the file that starts enough blocks not in use.  Writes nothing; throws
    /// EBinaryDataSetError when the memo is too long or the file cannot take it.
    /// How many blocks a reader of the memo at blockNumber looks at: its prefix, text and
    /// terminator, up to the end of the file; 1 for a block past the end, 0 for none.
    std::int64_t MemoBlocks(std::int32_t blockNumber);
    MemoPlace PlaceMemo(std::int32_t blockNumber, std::int32_t credit, std::int64_t size,
                        const MemoBlocksInUse& inUse = {});
    /// Writes all of source as a memo at place (from PlaceMemo for source's size).  A
    /// failed write puts the file back (outside a group of changes) and throws EInOutError.
    void WriteMemoAt(const MemoPlace& place, TStream& source);
    /// Stores the whole of source as a memo; blockNumber becomes where it was stored
    /// (0 for an empty stream).  oldLength is the text length the memo had when read
    /// whole, 0 when it was not.
    void WriteMemo(std::int32_t& blockNumber, std::int32_t oldLength, TStream& source);

    void BeginChanges() override;
    bool RollBackChanges() noexcept override;

    std::uint8_t MemoLevel = 0;
    std::array<std::uint8_t, 24> MemoHeader{};

private:
    /// A memo that lies whole in the read-ahead window: true with its text, whole; false
    /// when the window cannot tell (the file is then read as ReadPrefixed and
    /// ReadTerminated do).  empty: no memo block there.
    bool ReadFromWindow(std::int64_t start, std::string& text, bool& whole, bool& empty);
    bool ReadPrefixed(std::int64_t start, std::int64_t fileSize, std::string& target);
    bool ReadTerminated(std::int64_t start, std::string& target);

    std::array<std::uint8_t, 24> m_headerBeforeChanges{};
};
