// SPDX-License-Identifier: MIT
// The rollback journal: writing it with its checksum, reading it back, checking it against the files, playing it back.
// The layout is tabled in TJournal.h.
#include "TJournal.h"

#include "InOutError.h"
#include "TPagedFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[8] = {'D', 'B', 'F', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kTrailerSize = 8;
// A journal claims no more than this per range or name: a damaged one must not make
// the reader allocate what the file does not hold.
constexpr std::uint64_t kMaxNameLength = 4096;

std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// Reads little-endian words from the journal's bytes; any read past the end fails it.
struct Reader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    std::size_t end = 0;
    bool ok = true;

    std::uint64_t get(int count)
    {
        if (!ok || end - at < static_cast<std::size_t>(count)) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<std::uint64_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
        at += static_cast<std::size_t>(count);
        return value;
    }
    bool take(std::vector<std::uint8_t>& out, std::uint64_t count)
    {
        if (!ok || end - at < count) {
            ok = false;
            return false;
        }
        out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += static_cast<std::size_t>(count);
        return true;
    }
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int writeAll(int fd, const std::string& path, std::int64_t offset, const std::uint8_t* data, std::int64_t count)
{
    NotifyFileEvent({FileEvent::Write, path, fd, offset, data, count});
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, data + done, static_cast<std::size_t>(count - done),
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

/// Reads count bytes at offset into out; false when the file does not hold them all.
bool readAll(int fd, std::int64_t offset, std::vector<std::uint8_t>& out, std::int64_t count)
{
    out.resize(static_cast<std::size_t>(count));
    std::int64_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, out.data() + got, static_cast<std::size_t>(count - got),
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

int syncFile(int fd, const std::string& path)
{
    NotifyFileEvent({FileEvent::Sync, path, fd, 0, nullptr, 0});
    return ::fdatasync(fd) != 0 && errno != EINVAL ? errno : 0;  // EINVAL: a folder on some file systems
}

}  // namespace

std::uint32_t Crc32(const void* data, std::size_t count, std::uint32_t crc)
{
    static const std::array<std::uint32_t, 256> table = makeCrcTable();
    const auto* p = static_cast<const std::uint8_t*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i)
        crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

std::string TJournal::PathFor(const std::string& tableFileName)
{
    return tableFileName + "-journal";
}

int TJournal::Create(const std::string& path)
{
    NotifyFileEvent({FileEvent::Create, path, -1, 0, nullptr, 0});
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        raiseFileError(errno, path, true);
    // The journal's name in its folder must survive a power loss too.
    const std::string folder = folderOf(path);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = dir < 0 ? errno : 0;
    if (dir >= 0) {
        NotifyFileEvent({FileEvent::Sync, folder, dir, 0, nullptr, 0});
        if (::fsync(dir) != 0 && errno != EINVAL)
            error = errno;
    }
    if (dir >= 0)
        ::close(dir);
    if (error != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        raiseFileError(error, path);
    }
    return fd;
}

void TJournal::Write(int fd, const std::string& path, const std::vector<TJournalPart>& parts)
{
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    put(out, parts.size(), 4);
    for (const TJournalPart& part : parts) {
        put(out, part.name.size(), 4);
        out.insert(out.end(), part.name.begin(), part.name.end());
        put(out, static_cast<std::uint64_t>(part.sizeBefore), 8);
        put(out, static_cast<std::uint64_t>(part.sizeAfter), 8);
        put(out, static_cast<std::uint64_t>(part.lowestSize), 8);
        put(out, part.ranges.size(), 4);
        for (const TJournalRange& range : part.ranges) {
            put(out, static_cast<std::uint64_t>(range.offset), 8);
            put(out, range.before.size(), 8);
            out.insert(out.end(), range.before.begin(), range.before.end());
            std::vector<std::uint8_t> after = range.after;
            after.resize(range.before.size(), 0);
            out.insert(out.end(), after.begin(), after.end());
        }
    }
    put(out, out.size(), 4);
    put(out, Crc32(out.data(), out.size()), 4);

    int error = writeAll(fd, path, 0, out.data(), static_cast<std::int64_t>(out.size()));
    if (error == 0) {
        // What an earlier, longer change left past the end goes: the length word says where it ends anyway.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > static_cast<off_t>(out.size())) {
            NotifyFileEvent({FileEvent::Cut, path, fd, static_cast<std::int64_t>(out.size()), nullptr, 0});
            if (::ftruncate(fd, static_cast<off_t>(out.size())) != 0)
                error = errno;
        }
    }
    if (error == 0)
        error = syncFile(fd, path);
    if (error != 0) {
        Clear(fd, path);
        raiseFileError(error, path);
    }
}

void TJournal::Write(const std::string& path, const std::vector<TJournalPart>& parts)
{
    const int fd = Create(path);
    try {
        Write(fd, path, parts);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

int TJournal::Clear(int fd, const std::string& path)
{
    NotifyFileEvent({FileEvent::Cut, path, fd, 0, nullptr, 0});
    return ::ftruncate(fd, 0) != 0 ? errno : 0;
}

TJournal::Contents TJournal::Read(const std::string& path)
{
    Contents contents;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return contents;
        raiseFileError(errno, path);
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            raiseFileError(error, path);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);

    contents.state = State::torn;
    if (bytes.size() < sizeof kMagic + 4 + kTrailerSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return contents;
    Reader trailer{bytes, bytes.size() - kTrailerSize, bytes.size()};
    const std::uint64_t length = trailer.get(4);
    const std::uint32_t crc = static_cast<std::uint32_t>(trailer.get(4));
    if (length != bytes.size() - kTrailerSize || Crc32(bytes.data(), bytes.size() - 4) != crc)
        return contents;

    Reader in{bytes, sizeof kMagic, bytes.size() - kTrailerSize};
    const std::uint64_t partCount = in.get(4);
    for (std::uint64_t p = 0; p < partCount && in.ok; ++p) {
        TJournalPart part;
        const std::uint64_t nameLength = in.get(4);
        std::vector<std::uint8_t> name;
        if (nameLength > kMaxNameLength || !in.take(name, nameLength))
            break;
        part.name.assign(name.begin(), name.end());
        part.sizeBefore = static_cast<std::int64_t>(in.get(8));
        part.sizeAfter = static_cast<std::int64_t>(in.get(8));
        part.lowestSize = static_cast<std::int64_t>(in.get(8));
        const std::uint64_t rangeCount = in.get(4);
        for (std::uint64_t r = 0; r < rangeCount && in.ok; ++r) {
            TJournalRange range;
            range.offset = static_cast<std::int64_t>(in.get(8));
            const std::uint64_t count = in.get(8);
            in.take(range.before, count);
            in.take(range.after, count);
            part.ranges.push_back(std::move(range));
        }
        contents.parts.push_back(std::move(part));
    }
    if (in.ok && in.at == in.end)
        contents.state = State::whole;
    else
        contents.parts.clear();
    return contents;
}

bool TJournal::Matches(const TJournalPart& part, int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    const std::int64_t size = info.st_size;
    // On its way the file is cut to the lowest length, written, and extended to its new
    // length: it is never shorter or longer than that.
    if (size < std::min(part.lowestSize, part.sizeBefore) || size > std::max(part.sizeBefore, part.sizeAfter))
        return false;
    std::vector<std::uint8_t> now;
    for (const TJournalRange& range : part.ranges) {
        const auto count = static_cast<std::int64_t>(range.before.size());
        const std::int64_t present = std::clamp<std::int64_t>(size - range.offset, 0, count);
        if (!readAll(fd, range.offset, now, present))
            return false;
        for (std::int64_t i = 0; i < present; ++i) {
            const auto at = static_cast<std::size_t>(i);
            // A byte past the lowest length may read as zero: the file was cut and then
            // extended over it, and the writes there had not reached the disk.
            if (now[at] != range.before[at] && now[at] != range.after[at] &&
                !(range.offset + i >= part.lowestSize && now[at] == 0))
                return false;
        }
    }
    return true;
}

int TJournal::PlayBack(const TJournalPart& part, int fd, const std::string& fileName)
{
    // The length first: a file that was cut gets its length back, and the cut bytes are
    // among the ranges written next.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if (info.st_size != part.sizeBefore) {
        NotifyFileEvent({FileEvent::Cut, fileName, fd, part.sizeBefore, nullptr, 0});
        if (::ftruncate(fd, static_cast<off_t>(part.sizeBefore)) != 0)
            return errno;
    }
    std::vector<std::uint8_t> now;
    for (const TJournalRange& range : part.ranges) {
        const auto count = std::min<std::int64_t>(static_cast<std::int64_t>(range.before.size()),
                                                  part.sizeBefore - range.offset);
        if (count <= 0)
            continue;
        // Only the bytes that differ from their old value are written back: a failed write
        // may have stopped short of the rest, and what stopped it (a file-size limit below
        // the file's end) would stop their rewrite as well.
        std::int64_t low = 0;
        std::int64_t high = count;
        if (readAll(fd, range.offset, now, count)) {
            while (low < count && now[static_cast<std::size_t>(low)] == range.before[static_cast<std::size_t>(low)])
                ++low;
            while (high > low && now[static_cast<std::size_t>(high - 1)] == range.before[static_cast<std::size_t>(high - 1)])
                --high;
        }
        if (low == high)
            continue;
        if (const int error = writeAll(fd, fileName, range.offset + low, range.before.data() + low, high - low); error != 0)
            return error;
    }
    return syncFile(fd, fileName);
}

bool TJournal::Remove(const std::string& path)
{
    NotifyFileEvent({FileEvent::Remove, path, -1, 0, nullptr, 0});
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string TJournal::KeepAside(const std::string& path)
{
    std::string target = path + ".stale";
    struct stat info {};
    for (int n = 2; ::stat(target.c_str(), &info) == 0; ++n)
        target = path + ".stale" + std::to_string(n);
    NotifyFileEvent({FileEvent::Remove, path, -1, 0, nullptr, 0});
    if (::rename(path.c_str(), target.c_str()) != 0)
        return {};
    return target;
}
