// SPDX-License-Identifier: MIT
// A file of fixed-size records behind a header of known size: the base of the table and memo files.
#pragma once

#include "Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class DeferredFileStream;
struct TJournalPart;

/// A write, cut, force to the disk, creation or removal the engine is about to make to a
/// table, memo or journal file.  Seen by the file event observer, a test seam: the crash
/// tests stop the process at the n-th write, cut a write short, or record the sequence
/// to replay it with the writes a power loss could lose left out.
struct FileEvent {
    enum Kind { Write, Cut, Sync, Create, Remove };
    Kind kind;
    const std::string& file;
    int fd;                 ///< -1 for Create and Remove
    std::int64_t offset;    ///< Write: where; Cut: the new length
    const std::uint8_t* data;
    std::int64_t count;
};
using FileEventObserver = void (*)(const FileEvent& event);
/// Installs the observer of every file event (nullptr: none); returns the previous one.
FileEventObserver SetFileEventObserver(FileEventObserver observer);
/// Tells the observer, if any, of event.
void NotifyFileEvent(const FileEvent& event);

class TPagedFile {
public:
    /// Opens the existing file with mode.  An open failure is not thrown: Stream stays
    /// empty and OpenError() holds the message (OpenErrorCode() the system's error number,
    /// 0 for none); the subclass decides.
    /// opened, when given, is called once the file is open, before anything reads it (the
    /// table dataset looks for a crash's journal there).
    using OpenedHook = std::function<void(TPagedFile& file)>;
    TPagedFile(const std::string& fileName, std::uint16_t mode, const OpenedHook& opened = {});
    virtual ~TPagedFile();
    TPagedFile(const TPagedFile&) = delete;
    TPagedFile& operator=(const TPagedFile&) = delete;

    /// (file size - HeaderSize) / RecordSize, never below 0; 0 when RecordSize is 0.
    std::int32_t RecordCountFromSize();
    void SeekToRecord(std::int32_t n);
    /// Reads record n (RecordSize bytes) into buffer; returns the bytes read.
    /// A short read is not an error: the rest of the buffer keeps its bytes.
    std::int32_t ReadRecord(std::int32_t n, void* buffer);
    /// Reads count records from record n on into buffer (count * RecordSize bytes) with one
    /// read, past the read-ahead window: for a reader of the whole table.  Returns the bytes
    /// read, fewer at the end of the file; throws EInOutError when the system reports a
    /// read error.
    std::int64_t ReadRecords(std::int32_t n, std::int32_t count, void* buffer);
    /// Writes record n from buffer; returns the bytes written (RecordSize).  A failed or
    /// short write puts back what it changed and throws EInOutError with the I/O text
    /// ("Disk full" for a full disk or a file-size limit).
    std::int32_t WriteRecord(std::int32_t n, const void* buffer);

    /// Starts a group of writes: until the group ends, writes (and cuts) through Stream
    /// are held in memory, and reads through Stream see them, the file unchanged.  A
    /// write outside a group goes to the file at once.
    virtual void BeginChanges();
    /// Makes the group's writes in the file and ends the group.  When one fails, the
    /// bytes it had already changed are put back and EInOutError thrown (the group then
    /// ended).  A table dataset does not use this: it journals its changes and calls
    /// PendingChange, ApplyChanges and EndChanges itself.
    virtual void CommitChanges();
    /// Drops the group's writes (the file never saw them) and ends the group.  Never
    /// throws; always true.
    virtual bool RollBackChanges() noexcept;
    bool InChanges() const;
    /// A point inside the open group that RollBackChangesTo returns to.
    struct ChangeMark {
        std::size_t writes = 0;
    };
    ChangeMark MarkChanges() const;
    /// Drops the writes made since mark; the group stays open.
    void RollBackChangesTo(const ChangeMark& mark) noexcept;
    /// Whether the open group changes the file at all.
    bool HasPendingChange() const;
    /// The open group's change to the file as a journal part, the bytes it replaces read
    /// from the file.
    TJournalPart PendingChange();
    /// Writes the open group's change to the file (no forcing to the disk).  Returns 0 or
    /// the system's error number of the write that failed, the file then part changed.
    int ApplyChanges() noexcept;
    /// Whether the last ApplyChanges changed the file at all (one that failed at its first
    /// write did not: there is nothing to put back).
    bool ApplyTouchedFile() const;
    /// Ends the open group, its writes applied or dropped.
    void EndChanges() noexcept;
    /// Presents the file as it was before a change a crash interrupted: reads see part's
    /// before-images and its old length; the file itself is not touched.
    void PresentBefore(const TJournalPart& part);
    /// Runs writes as one group of changes: a group of their own, committed after them and
    /// rolled back when they throw, unless a group is open already (its owner decides).
    template <typename Writes>
    void WithinChanges(Writes&& writes)
    {
        if (InChanges()) {
            writes();
            return;
        }
        BeginChanges();
        try {
            writes();
        } catch (...) {
            RollBackChanges();
            throw;
        }
        CommitChanges();
    }

    /// Waits until what was written is on the disk; throws EInOutError when the system
    /// reports that it could not be (a write error found only now, on a network share or
    /// a removable disk, included).
    void SyncToDisk();

    /// How many bytes a scan reads ahead at once.
    static std::int64_t ScanWindowBytes();

    const std::string& FileName() const { return m_fileName; }
    const std::string& OpenError() const { return m_openError; }
    int OpenErrorCode() const { return m_openErrorCode; }

    std::unique_ptr<TFileStream> Stream;
    std::int32_t HeaderSize = 0;
    std::int32_t RecordSize = 0;

protected:
    /// Drops the read-ahead window; call after writing to Stream other than through WriteRecord.
    void InvalidateWindow();
    /// The file's bytes from offset on, for a reader that scans the file front to back
    /// (the memos of a walk over the records).  When the last read through the window was
    /// at an earlier offset and the window holds [offset, offset + wanted), they come from
    /// the window, up to its end; any other read (a jump back, the same offset again: a
    /// refresh) fills the window from the file at offset, with at least wanted bytes
    /// unless the file ends first.  Empty at or past the end of the file.  Valid until
    /// the next read or write of the file.
    std::span<const std::uint8_t> ScanAt(std::int64_t offset, std::int64_t wanted);
    /// Cuts the file to size bytes (inside a group, held with the group's writes).  Throws
    /// EInOutError when the system refuses.
    void CutAt(std::int64_t size);
    /// Writes count bytes at offset, kept for undo inside a group; throws EInOutError with
    /// the I/O text when fewer bytes reached the file (nothing is put back here).
    void WriteAt(std::int64_t offset, const void* data, std::int64_t count);

    std::string m_fileName;
    std::string m_openError;
    int m_openErrorCode = 0;  ///< EFOpenError::ErrorCode of the failed open

private:
    std::int32_t FillWindow(std::int64_t offset, std::int64_t windowStart, void* buffer);

    // Read-ahead window: a copy of the file bytes [m_windowStart, m_windowStart + m_windowLength).
    // Sequential ReadRecord calls are served from it with one pread per window.
    std::vector<std::uint8_t> m_window;
    std::int64_t m_windowStart = 0;
    std::int64_t m_windowLength = 0;
    std::int64_t m_lastReadOffset = -1;

    /// Stream itself, which holds the open group's writes.
    DeferredFileStream* m_deferred = nullptr;
};
