// SPDX-License-Identifier: MIT
// The dBase memo file: its header, reading memos in both layouts, storing and appending memos.
//
// Memo file layout (little-endian; block n starts at n * block size; block 0 is the header):
//   OFFSET SIZE DESCRIPTION
//        0    4 next free block: where the next appended memo starts
//        4   16 not interpreted, written back as read
//       20    2 block size, used when non-zero and a multiple of 128, else 512
//       22    2 not interpreted, written back as read
// Level 0 memo:     the text, then 1A 1A (a NUL also ends it on reading).
// Level 1, 2 memo:  FF FF 08 00, the 32-bit text length + 8, the text.
#include "TDbtFile.h"

#include "DbfErrors.h"
#include "DbfLayout.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace dbf::layout;

TDbtFile::TDbtFile(const std::string& fileName, std::uint16_t mode, std::uint8_t dbfLevel, const OpenedHook& opened)
    : TPagedFile(fileName, mode, opened)
{
    if (!Stream)
        throw EFOpenError(m_openError, m_openErrorCode);
    MemoLevel = dbfLevel;
    // A memo file shorter than its header keeps zeros for the bytes it lacks.
    Stream->SetPosition(0);
    Stream->Read(MemoHeader.data(), kMemoHeaderSize);
    HeaderSize = 0;
    RecordSize = GetU16(&MemoHeader[kBlockSizeOffset]);
    if (RecordSize == 0 || RecordSize % kBlockSizeGranule != 0) {
        RecordSize = kDefaultBlockSize;
        PutU16(&MemoHeader[kBlockSizeOffset], static_cast<std::uint16_t>(kDefaultBlockSize));
    }
}

bool TDbtFile::ReadMemo(std::int32_t blockNumber, TStream& target)
{
    if (blockNumber == 0)
        return true;
    std::string text;
    const bool whole = ReadMemoText(blockNumber, text);
    if (!text.empty())
        target.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    target.SetPosition(0);
    return whole;
}

bool TDbtFile::ReadMemoText(std::int32_t blockNumber, std::string& text)
{
    text.clear();
    if (blockNumber == 0)
        return true;
    // A negative block number or one at or past the end of the file holds no memo:
    // it reads as empty text.
    if (blockNumber < 0)
        return false;
    const std::int64_t start = static_cast<std::int64_t>(blockNumber) * RecordSize;
    bool whole = false, empty = false;
    if (ReadFromWindow(start, text, whole, empty))
        return whole;
    text.clear();
    if (empty)
        return false;
    const std::int64_t fileSize = Stream->Size();
    if (start < fileSize) {
        if (MemoLevel == 0)
            whole = ReadTerminated(start, text);
        else
            whole = ReadPrefixed(start, fileSize, text);
    }
    return whole;
}

namespace {

/// The length of a terminated memo's text in bytes: up to a NUL or the pair 1A 1A.
/// npos when bytes hold neither (a 1A that ends them may be the first of a pair).
std::size_t terminatedLength(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* const begin = bytes.data();
    const std::uint8_t* const end = begin + bytes.size();
    // Most memo bytes are text: look for the two stop bytes only.
    const std::uint8_t* nulFrom = begin;
    for (const std::uint8_t* at = begin;;) {
        const auto* sub = static_cast<const std::uint8_t*>(std::memchr(at, kMemoTerminator, static_cast<std::size_t>(end - at)));
        const std::uint8_t* const stop = sub ? sub : end;
        if (const auto* nul = static_cast<const std::uint8_t*>(std::memchr(nulFrom, 0, static_cast<std::size_t>(stop - nulFrom))))
            return static_cast<std::size_t>(nul - begin);
        nulFrom = stop;
        if (!sub || sub + 1 == end)
            return std::string::npos;
        if (sub[1] == kMemoTerminator)
            return static_cast<std::size_t>(sub - begin);
        at = sub + 1;
    }
}

}  // namespace

bool TDbtFile::ReadFromWindow(std::int64_t start, std::string& text, bool& whole, bool& empty)
{
    const std::int64_t most = ScanWindowBytes();
    std::span<const std::uint8_t> bytes = ScanAt(start, MemoLevel == 0 ? RecordSize : kMemoPrefixSize);
    if (bytes.empty()) {
        empty = true;  // at or past the end of the file
        return false;
    }
    if (MemoLevel == 0) {
        std::size_t length = terminatedLength(bytes);
        if (length == std::string::npos && bytes.size() < static_cast<std::size_t>(most)) {
            bytes = ScanAt(start, most);  // the window ended inside the memo: refilled at its start
            length = terminatedLength(bytes);
        }
        if (length == std::string::npos)
            return false;  // longer than the window, or no terminator before the end of the file
        text.assign(reinterpret_cast<const char*>(bytes.data()), length);
        whole = true;
        return true;
    }
    if (bytes.size() < kMemoPrefixSize)
        return false;
    if (std::memcmp(bytes.data(), kMemoMarker, sizeof kMemoMarker) != 0 ||
        GetU32(&bytes[kMemoLengthOffset]) < kMemoPrefixSize) {
        whole = false;  // no memo prefix, or a length word that leaves no text
        return true;
    }
    const std::int64_t stored = GetU32(&bytes[kMemoLengthOffset]);
    if (stored > most)
        return false;
    if (static_cast<std::int64_t>(bytes.size()) < stored)
        bytes = ScanAt(start, stored);
    if (static_cast<std::int64_t>(bytes.size()) < stored)
        return false;  // the file ends before the text does
    text.assign(reinterpret_cast<const char*>(bytes.data()) + kMemoPrefixSize,
                static_cast<std::size_t>(stored) - kMemoPrefixSize);
    whole = true;
    return true;
}

bool TDbtFile::ReadPrefixed(std::int64_t start, std::int64_t fileSize, std::string& target)
{
    std::uint8_t prefix[kMemoPrefixSize];
    Stream->SetPosition(start);
    if (Stream->Read(prefix, kMemoPrefixSize) != static_cast<std::int64_t>(kMemoPrefixSize))
        return false;  // the block is cut off by the end of the file
    if (std::memcmp(prefix, kMemoMarker, sizeof kMemoMarker) != 0)
        return false;
    const std::uint32_t stored = GetU32(&prefix[kMemoLengthOffset]);
    if (stored < kMemoPrefixSize)
        return false;  // a length word below 8 leaves no text
    // The length word is untrusted: never copy more than the file holds after it.
    const std::int64_t claimed = static_cast<std::int64_t>(stored) - static_cast<std::int64_t>(kMemoPrefixSize);
    const std::int64_t held = fileSize - start - static_cast<std::int64_t>(kMemoPrefixSize);
    bool whole = claimed <= held;
    std::int64_t left = std::min(claimed, held);
    std::uint8_t chunk[kMemoReadChunk];
    while (left > 0) {
        const std::int64_t want = std::min<std::int64_t>(left, kMemoReadChunk);
        const std::int64_t got = Stream->Read(chunk, want);
        if (got > 0)
            target.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        if (got < want) {
            whole = false;
            break;  // the file shrank under us; deliver only what it held
        }
        left -= got;
    }
    return whole;
}

bool TDbtFile::ReadTerminated(std::int64_t start, std::string& target)
{
    const auto put = [&target](const void* bytes, std::int64_t count) {
        target.append(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    };
    Stream->SetPosition(start);
    std::uint8_t chunk[kMemoReadChunk];
    // A 1A at the end of one chunk may be the first half of a terminator that ends in
    // the next; it is held back until the next byte is known.
    bool heldBack = false;
    for (;;) {
        const std::int64_t got = Stream->Read(chunk, kMemoReadChunk);
        if (got <= 0)
            break;
        if (heldBack) {
            heldBack = false;
            if (chunk[0] == kMemoTerminator)
                return true;
            put(&kMemoTerminator, 1);
        }
        std::int64_t i = 0;
        for (; i < got; ++i) {
            if (chunk[i] == 0)
                break;
            if (chunk[i] == kMemoTerminator) {
                if (i + 1 == got) {
                    heldBack = true;
                    break;
                }
                if (chunk[i + 1] == kMemoTerminator)
                    break;
            }
        }
        put(chunk, i);
        if (i < got && !heldBack)
            return true;  // found a NUL or the 1A 1A pair
    }
    // The file ended without a terminator: the text is what the file held, a trailing
    // single 1A included.  Where this memo really ended is unknown.
    if (heldBack)
        put(&kMemoTerminator, 1);
    return false;
}

std::int64_t TDbtFile::MemoBlocks(std::int32_t blockNumber)
{
    if (blockNumber <= 0)
        return 0;
    const std::int64_t blockSize = RecordSize;
    const std::int64_t fileSize = Stream->Size();
    const std::int64_t start = static_cast<std::int64_t>(blockNumber) * blockSize;
    if (start >= fileSize)
        return 1;
    const std::int64_t toEnd = fileSize - start;
    std::int64_t bytes = 0;
    if (MemoLevel != 0) {
        // A reader looks at the prefix, and at the text only behind a valid one.
        std::uint8_t prefix[kMemoPrefixSize] = {};
        Stream->SetPosition(start);
        Stream->Read(prefix, kMemoPrefixSize);
        const std::uint32_t stored = GetU32(&prefix[kMemoLengthOffset]);
        bytes = static_cast<std::int64_t>(kMemoPrefixSize);
        if (std::memcmp(prefix, kMemoMarker, sizeof kMemoMarker) == 0 && stored > kMemoPrefixSize)
            bytes = stored;
    } else {
        std::string text;
        bytes = ReadMemoText(blockNumber, text) ? static_cast<std::int64_t>(text.size() + kMemoTerminatorSize) : toEnd;
    }
    bytes = std::min(bytes, toEnd);
    return std::max<std::int64_t>(1, (bytes + blockSize - 1) / blockSize);
}

MemoPlace TDbtFile::PlaceMemo(std::int32_t blockNumber, std::int32_t credit, std::int64_t size,
                              const MemoBlocksInUse& inUse)
{
    const bool prefixed = MemoLevel != 0;
    const std::int64_t head = prefixed ? static_cast<std::int64_t>(kMemoPrefixSize) : 0;
    const std::int64_t tail = prefixed ? 0 : static_cast<std::int64_t>(kMemoTerminatorSize);
    if (prefixed && size > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()) - head)
        throw EBinaryDataSetError("Memo of " + std::to_string(size) + " bytes is too long for \"" + m_fileName +
                                  "\"");
    const std::int64_t blockSize = RecordSize;
    MemoPlace place;
    place.blocks = (size + head + tail + blockSize - 1) / blockSize;
    const std::int64_t credited = credit > 0 ? (credit + blockSize - 1) / blockSize : 0;

    // Rewriting in place needs a real memo block (block 0 is the header) read whole, and
    // blocks that no other memo starts in: a damaged memo must not take a neighbour with it.
    if (blockNumber > 0 && place.blocks <= credited && (!inUse || inUse(blockNumber, place.blocks) < 0)) {
        place.block = blockNumber;
        return place;
    }
    // Appends go past the end of the file, whatever the header's next free block says: a
    // damaged one must not grow the file to its number, nor put the memo over the header
    // or an existing memo.  Blocks past the end that records still refer to are skipped.
    place.append = true;
    place.block = std::max<std::int64_t>(1, (Stream->Size() + blockSize - 1) / blockSize);
    while (inUse && place.block + place.blocks <= std::numeric_limits<std::int32_t>::max()) {
        const std::int64_t past = inUse(place.block, place.blocks);
        if (past < 0)
            break;
        place.block = std::max(past, place.block + 1);
    }
    if (place.block + place.blocks > std::numeric_limits<std::int32_t>::max())
        throw EBinaryDataSetError("Memo file \"" + m_fileName + "\" is full: a memo of " +
                                  std::to_string(place.blocks) + " blocks cannot start at block " +
                                  std::to_string(place.block));
    return place;
}

void TDbtFile::WriteMemoAt(const MemoPlace& place, TStream& source)
{
    const bool prefixed = MemoLevel != 0;
    const std::int64_t size = source.Size();
    WithinChanges([&] {
        InvalidateWindow();
        std::int64_t offset = place.block * RecordSize;
        source.SetPosition(0);
        if (prefixed) {
            std::uint8_t prefix[kMemoPrefixSize];
            std::memcpy(prefix, kMemoMarker, sizeof kMemoMarker);
            PutU32(&prefix[kMemoLengthOffset], static_cast<std::uint32_t>(size + static_cast<std::int64_t>(kMemoPrefixSize)));
            WriteAt(offset, prefix, kMemoPrefixSize);
            offset += static_cast<std::int64_t>(kMemoPrefixSize);
        }
        std::uint8_t piece[kMemoWritePiece];
        for (std::int64_t left = size; left > 0;) {
            const std::int64_t n = std::min<std::int64_t>(left, kMemoWritePiece);
            source.ReadBuffer(piece, n);
            WriteAt(offset, piece, n);
            offset += n;
            left -= n;
        }
        if (!prefixed) {
            const std::uint8_t terminator[kMemoTerminatorSize] = {kMemoTerminator, kMemoTerminator};
            WriteAt(offset, terminator, kMemoTerminatorSize);
        }
        if (place.append) {
            PutI32(&MemoHeader[kNextFreeBlockOffset], static_cast<std::int32_t>(place.block + place.blocks));
            WriteAt(0, MemoHeader.data(), kMemoHeaderSize);
        }
    });
}

void TDbtFile::WriteMemo(std::int32_t& blockNumber, std::int32_t oldLength, TStream& source)
{
    if (source.Size() == 0) {
        blockNumber = 0;
        return;
    }
    const MemoPlace place = PlaceMemo(blockNumber, oldLength, source.Size());
    WriteMemoAt(place, source);
    blockNumber = static_cast<std::int32_t>(place.block);
}

void TDbtFile::BeginChanges()
{
    TPagedFile::BeginChanges();
    m_headerBeforeChanges = MemoHeader;
}

bool TDbtFile::RollBackChanges() noexcept
{
    if (InChanges())
        MemoHeader = m_headerBeforeChanges;
    return TPagedFile::RollBackChanges();
}
