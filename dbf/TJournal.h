// SPDX-License-Identifier: MIT
// The rollback journal beside a table: the before-images of one change, forced to the disk before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// Bytes one change replaces in a file: before holds what the file had at offset, after
/// what the change puts there (as long as before; zeros where the change cuts the file).
struct TJournalRange {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
};

/// What one change does to one file: its length before and after, the shortest length it
/// has on the way (a cut, then writes past it), and the bytes it replaces below the length
/// it had before (the bytes a cut removes included).
struct TJournalPart {
    std::string name;  ///< the file's name without its folder
    std::int64_t sizeBefore = 0;
    std::int64_t sizeAfter = 0;
    std::int64_t lowestSize = 0;
    std::vector<TJournalRange> ranges;
};

/// The journal of a table: at most one change's parts (the table, then its memo file).
///
/// Journal file layout (little-endian):
///   OFFSET SIZE DESCRIPTION
///        0    8 magic "DBFJRNL1"
///        8    4 part count
///       12    . parts, each:
///                 4 name length n, n bytes of name,
///                 8 size before, 8 size after, 8 lowest size,
///                 4 range count, then per range: 8 offset, 8 length m,
///                   m bytes before, m bytes after
///      end-8  4 length of everything before this word
///      end-4  4 CRC-32 of everything before this word
/// A journal whose length word or checksum does not match was cut short while being
/// written (no write to the files followed it), and an empty one was committed: neither
/// is a crash's journal.
class TJournal {
public:
    /// The journal's path beside the table: the table's path with "-journal" after it.
    static std::string PathFor(const std::string& tableFileName);

    /// Creates (or opens) the journal at path and forces its name in the folder to the
    /// disk; returns its handle.  A table open for writing keeps it from its first change
    /// to Close, emptied between changes: a folder is forced once, not at every change.
    /// Throws EInOutError naming the journal with the system's error text.
    static int Create(const std::string& path);
    /// Writes the parts to the journal open as fd and forces them to the disk; throws as
    /// Create.
    static void Write(int fd, const std::string& path, const std::vector<TJournalPart>& parts);
    /// Create, Write and close in one.
    static void Write(const std::string& path, const std::vector<TJournalPart>& parts);
    /// Empties the journal open as fd: the commit point of a change.  An empty journal is
    /// no crash's journal.  Returns 0 or the system's error number.
    static int Clear(int fd, const std::string& path);

    enum class State { none, torn, whole };
    struct Contents {
        State state = State::none;
        std::vector<TJournalPart> parts;
    };
    /// Reads the journal at path: none when there is no file, torn when it is not whole.
    /// Throws EInOutError when a journal exists but cannot be read.
    static Contents Read(const std::string& path);

    /// Whether the file (open as fd) still is as the change left it, whatever the moment
    /// it stopped: its length lies between the part's lowest and largest lengths and
    /// every byte the change replaces holds its old or its new value.  A file that
    /// another program wrote since fails.
    static bool Matches(const TJournalPart& part, int fd);

    /// Puts the file (open for writing as fd) back as it was before the change and forces
    /// it to the disk, writing only the bytes that no longer hold their old value.  Returns
    /// 0, or the system's error number of the write that failed.
    static int PlayBack(const TJournalPart& part, int fd, const std::string& fileName);

    /// Removes the journal (the commit point of a change); false when it could not be removed.
    static bool Remove(const std::string& path);
    /// Moves a journal that is not to be played back out of the way, to path + ".stale"
    /// (numbered when that exists); returns the new path, empty when it could not be moved.
    static std::string KeepAside(const std::string& path);
};

/// The CRC-32 (IEEE, reflected) of count bytes, continuing from crc.
std::uint32_t Crc32(const void* data, std::size_t count, std::uint32_t crc = 0);
