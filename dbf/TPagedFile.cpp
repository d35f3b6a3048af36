// SPDX-License-Identifier: MIT
// Fixed-size records behind a header over a file stream, with a read-ahead window for scans.
#include "TPagedFile.h"

#include "InOutError.h"
#include "SysUtils.h"
#include "TJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <system_error>
#include <unistd.h>

namespace {

// A scan reads this much per pread (rounded down to whole records).  The export walks
// a million records front to back; one read per record would cost a system call each.
constexpr std::int64_t kWindowBytes = 256 * 1024;

FileEventObserver g_fileEventObserver = nullptr;

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileEventObserver SetFileEventObserver(FileEventObserver observer)
{
    FileEventObserver previous = g_fileEventObserver;
    g_fileEventObserver = observer;
    return previous;
}

void NotifyFileEvent(const FileEvent& event)
{
    if (g_fileEventObserver != nullptr)
        g_fileEventObserver(event);
}

/// A file stream that holds the writes of an open group in memory, the reads seeing the
/// file as the writes will leave it, or that shows the file as a journal's before-images
/// say it was.  Outside both it is the plain file stream.
class DeferredFileStream : public TFileStream {
public:
    using TFileStream::TFileStream;

    bool Deferring() const { return m_deferring; }

    void Begin()
    {
        m_sizeBefore = TFileStream::Size();
        m_size = m_lowest = m_sizeBefore;
        m_extents.clear();
        m_writes.clear();
        m_deferring = true;
    }

    void End() noexcept
    {
        m_deferring = false;
        m_extents.clear();
        m_writes.clear();
    }

    std::size_t Marked() const { return m_writes.size(); }

    void RollBackTo(std::size_t mark)
    {
        // Rare (a post inside a group that failed): the held writes are replayed up to the mark.
        m_writes.resize(std::min(mark, m_writes.size()));
        m_extents.clear();
        m_size = m_lowest = m_sizeBefore;
        for (const HeldWrite& write : m_writes) {
            if (write.cut)
                Cut(write.offset);
            else
                Hold(write.offset, write.bytes.data(), static_cast<std::int64_t>(write.bytes.size()));
        }
    }

    bool Changes() const { return m_deferring && (!m_writes.empty()); }

    void Present(const TJournalPart& part)
    {
        m_viewing = true;
        m_extents.clear();
        m_size = part.sizeBefore;
        m_lowest = std::min(TFileStream::Size(), part.sizeBefore);
        for (const TJournalRange& range : part.ranges) {
            const std::int64_t count =
                std::min<std::int64_t>(static_cast<std::int64_t>(range.before.size()), part.sizeBefore - range.offset);
            if (count > 0)
                Hold(range.offset, range.before.data(), count);
        }
    }

    TJournalPart Change(const std::string& name)
    {
        TJournalPart part;
        part.name = name;
        part.sizeBefore = m_sizeBefore;
        part.sizeAfter = m_size;
        part.lowestSize = m_lowest;
        const std::int64_t keptEnd = std::min(m_lowest, m_sizeBefore);
        for (const auto& [offset, bytes] : m_extents) {
            const std::int64_t end = std::min(offset + static_cast<std::int64_t>(bytes.size()), keptEnd);
            if (offset < end)
                part.ranges.push_back(Range(offset, end - offset));
        }
        // The bytes a cut takes are kept whole, whatever was written over them later.
        if (m_lowest < m_sizeBefore)
            part.ranges.push_back(Range(m_lowest, m_sizeBefore - m_lowest));
        return part;
    }

    /// Whether the last Apply changed the file at all (before it failed, say).
    bool Touched() const { return m_touched; }

    int Apply(const std::string& fileName) noexcept
    {
        const int fd = Handle();
        m_touched = false;
        if (m_lowest < m_sizeBefore) {
            NotifyFileEvent({FileEvent::Cut, fileName, fd, m_lowest, nullptr, 0});
            if (::ftruncate(fd, static_cast<off_t>(m_lowest)) != 0)
                return errno;
            m_touched = true;
        }
        for (const auto& [offset, bytes] : m_extents) {
            NotifyFileEvent({FileEvent::Write, fileName, fd, offset, bytes.data(), static_cast<std::int64_t>(bytes.size())});
            std::int64_t done = 0;
            const auto count = static_cast<std::int64_t>(bytes.size());
            while (done < count) {
                const ssize_t n = ::pwrite(fd, bytes.data() + done, static_cast<std::size_t>(count - done),
                                           static_cast<off_t>(offset + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return n < 0 ? errno : ENOSPC;
                m_touched = true;
                done += n;
            }
        }
        std::int64_t size = 0;
        try {
            size = TFileStream::Size();
        } catch (...) {
            return EIO;
        }
        if (size != m_size) {
            NotifyFileEvent({FileEvent::Cut, fileName, fd, m_size, nullptr, 0});
            if (::ftruncate(fd, static_cast<off_t>(m_size)) != 0)
                return errno;
            m_touched = true;
        }
        return 0;
    }

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        if (!m_deferring && !m_viewing)
            return TFileStream::Read(buffer, count);
        const std::int64_t position = Position();
        const std::int64_t n = std::clamp<std::int64_t>(m_size - position, 0, std::max<std::int64_t>(count, 0));
        auto* out = static_cast<std::uint8_t*>(buffer);
        // Below the lowest length the file's own bytes, past it zeros, then the held writes over both.
        const std::int64_t fromFile = std::clamp<std::int64_t>(m_lowest - position, 0, n);
        std::int64_t got = fromFile > 0 ? TFileStream::Read(out, fromFile) : 0;
        if (got < 0)
            got = 0;
        std::memset(out + got, 0, static_cast<std::size_t>(n - got));
        Overlay(position, out, n);
        TFileStream::Seek(position + n, TSeekOrigin::soBeginning);
        return n;
    }

    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        if (!m_deferring)
            return TFileStream::Write(buffer, count);
        if (count <= 0)
            return 0;
        const std::int64_t position = Position();
        const auto* in = static_cast<const std::uint8_t*>(buffer);
        m_writes.push_back({position, std::vector<std::uint8_t>(in, in + count), false});
        Hold(position, in, count);
        TFileStream::Seek(position + count, TSeekOrigin::soBeginning);
        return count;
    }

    std::int64_t Size() override
    {
        return m_deferring || m_viewing ? m_size : TFileStream::Size();
    }

    void SetSize(std::int64_t newSize) override
    {
        if (!m_deferring) {
            NotifyFileEvent({FileEvent::Cut, FileName(), Handle(), newSize, nullptr, 0});
            TFileStream::SetSize(newSize);
            return;
        }
        if (newSize < 0)
            throw EStreamError("Cannot set the size of \"" + FileName() + "\" to " + std::to_string(newSize));
        m_writes.push_back({newSize, {}, true});
        Cut(newSize);
    }

private:
    struct HeldWrite {
        std::int64_t offset;
        std::vector<std::uint8_t> bytes;
        bool cut;
    };

    TJournalRange Range(std::int64_t offset, std::int64_t count)
    {
        TJournalRange range;
        range.offset = offset;
        range.before.resize(static_cast<std::size_t>(count));
        std::int64_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(Handle(), range.before.data() + got, static_cast<std::size_t>(count - got),
                                      static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        range.after.assign(static_cast<std::size_t>(count), 0);
        const std::int64_t shown = std::clamp<std::int64_t>(m_size - offset, 0, count);
        const std::int64_t fromFile = std::clamp<std::int64_t>(m_lowest - offset, 0, shown);
        std::memcpy(range.after.data(), range.before.data(), static_cast<std::size_t>(std::min(fromFile, got)));
        Overlay(offset, range.after.data(), shown);
        return range;
    }

    /// Copies the held bytes of [position, position + count) over out.
    void Overlay(std::int64_t position, std::uint8_t* out, std::int64_t count) const
    {
        const std::int64_t end = position + count;
        auto it = m_extents.upper_bound(position);
        if (it != m_extents.begin())
            --it;
        for (; it != m_extents.end() && it->first < end; ++it) {
            const std::int64_t low = std::max(position, it->first);
            const std::int64_t high = std::min(end, it->first + static_cast<std::int64_t>(it->second.size()));
            if (low < high)
                std::memcpy(out + (low - position), it->second.data() + (low - it->first),
                            static_cast<std::size_t>(high - low));
        }
    }

    /// Holds count bytes at offset: the latest write wins, older held bytes under it are
    /// cut out of their extents (never merged, so a run of appends stays a run of extents).
    void Hold(std::int64_t offset, const std::uint8_t* data, std::int64_t count)
    {
        const std::int64_t end = offset + count;
        auto it = m_extents.upper_bound(offset);
        if (it != m_extents.begin() && std::prev(it)->first + static_cast<std::int64_t>(std::prev(it)->second.size()) > offset)
            --it;
        while (it != m_extents.end() && it->first < end) {
            const std::int64_t start = it->first;
            std::vector<std::uint8_t>& bytes = it->second;
            const std::int64_t stop = start + static_cast<std::int64_t>(bytes.size());
            if (stop > end)  // the part after the new write stays
                m_extents[end].assign(bytes.begin() + (end - start), bytes.end());
            if (start < offset) {  // the part before it stays, under its own key
                bytes.resize(static_cast<std::size_t>(offset - start));
                ++it;
            } else {
                it = m_extents.erase(it);
            }
        }
        m_extents[offset].assign(data, data + count);
        m_size = std::max(m_size, end);
    }

    void Cut(std::int64_t newSize)
    {
        auto it = m_extents.lower_bound(newSize);
        m_extents.erase(it, m_extents.end());
        if (!m_extents.empty()) {
            auto last = std::prev(m_extents.end());
            if (last->first + static_cast<std::int64_t>(last->second.size()) > newSize)
                last->second.resize(static_cast<std::size_t>(newSize - last->first));
        }
        m_size = newSize;
        m_lowest = std::min(m_lowest, newSize);
    }

    bool m_deferring = false;
    bool m_viewing = false;
    bool m_touched = false;
    std::int64_t m_sizeBefore = 0;
    std::int64_t m_size = 0;
    std::int64_t m_lowest = 0;  ///< the file's bytes count only below this length
    std::map<std::int64_t, std::vector<std::uint8_t>> m_extents;
    std::vector<HeldWrite> m_writes;
};

TPagedFile::TPagedFile(const std::string& fileName, std::uint16_t mode, const OpenedHook& opened)
    : m_fileName(fileName)
{
    try {
        auto stream = std::make_unique<DeferredFileStream>(fileName, mode);
        m_deferred = stream.get();
        Stream = std::move(stream);
    } catch (const EFOpenError& error) {
        // Not passed on: the subclass decides what a missing stream means.
        m_openError = error.what();
        m_openErrorCode = error.ErrorCode;
    }
    // Before anything reads the file: a crash may have left a journal that says what it holds.
    if (Stream && opened)
        opened(*this);
}

TPagedFile::~TPagedFile() = default;

std::int32_t TPagedFile::RecordCountFromSize()
{
    if (RecordSize <= 0 || !Stream)
        return 0;
    const std::int64_t records = (Stream->Size() - HeaderSize) / RecordSize;
    if (records < 0)
        return 0;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(records, std::numeric_limits<std::int32_t>::max()));
}

void TPagedFile::SeekToRecord(std::int32_t n)
{
    Stream->SetPosition(static_cast<std::int64_t>(HeaderSize) +
                        static_cast<std::int64_t>(n) * RecordSize);
}

std::int32_t TPagedFile::ReadRecord(std::int32_t n, void* buffer)
{
    // A negative record number has no bytes in the file: a short read of nothing.
    if (!Stream || RecordSize <= 0 || n < 0)
        return 0;
    const std::int64_t size = RecordSize;
    const std::int64_t offset = static_cast<std::int64_t>(HeaderSize) + n * size;
    const std::int64_t previous = m_lastReadOffset;
    m_lastReadOffset = offset;

    // Only a scan (a step to a neighbouring record) is served from the window.  A jump,
    // or reading the same record again (what a refresh does), goes to the file and drops
    // the window, so a table that another program changes while we hold it open
    // read-only shows the change after a refresh or a jump.
    const bool forward = previous >= 0 && offset == previous + size;
    const bool backward = previous >= 0 && offset + size == previous;
    if (offset == previous)
        InvalidateWindow();
    if ((forward || backward) && offset >= m_windowStart &&
        offset + size <= m_windowStart + m_windowLength) {
        std::memcpy(buffer, m_window.data() + (offset - m_windowStart), static_cast<std::size_t>(size));
        Stream->SetPosition(offset + size);
        return RecordSize;
    }
    const std::int64_t windowBytes = std::max(size, (kWindowBytes / size) * size);
    if (forward)
        return FillWindow(offset, offset, buffer);
    if (backward)
        return FillWindow(offset, std::max<std::int64_t>(0, offset + size - windowBytes), buffer);

    Stream->SetPosition(offset);
    return static_cast<std::int32_t>(Stream->Read(buffer, size));
}

std::int64_t TPagedFile::ReadRecords(std::int32_t n, std::int32_t count, void* buffer)
{
    if (!Stream || RecordSize <= 0 || n < 0 || count <= 0)
        return 0;
    const std::int64_t size = RecordSize;
    Stream->SetPosition(static_cast<std::int64_t>(HeaderSize) + n * size);
    const std::int64_t got = Stream->Read(buffer, count * size);
    if (got < count * size && Stream->LastError() != 0)
        raiseFileError(Stream->LastError(), m_fileName);
    return got;
}

std::int32_t TPagedFile::FillWindow(std::int64_t offset, std::int64_t windowStart, void* buffer)
{
    const std::int64_t size = RecordSize;
    const std::int64_t windowBytes = std::max(size, (kWindowBytes / size) * size);
    m_window.resize(static_cast<std::size_t>(windowBytes));
    m_windowLength = 0;
    Stream->SetPosition(windowStart);
    m_windowStart = windowStart;
    m_windowLength = Stream->Read(m_window.data(), windowBytes);
    // Near the end of the file the window is short; copy what lies inside it and
    // leave the rest of the caller's buffer as it was.
    const std::int64_t available =
        std::clamp<std::int64_t>(m_windowStart + m_windowLength - offset, 0, size);
    if (available > 0)
        std::memcpy(buffer, m_window.data() + (offset - m_windowStart), static_cast<std::size_t>(available));
    Stream->SetPosition(offset + available);
    return static_cast<std::int32_t>(available);
}

std::int32_t TPagedFile::WriteRecord(std::int32_t n, const void* buffer)
{
    if (!Stream || RecordSize <= 0 || n < 0)
        return 0;
    const std::int64_t offset = static_cast<std::int64_t>(HeaderSize) + static_cast<std::int64_t>(n) * RecordSize;
    WithinChanges([&] { WriteAt(offset, buffer, RecordSize); });

    // Keep the window equal to the file: copy in the record that reached the file.
    const std::int64_t low = std::max(offset, m_windowStart);
    const std::int64_t high = std::min(offset + RecordSize, m_windowStart + m_windowLength);
    if (low < high)
        std::memcpy(m_window.data() + (low - m_windowStart),
                    static_cast<const std::uint8_t*>(buffer) + (low - offset),
                    static_cast<std::size_t>(high - low));
    return RecordSize;
}

void TPagedFile::WriteAt(std::int64_t offset, const void* data, std::int64_t count)
{
    if (count <= 0)
        return;
    if (!InChanges())
        NotifyFileEvent({FileEvent::Write, m_fileName, Stream->Handle(), offset, static_cast<const std::uint8_t*>(data), count});
    Stream->SetPosition(offset);
    if (Stream->Write(data, count) != count) {
        const int error = Stream->LastError();
        raiseFileError(error != 0 ? error : ENOSPC, m_fileName);
    }
}

void TPagedFile::CutAt(std::int64_t size)
{
    // Inside a group the cut is held with the group's writes, like them.
    if (size >= Stream->Size())
        return;
    InvalidateWindow();
    Stream->SetSize(size);
}

void TPagedFile::SyncToDisk()
{
    if (!Stream)
        return;
    NotifyFileEvent({FileEvent::Sync, m_fileName, Stream->Handle(), 0, nullptr, 0});
    if (::fsync(Stream->Handle()) != 0 && errno != EINVAL)  // EINVAL: a file that keeps nothing to sync
        raiseFileError(errno, m_fileName);
}

bool TPagedFile::InChanges() const
{
    return m_deferred != nullptr && m_deferred->Deferring();
}

void TPagedFile::BeginChanges()
{
    if (m_deferred != nullptr && !m_deferred->Deferring())
        m_deferred->Begin();
}

void TPagedFile::CommitChanges()
{
    if (!InChanges())
        return;
    if (!m_deferred->Changes()) {
        EndChanges();
        return;
    }
    const TJournalPart part = PendingChange();
    const int error = ApplyChanges();
    const bool touched = m_deferred->Touched();
    EndChanges();
    if (error == 0)
        return;
    if (!touched)
        raiseFileError(error, m_fileName);
    // Whatever part of the writes reached the file is put back from the bytes they replaced.
    if (const int undo = TJournal::PlayBack(part, Stream->Handle(), m_fileName); undo != 0)
        throw EInOutError("Cannot put \"" + m_fileName + "\" back as it was after a failed write: " +
                              std::generic_category().message(undo),
                          inOutCodeFromErrno(undo, false));
    raiseFileError(error, m_fileName);
}

bool TPagedFile::RollBackChanges() noexcept
{
    EndChanges();
    return true;
}

TPagedFile::ChangeMark TPagedFile::MarkChanges() const
{
    return {InChanges() ? m_deferred->Marked() : 0};
}

void TPagedFile::RollBackChangesTo(const ChangeMark& mark) noexcept
{
    if (!InChanges())
        return;
    try {
        m_deferred->RollBackTo(mark.writes);
    } catch (...) {
        // Out of memory while replaying held writes: none of them may reach the file.
        m_deferred->End();
    }
    InvalidateWindow();
    m_lastReadOffset = -1;
}

bool TPagedFile::HasPendingChange() const
{
    return InChanges() && m_deferred->Changes();
}

TJournalPart TPagedFile::PendingChange()
{
    return m_deferred->Change(baseName(m_fileName));
}

int TPagedFile::ApplyChanges() noexcept
{
    return InChanges() ? m_deferred->Apply(m_fileName) : 0;
}

bool TPagedFile::ApplyTouchedFile() const
{
    return m_deferred != nullptr && m_deferred->Touched();
}

void TPagedFile::EndChanges() noexcept
{
    if (m_deferred != nullptr)
        m_deferred->End();
    InvalidateWindow();
    m_lastReadOffset = -1;
}

void TPagedFile::PresentBefore(const TJournalPart& part)
{
    if (m_deferred != nullptr)
        m_deferred->Present(part);
    InvalidateWindow();
}

std::int64_t TPagedFile::ScanWindowBytes()
{
    return kWindowBytes;
}

std::span<const std::uint8_t> TPagedFile::ScanAt(std::int64_t offset, std::int64_t wanted)
{
    if (!Stream || offset < 0)
        return {};
    wanted = std::max<std::int64_t>(wanted, 1);
    const std::int64_t previous = m_lastReadOffset;
    m_lastReadOffset = offset;
    if (previous >= 0 && offset > previous && offset >= m_windowStart &&
        offset + wanted <= m_windowStart + m_windowLength)
        return {m_window.data() + (offset - m_windowStart), static_cast<std::size_t>(m_windowStart + m_windowLength - offset)};
    const std::int64_t windowBytes = std::max(kWindowBytes, wanted);
    m_window.resize(static_cast<std::size_t>(windowBytes));
    m_windowLength = 0;
    Stream->SetPosition(offset);
    m_windowStart = offset;
    m_windowLength = std::max<std::int64_t>(0, Stream->Read(m_window.data(), windowBytes));
    return {m_window.data(), static_cast<std::size_t>(m_windowLength)};
}

void TPagedFile::InvalidateWindow()
{
    m_windowLength = 0;
}
