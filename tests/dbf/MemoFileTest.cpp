// SPDX-License-Identifier: MIT
// The memo file: header and block size, reading both layouts, damaged memos, storing and appending.
#include "DbfErrors.h"
#include "TDbtFile.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using namespace testimage;

namespace {

// ReadMemo must leave the stream rewound to its start after filling it; this helper checks that on
// every read, so each test that goes through it checks it too.
std::string ReadMemoText(TDbtFile& memo, std::int32_t block)
{
    TMemoryStream text;
    memo.ReadMemo(block, text);
    EXPECT_EQ(text.Position(), 0);
    return text.AsString();
}

// Little-endian 32-bit read at byte at. The top byte is widened to uint32 before its shift, so bit
// 31 is not set through a signed int. Bytes FF FF 08 00 give 0x0008FFFF, the marker that opens a
// length-prefixed memo below.
std::uint32_t U32At(const Bytes& image, std::size_t at)
{
    return image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) | (static_cast<std::uint32_t>(image[at + 3]) << 24);
}

}  // namespace

// Level 0 memos: the text ends at the first 1A 1A pair or at a NUL, whichever comes first. A lone
// 1A, even as the last byte, stays in the text, and with no terminator the text runs to the end of
// the file.
TEST(MemoFile, ReadsTerminatedMemos)
{
    // Ten thousand bytes span more than two 4096-byte reads, so the search for the pair has to
    // continue across several reads.
    const std::string big(10000, 'm');
    std::string straddle(4095, 's');  // its 1A 1A pair spans the first two 4096-byte reads
    const struct {
        const char* what;
        std::string stored;
        std::string text;
    } cases[] = {
        {"plain", "ABC\x1A\x1A", "ABC"},
        {"single 1A is text", "A\x1A" "B\x1A\x1A", "A\x1A" "B"},
        {"NUL ends it", std::string("AB\0CD\x1A\x1A", 7), "AB"},
        {"1A then NUL", std::string("A\x1A\0", 3), "A\x1A"},
        {"high bytes unchanged", "\x81\xE9\xFF\x1A\x1A", "\x81\xE9\xFF"},
        {"10000 bytes", big + "\x1A\x1A", big},
        {"pair across reads", straddle + "\x1A\x1A", straddle},
        {"1A ending a read", straddle + "\x1A" "Z\x1A\x1A", straddle + "\x1A" "Z"},
        {"no terminator", "runs to the end", "runs to the end"},
        {"1A at the end", "to the end\x1A", "to the end\x1A"},
    };
    // One directory serves every case. Each case overwrites m.dbt and opens it at level 0, with
    // the memo stored at block 1.
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Memo m;
        m.blocks = {{1, ToBytes(c.stored)}};
        TDbtFile memo(dir.Write("m.dbt", m.Build()), fmReadOnlyShared, 0);
        EXPECT_EQ(ReadMemoText(memo, 1), c.text);
    }
}

// At levels above 0 a memo is FF FF 08 00 followed by a 32-bit length that counts those 8 prefix
// bytes, so a length of 13 yields 5 bytes of text. A length below 8, a wrong marker or a cut
// prefix yields nothing, and a length past the file's end yields what is there.
TEST(MemoFile, ReadsLengthPrefixedMemos)
{
    // Byte 3 goes from 00 to 01, so the marker reads FF FF 08 01.
    Bytes wrongMarker = PrefixedMemo("HELLO", 13);
    wrongMarker[3] = 0x01;
    const struct {
        const char* what;
        Bytes stored;
        std::string text;
    } cases[] = {
        {"length 13 is 5 bytes", PrefixedMemo("HELLO and more", 13), "HELLO"},
        {"FF FF 08 01 is no memo", wrongMarker, ""},
        {"length below 8", PrefixedMemo("HELLO", 5), ""},
        {"length past the end", PrefixedMemo("SHORT", 1000000), "SHORT"},
        {"huge length", PrefixedMemo("SHORT", 0xFFFFFFFF), "SHORT"},
        {"cut inside the prefix", Bytes{0xFF, 0xFF, 0x08}, ""},
        {"high bytes unchanged", PrefixedMemo("\x81\xE9\xFF", 11), "\x81\xE9\xFF"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Memo m;
        m.blocks = {{2, c.stored}};
        TDbtFile memo(dir.Write("m.dbt", m.Build()), fmReadOnlyShared, 1);
        EXPECT_EQ(ReadMemoText(memo, 2), c.text);
    }
}

// Runs at level 0 and level 2 so both layouts are covered. Block 0 is a no-op. A negative block,
// block 2 just past the single stored memo, and the largest int32 block each read as empty text.
TEST(MemoFile, BlockNumbersOutsideTheFileReadNothing)
{
    TempDir dir;
    Memo m;
    m.blocks = {{1, ToBytes("ABC\x1A\x1A")}};
    const std::string path = dir.Write("m.dbt", m.Build());
    for (const std::uint8_t level : {std::uint8_t{0}, std::uint8_t{2}}) {
        TDbtFile memo(path, fmReadOnlyShared, level);
        TMemoryStream untouched;
        untouched.WriteBuffer("keep", 4);
        memo.ReadMemo(0, untouched);  // block 0 does nothing at all, not even the position
        EXPECT_EQ(untouched.AsString(), "keep");
        EXPECT_EQ(untouched.Position(), 4);
        EXPECT_EQ(ReadMemoText(memo, -1), "");
        EXPECT_EQ(ReadMemoText(memo, 2), "");
        EXPECT_EQ(ReadMemoText(memo, 0x7FFFFFFF), "");
    }
}

// A walk reads the memos front to back through the read-ahead window: a memo that ends
// past the window, one whose 1A ends it, one longer than the window, and the damaged
// memos at the end of the file read as they do alone, in any order; a re-read sees what
// another program wrote.
TEST(MemoFile, AScanReadsMemosAcrossTheWindowAsAlone)
{
    const std::int64_t window = TPagedFile::ScanWindowBytes();
    const std::int32_t edge = static_cast<std::int32_t>(window / 512);  // a scan from block 1 holds up to this block
    // A thousand bytes more than the window, so no single window can hold this memo.
    const std::string longer(static_cast<std::size_t>(window) + 1000, 'L');
    const std::int32_t afterLonger = edge + 3 + static_cast<std::int32_t>(longer.size() / 512) + 1;
    struct Stored {
        std::int32_t block;
        Bytes level0, level1;
        std::string text;
        bool whole;
    };
    // Stores one text in both layouts: level 0 ends it with 1A 1A, and level 1 prefixes it with a
    // length of its size plus 8. Such memos are whole in either layout.
    const auto both = [](std::int32_t block, const std::string& text) {
        return Stored{block, ToBytes(text + "\x1A\x1A"), PrefixedMemo(text, static_cast<std::uint32_t>(text.size() + 8)),
                      text, true};
    };
    // The 'e' memo starts at byte (edge - 1) * 512, and its length puts its 1A at byte 512 +
    // window - 1. If the window were 4096 bytes, edge is 8, the memo starts at block 7 (byte 3584)
    // with 1023 'e' bytes, and its 1A is byte 4607.
    const std::vector<Stored> memos = {
        both(1, "first"),
        both(2, std::string(600, 'a')),
        // Its first 1A is the last byte of the window a scan from block 1 fills (a level 1
        // memo ends past it).
        both(edge - 1, std::string(static_cast<std::size_t>(512 + window - 1 - (edge - 1) * 512), 'e') + "\x1A" "E"),
        both(edge + 2, "past the window"),
        both(edge + 3, longer),
        both(afterLonger, "after the longer one"),
        {afterLonger + 1, ToBytes("no terminator"), PrefixedMemo("length past the end", 1000), "", false},
    };
    // Each level gets its own directory and file: level 0 stores the terminated form of the texts
    // and level 1 the prefixed form.
    for (const std::uint8_t level : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(level));
        TempDir dir;
        Memo m;
        for (const Stored& stored : memos)
            m.blocks.push_back({stored.block, level == 0 ? stored.level0 : stored.level1});
        const std::string path = dir.Write("m.dbt", m.Build());
        TDbtFile memo(path, fmReadOnlyShared, level);
        // The string starts as "stale" so the check proves ReadMemoText replaces it. Its return
        // value tells whether the memo ended properly rather than running to the file's end.
        const auto expectRead = [&](const Stored& stored) {
            std::string text = "stale";
            const bool whole = memo.ReadMemoText(stored.block, text);
            // A damaged memo reads as the stored bytes up to the file's end: the whole text at
            // level 0, or the text after the prefix at level 1.
            const std::string expected =
                stored.whole ? stored.text : (level == 0 ? std::string("no terminator") : std::string("length past the end"));
            EXPECT_EQ(text, expected) << stored.block;
            EXPECT_EQ(whole, stored.whole) << stored.block;
        };
        for (const Stored& stored : memos)
            expectRead(stored);
        // Reading again in reverse order checks that a read's result does not depend on which memo
        // was read just before it.
        for (auto it = memos.rbegin(); it != memos.rend(); ++it)
            expectRead(*it);

        // Another program rewrites the first memo: reading it again shows the new text.
        std::string again;
        // Block 1 is read before the rewrite, so the second read follows a read of the old text
        // through the same open file.
        ASSERT_TRUE(memo.ReadMemoText(1, again));
        const Bytes rewritten = level == 0 ? ToBytes("FIRST\x1A\x1A") : PrefixedMemo("FIRST", 13);
        {
            // A separate stream writes the new memo over block 1, at byte 512, while the memo file
            // stays open for shared reading.
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(512);
            file.write(reinterpret_cast<const char*>(rewritten.data()), static_cast<std::streamsize>(rewritten.size()));
        }
        ASSERT_TRUE(memo.ReadMemoText(1, again));
        EXPECT_EQ(again, "FIRST");
    }
}

// The block size is the 16-bit value at header bytes 20 and 21. Only 1024 and 128 are kept here.
// Zero, 64, 100 and 520 fall back to 512, and so does 1024 when the built header is just 10 or 0
// bytes long.
TEST(MemoFile, BlockSizeFromTheHeader)
{
    const struct {
        std::uint16_t stored;
        std::size_t headerBytes;
        int used;
    } cases[] = {{1024, 1024, 1024}, {128, 128, 128}, {0, 512, 512}, {64, 512, 512},
                 {100, 512, 512},   {520, 512, 512}, {1024, 10, 512}, {1024, 0, 512}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + "/" + std::to_string(c.headerBytes));
        Memo m;
        m.blockSize = c.stored;
        m.headerBytes = c.headerBytes;
        const Bytes image = m.Build();
        const std::string path = dir.Write("m.dbt", image);
        {
            TDbtFile memo(path, fmReadWriteDenyWrite, 0);
            // RecordSize carries the block size in use. The in-memory header already holds that
            // size, even though opening writes nothing to the file.
            EXPECT_EQ(memo.RecordSize, c.used);
            EXPECT_EQ(memo.HeaderSize, 0);
            EXPECT_EQ(memo.MemoHeader[20] | (memo.MemoHeader[21] << 8), c.used);
        }
        EXPECT_EQ(ReadFile(path), image);  // opening and closing write nothing

        // The next append writes the block size in use back to the header.
        {
            TDbtFile memo(path, fmReadWriteDenyWrite, 0);
            TMemoryStream text;
            text.WriteBuffer("x", 1);
            std::int32_t block = 0;
            // Block 0 with an old length of 0 asks for a new memo, and it lands at block 1, right
            // after the header block.
            memo.WriteMemo(block, 0, text);
            EXPECT_EQ(block, 1);
        }
        const Bytes after = ReadFile(path);
        EXPECT_EQ(after[20] | (after[21] << 8), c.used);
        // One byte plus its 1A 1A fills part of block 1, so the next free block is 2.
        EXPECT_EQ(U32At(after, 0), 2u);
        EXPECT_EQ(after.size(), static_cast<std::size_t>(c.used) + 3);  // not padded to whole blocks
    }
}

// A memo stays at its block when the new text, with its 2-byte terminator or 8-byte prefix, needs
// no more blocks than the old length did. At level 0, 510 + 2 = 512 fits one block but 511 + 2 =
// 513 needs two. At level 1, 600 + 8 takes two blocks, 1016 + 8 = 1024 still fits two, and 1017 +
// 8 = 1025 needs three.
TEST(MemoFile, StoresInPlaceOrAppends)
{
    const struct {
        const char* what;
        std::uint8_t level;
        std::size_t oldLength;
        std::size_t newLength;
        bool inPlace;
    } cases[] = {
        {"terminated 510 over 1", 0, 1, 510, true},        // N = 1, O = 1
        {"terminated 511 over 1", 0, 1, 511, false},       // N = 2 > O = 1
        {"prefixed 1016 over 600", 1, 600, 1016, true},    // N = 2, O = 2
        {"prefixed 1017 over 600", 2, 600, 1017, false},   // N = 3 > O = 2
        {"shorter text", 1, 2000, 3, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Memo m;
        // Next free block 10 is one past the last block in use. An append lands at block 10, while
        // a memo rewritten in place stays at block 3.
        m.nextFree = 10;
        m.blocks = {{9, Bytes(511, 'z')}};  // the file ends inside block 9
        const std::string path = dir.Write("m.dbt", m.Build());
        const std::string text(c.newLength, 'n');
        std::int32_t block = 3;
        {
            TDbtFile memo(path, fmReadWriteDenyWrite, c.level);
            TMemoryStream source;
            source.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
            memo.WriteMemo(block, static_cast<std::int32_t>(c.oldLength), source);
            EXPECT_EQ(block, c.inPlace ? 3 : 10);
            EXPECT_EQ(ReadMemoText(memo, block), text);
        }
        const Bytes after = ReadFile(path);
        const std::size_t start = static_cast<std::size_t>(block) * 512;
        const std::size_t body = c.level == 0 ? text.size() + 2 : text.size() + 8;
        if (c.level != 0) {
            EXPECT_EQ(U32At(after, start), 0x0008FFFFu);
            EXPECT_EQ(U32At(after, start + 4), text.size() + 8);
        } else {
            EXPECT_EQ(after[start + text.size()], 0x1A);
            EXPECT_EQ(after[start + text.size() + 1], 0x1A);
        }
        // Blocks the appended memo takes, rounded up: 511 + 2 = 513 bytes take two, so the next
        // free block becomes 12. An in-place write leaves it at 10.
        const std::size_t blocks = (body + 511) / 512;
        EXPECT_EQ(U32At(after, 0), c.inPlace ? 10u : 10u + blocks);
        if (!c.inPlace) {
            // An appended memo ends the file, with no padding out to a whole block.
            EXPECT_EQ(after.size(), start + body);
        }
    }
}

// The header's next free block is corrected before an append. Zero or a negative value becomes 1.
// A value below the last memo, past the file's end, or far out of range becomes the block after
// the last memo found, which is 6 when block 5 holds one.
TEST(MemoFile, AppendsNeverLandOnTheHeaderOrAnExistingMemo)
{
    const struct {
        const char* what;
        std::int32_t nextFree;
        std::int32_t lastUsedBlock;  // a memo already there, 0 for none
        std::int32_t expected;
    } cases[] = {
        {"header of zeros", 0, 0, 1},
        {"negative next free block", -7, 0, 1},
        {"stale next free block", 2, 5, 6},  // block 5 holds a memo the header forgot
        // A next free block past the end is not trusted: the memo file would grow to its
        // number (a terabyte for 0x01000000 with blocks of 64 KiB).
        {"next free block past the end", 20, 5, 6},
        {"damaged next free block", 0x01000000, 5, 6},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Memo m;
        m.nextFree = c.nextFree;
        if (c.lastUsedBlock > 0)
            m.blocks = {{c.lastUsedBlock, ToBytes("OLD\x1A\x1A")}};
        TDbtFile memo(dir.Write("m.dbt", m.Build()), fmReadWriteDenyWrite, 0);
        TMemoryStream first;
        first.WriteBuffer(std::string(700, 'a').data(), 700);
        TMemoryStream second;
        second.WriteBuffer("b", 1);
        std::int32_t a = 0;
        std::int32_t b = 0;
        memo.WriteMemo(a, 0, first);
        memo.WriteMemo(b, 0, second);
        EXPECT_EQ(a, c.expected);
        EXPECT_EQ(b, a + 2);  // 702 bytes take two blocks
        EXPECT_EQ(ReadMemoText(memo, a), std::string(700, 'a'));
        EXPECT_EQ(ReadMemoText(memo, b), "b");
        EXPECT_EQ(memo.Stream->Size(), (b * 512) + 3);  // the last memo and its terminator end the file
        // The low three bytes of the in-memory header hold the next free block, one past the
        // second memo.
        EXPECT_EQ(memo.MemoHeader[0] | (memo.MemoHeader[1] << 8) | (memo.MemoHeader[2] << 16), b + 1);
        if (c.lastUsedBlock > 0) {
            EXPECT_EQ(ReadMemoText(memo, c.lastUsedBlock), "OLD");
        }
    }
}

// Empty text sets the block number to 0 and writes nothing, so the old memo's bytes stay in the
// file.
TEST(MemoFile, EmptyTextClearsTheFieldAndLeavesTheFile)
{
    TempDir dir;
    Memo m;
    m.blocks = {{1, ToBytes("OLD\x1A\x1A")}};
    const Bytes image = m.Build();
    const std::string path = dir.Write("m.dbt", image);
    {
        TDbtFile memo(path, fmReadWriteDenyWrite, 0);
        TMemoryStream empty;
        std::int32_t block = 1;
        memo.WriteMemo(block, 3, empty);
        EXPECT_EQ(block, 0);
    }
    EXPECT_EQ(ReadFile(path), image);
}

// A read-only handle refuses a write with EInOutError and leaves the file unchanged. A second
// writable open while one is held fails with EFOpenError, and opening a missing file fails the
// same way even read-only.
TEST(MemoFile, ReadOnlyOrLockedFilesAreNotWritten)
{
    TempDir dir;
    Memo m;
    m.blocks = {{1, ToBytes("OLD\x1A\x1A")}};
    const Bytes image = m.Build();
    const std::string path = dir.Write("LOG.DBT", image);
    {
        TDbtFile reader(path, fmReadOnlyShared, 0);
        TMemoryStream text;
        text.WriteBuffer("new text", 8);
        std::int32_t block = 1;
        EXPECT_THROW(reader.WriteMemo(block, 3, text), EInOutError);
    }
    EXPECT_EQ(ReadFile(path), image);

    // This writer stays open through the try block, so the second writable open finds the file
    // already held.
    TDbtFile writer(path, fmReadWriteDenyWrite, 0);
    try {
        TDbtFile second(path, fmReadWriteDenyWrite, 0);
        FAIL() << "two writable opens of one memo file";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + path + "\": it is open for writing in another program");
        // ErrorCode carries the system's would-block code from the refused open.
        EXPECT_EQ(error.ErrorCode, EWOULDBLOCK);
    }
    EXPECT_THROW(TDbtFile(dir.Path("NONE.DBT"), fmReadOnlyShared, 0), EFOpenError);
}
