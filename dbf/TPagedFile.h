// SPDX-License-Identifier: MIT
// A file of fixed-size records behind a header of known size: the base of the table and memo files.
#pragma once

#include "Classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPagedFile {
public:
    /// Opens the existing file with mode.  An open failure is not thrown: Stream stays
    /// empty and OpenError() holds the message (OpenErrorCode() the system's error number,
    /// 0 for none); the subclass decides.
    TPagedFile(const std::string& fileName, std::uint16_t mode);
    virtual ~TPagedFile();
    TPagedFile(const TPagedFile&) = delete;
    TPagedFile& operator=(const TPagedFile&) = delete;

    /// (file size - HeaderSize) / RecordSize, never below 0; 0 when RecordSize is 0.
    std::int32_t RecordCountFromSize();
    void SeekToRecord(std::int32_t n);
    /// Reads record n (RecordSize bytes) into buffer; returns the bytes read.
    /// A short read is not an error: the rest of the buffer keeps its bytes.
    std::int32_t ReadRecord(std::int32_t n, void* buffer);
    /// Writes record n from buffer; returns the bytes written (RecordSize).  A failed or
    /// short write puts back what it changed and throws EInOutError with the I/O text
    /// ("Disk full" for a full disk or a file-size limit).
    std::int32_t WriteRecord(std::int32_t n, const void* buffer);

    /// Starts a group of writes that RollBackChanges undoes: the file's length now and the
    /// bytes each write replaces are kept until CommitChanges or RollBackChanges.  A write
    /// outside a group that fails undoes itself.
    virtual void BeginChanges();
    /// Ends the group; its writes stay.
    virtual void CommitChanges();
    /// Puts back the bytes the group's writes replaced and cuts the file to its length at
    /// BeginChanges.  Never throws; false when the file could not be put back.
    virtual bool RollBackChanges() noexcept;
    bool InChanges() const { return m_changing; }
    /// Runs writes as one group of changes: a group of their own, committed after them and
    /// rolled back when they throw, unless a group is open already (its owner decides).
    template <typename Writes>
    void WithinChanges(Writes&& writes)
    {
        if (m_changing) {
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

    const std::string& FileName() const { return m_fileName; }
    const std::string& OpenError() const { return m_openError; }
    int OpenErrorCode() const { return m_openErrorCode; }

    std::unique_ptr<TFileStream> Stream;
    std::int32_t HeaderSize = 0;
    std::int32_t RecordSize = 0;

protected:
    /// Drops the read-ahead window; call after writing to Stream other than through WriteRecord.
    void InvalidateWindow();
    /// Cuts the file to size bytes; inside a group the bytes cut off are kept, so that
    /// RollBackChanges puts them back.  Throws EInOutError when the system refuses.
    void CutAt(std::int64_t size);
    /// Writes count bytes at offset, kept for undo inside a group; throws EInOutError with
    /// the I/O text when fewer bytes reached the file (nothing is put back here).
    void WriteAt(std::int64_t offset, const void* data, std::int64_t count);

    std::string m_fileName;
    std::string m_openError;
    int m_openErrorCode = 0;  ///< EFOpenError::ErrorCode of the failed open

private:
    struct ReplacedBytes {
        std::int64_t offset;
        std::vector<std::uint8_t> bytes;
    };

    std::int32_t FillWindow(std::int64_t offset, std::int64_t windowStart, void* buffer);

    // Read-ahead window: a copy of the file bytes [m_windowStart, m_windowStart + m_windowLength).
    // Sequential ReadRecord calls are served from it with one pread per window.
    std::vector<std::uint8_t> m_window;
    std::int64_t m_windowStart = 0;
    std::int64_t m_windowLength = 0;
    std::int64_t m_lastReadOffset = -1;

    // The open group of writes: the file's length at its start and what its writes replaced.
    bool m_changing = false;
    std::int64_t m_sizeBeforeChanges = 0;
    std::vector<ReplacedBytes> m_replaced;
};
