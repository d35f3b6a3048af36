// SPDX-License-Identifier: MIT
// The rollback journal: what a group of writes puts in it, torn journals, matching files, playback.
#include "InOutError.h"
#include "SysUtils.h"
#include "TJournal.h"
#include "TPagedFile.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using testimage::Bytes;
using testimage::ReadFile;

namespace {

Bytes Counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

/// A group over a 1000-byte file: a write in place, a cut, writes past the cut and past
/// the old end.  Returns the journal part and leaves the file unchanged.
TJournalPart Group(TPagedFile& file)
{
    file.BeginChanges();
    file.Stream->SetPosition(10);
    file.Stream->WriteBuffer("abcd", 4);
    file.Stream->SetSize(600);
    file.Stream->SetPosition(590);
    file.Stream->WriteBuffer("0123456789ABCDEF", 16);
    file.Stream->SetPosition(1100);
    file.Stream->WriteBuffer("end", 3);
    return file.PendingChange();
}

}  // namespace

// Reads inside a group see its writes, its cut and the zeros between; the file itself
// changes only when the writes are applied, and playing the part back undoes them all,
// the cut bytes included.
TEST(Journal, AGroupsPartUndoesItsWritesAndItsCut)
{
    testimage::TempDir dir;
    const Bytes original = Counting(1000);
    const std::string path = dir.Write("t.bin", original);
    TPagedFile file(path, fmReadWriteDenyWrite);
    const TJournalPart part = Group(file);
    EXPECT_EQ(part.name, "t.bin");
    EXPECT_EQ(part.sizeBefore, 1000);
    EXPECT_EQ(part.sizeAfter, 1103);
    EXPECT_EQ(part.lowestSize, 600);

    Bytes seen(1103);
    file.Stream->SetPosition(0);
    EXPECT_EQ(file.Stream->Read(seen.data(), 2000), 1103);
    Bytes expected(original.begin(), original.begin() + 600);
    std::copy_n("abcd", 4, expected.begin() + 10);
    expected.resize(1103, 0);
    std::copy_n("0123456789ABCDEF", 16, expected.begin() + 590);
    std::copy_n("end", 3, expected.begin() + 1100);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(ReadFile(path), original);

    EXPECT_EQ(file.ApplyChanges(), 0);
    file.EndChanges();
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_TRUE(TJournal::Matches(part, file.Stream->Handle()));
    EXPECT_EQ(TJournal::PlayBack(part, file.Stream->Handle(), path), 0);
    EXPECT_EQ(ReadFile(path), original);
}

// The journal reads back as written; cut anywhere short, or with any byte changed, it is
// torn (no write to the files followed it) and yields nothing.
TEST(Journal, ATornJournalIsKnownAsSuch)
{
    testimage::TempDir dir;
    const std::string path = dir.Write("t.bin", Counting(1000));
    TPagedFile file(path, fmReadWriteDenyWrite);
    const TJournalPart part = Group(file);
    const std::string journal = TJournal::PathFor(path);
    EXPECT_EQ(journal, path + "-journal");
    TJournal::Write(journal, {part, part});

    const TJournal::Contents whole = TJournal::Read(journal);
    ASSERT_EQ(whole.state, TJournal::State::whole);
    ASSERT_EQ(whole.parts.size(), 2u);
    EXPECT_EQ(whole.parts[1].lowestSize, 600);
    ASSERT_EQ(whole.parts[1].ranges.size(), part.ranges.size());
    for (std::size_t i = 0; i < part.ranges.size(); ++i) {
        EXPECT_EQ(whole.parts[1].ranges[i].offset, part.ranges[i].offset);
        EXPECT_EQ(whole.parts[1].ranges[i].before, part.ranges[i].before);
        EXPECT_EQ(whole.parts[1].ranges[i].after, part.ranges[i].after);
    }

    const Bytes bytes = ReadFile(journal);
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
        dir.Write("t.bin-journal", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        const TJournal::Contents torn = TJournal::Read(journal);
        EXPECT_EQ(torn.state, TJournal::State::torn) << cut;
        EXPECT_TRUE(torn.parts.empty());
    }
    Bytes flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x20;
    dir.Write("t.bin-journal", flipped);
    EXPECT_EQ(TJournal::Read(journal).state, TJournal::State::torn);
    ASSERT_TRUE(TJournal::Remove(journal));
    EXPECT_EQ(TJournal::Read(journal).state, TJournal::State::none);
}

// The files match the journal in the old state, the new one and any mix of the two; a
// byte that is neither, or a length outside the change's, is another program's work.
TEST(Journal, MatchingFilesHoldOldOrNewBytes)
{
    testimage::TempDir dir;
    const Bytes original = Counting(1000);
    const std::string path = dir.Write("t.bin", original);
    TJournalPart part;
    {
        TPagedFile file(path, fmReadWriteDenyWrite);
        part = Group(file);
        file.RollBackChanges();
    }
    Bytes mixed = original;
    std::copy_n("ab", 2, mixed.begin() + 10);  // half of "abcd" arrived
    const struct {
        const char* what;
        Bytes bytes;
        bool matches;
    } cases[] = {
        {"old", original, true},
        {"half a write", mixed, true},
        {"cut", Bytes(mixed.begin(), mixed.begin() + 600), true},
        {"cut and extended with zeros", [&] { Bytes b(mixed.begin(), mixed.begin() + 600); b.resize(1103, 0); return b; }(), true},
        {"a byte neither old nor new", [&] { Bytes b = original; b[12] = '!'; return b; }(), false},
        {"longer than the change makes it", [&] { Bytes b = original; b.resize(1200, 1); return b; }(), false},
        {"shorter than the cut", Bytes(original.begin(), original.begin() + 500), false},
    };
    for (const auto& c : cases) {
        dir.Write("t.bin", c.bytes);
        const int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_EQ(TJournal::Matches(part, fd), c.matches) << c.what;
        ::close(fd);
    }
}

// A write the system refuses leaves the file as it was and keeps its named text.
TEST(Journal, ARefusedWriteLeavesTheFile)
{
    testimage::TempDir dir;
    const std::string path = dir.Write("t.bin", Counting(100));
    TPagedFile file(path, fmReadOnlyShared);
    file.RecordSize = 10;
    try {
        file.WriteRecord(0, "0123456789");
        FAIL() << "a read-only handle took a write";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    EXPECT_EQ(ReadFile(path), Counting(100));
}
