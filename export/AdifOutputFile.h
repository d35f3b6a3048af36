// SPDX-License-Identifier: MIT
// Buffered ADIF output that replaces its target atomically.
#pragma once

#include "InOutError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace adif {

/// Removes the temporary file of the export being written, if there is one.  Safe to call
/// from a signal handler: a program ended by SIGINT, SIGTERM or SIGHUP calls it before it
/// dies, since no destructor runs then.
void removePendingTemporaryFile() noexcept;

/// The ADIF file being written.  Output goes to a new file in the target's folder through
/// a 1 MiB buffer: a file without a name where the file system allows (O_TMPFILE), else a
/// named temporary file ".NAME.PID.N.tmp"; commit() flushes and syncs it, names it and
/// renames it over the target.  Destroyed without a successful commit, it leaves no file
/// behind, so an earlier file of the target's name stays exactly as it was; so does a
/// process killed on the way, where the file had no name, and a named temporary file of
/// a process that no longer runs (and that no export holds locked) is removed by the next
/// export into that folder.
///
/// An existing target that the user may not write is refused ("File access denied"), and
/// a symbolic link at the target's name is followed only when it belongs to the running
/// user.  The path "-" writes straight to standard output, and a target that is a device
/// or a pipe is written in place.
class AdifOutputFile {
public:
    /// Creates the new file; throws EInOutError when it cannot be created or the target
    /// may not be written, Exception when the target is another user's symbolic link.
    explicit AdifOutputFile(std::string targetPath);
    ~AdifOutputFile();
    AdifOutputFile(const AdifOutputFile&) = delete;
    AdifOutputFile& operator=(const AdifOutputFile&) = delete;

    /// Writes text and CR LF.  Throws EInOutError when passing the buffer to the file fails.
    void writeLine(std::string_view text);
    /// Room for a line of at most bound bytes, straight in the output buffer; finish it
    /// with endLine.  Throws EInOutError when passing the buffer to the file fails.
    char* lineSpace(std::size_t bound);
    /// Ends the line written into lineSpace at end with CR LF.
    void endLine(char* end);
    /// Flushes, syncs and closes the file and moves it onto the target; throws EInOutError.
    /// mayReplace, when given, is asked once the file is on the disk, just before it
    /// replaces the target: false (or an exception from it) leaves the target as it was
    /// and the new file is dropped; commit then returns false.
    bool commit(const std::function<bool()>& mayReplace = {});

    const std::string& targetPath() const { return m_targetPath; }
    /// The named temporary file's path while one exists (empty while the new file has no
    /// name, and for standard output).
    const std::string& temporaryPath() const { return m_temporaryPath; }

private:
    void append(std::string_view bytes);
    void flush();
    void discard() noexcept;
    void registerPending() noexcept;
    std::string temporaryStem() const;
    void createNamedTemporary();
    void nameAnonymousFile();
    void unregisterPending() noexcept;

    std::string m_targetPath;
    std::string m_renameTarget;   ///< the target, or the file a symbolic link target points to
    std::string m_temporaryPath;
    int m_fd = -1;
    bool m_streaming = false;     ///< standard output, a device or a pipe: written in place
    bool m_anonymous = false;     ///< the new file has no name until commit names it
    bool m_committed = false;
    bool m_pending = false;       ///< the temporary file is the one removePendingTemporaryFile removes
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    std::uint64_t m_flushed = 0;   ///< bytes passed to the file so far
    std::uint64_t m_released = 0;  ///< bytes known to be on the disk and dropped from the cache
};

}  // namespace adif
