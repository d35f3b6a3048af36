// SPDX-License-Identifier: MIT
// A new file that replaces its target atomically, and the temporary files it leaves when killed.
#pragma once

#include "InOutError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace adif {

/// Removes the temporary file of the output being written, if there is one.  Safe to call
/// from a signal handler: a program ended by SIGINT, SIGTERM or SIGHUP calls it before it
/// dies, since no destructor runs then.
void removePendingTemporaryFile() noexcept;

/// A new file in the target's folder that replaces the target whole or not at all: a file
/// without a name where the file system allows (O_TMPFILE), else a named temporary file
/// ".NAME.PID.N.tmp"; commit() syncs it, names it and renames it over the target.
/// Destroyed without a successful commit, it leaves no file behind, so an earlier file of
/// the target's name stays exactly as it was; so does a process killed on the way, where
/// the file had no name, and a named temporary file of a process that no longer runs (and
/// that no writer holds locked) is removed by the next file replaced in that folder.
///
/// An existing target that the user may not write is refused ("File access denied"), and
/// a symbolic link at the target's name is followed only when it belongs to the running
/// user.  The path "-" writes straight to standard output, and a target that is a device
/// or a pipe is written in place.
class ReplacingFile {
public:
    /// Creates the new file; throws EInOutError when it cannot be created or the target
    /// may not be written, Exception when the target is another user's symbolic link.
    explicit ReplacingFile(std::string targetPath);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// Writes count bytes; throws EInOutError, also for an error that a sync made on the
    /// way (see Syncer) reported for bytes written before.  Waits while the file's output
    /// runs far ahead of the disk.
    void write(const char* bytes, std::size_t count);
    /// Syncs and closes the file and moves it onto the target; throws EInOutError.
    /// mayReplace, when given, is asked once the file is on the disk, just before it
    /// replaces the target: false (or an exception from it) leaves the target as it was
    /// and the new file is dropped; commit then returns false.
    bool commit(const std::function<bool()>& mayReplace = {});

    const std::string& targetPath() const { return m_targetPath; }
    /// The named temporary file's path while one exists (empty while the new file has no
    /// name, and for standard output).
    const std::string& temporaryPath() const { return m_temporaryPath; }

private:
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
    std::uint64_t m_flushed = 0;   ///< bytes passed to the file so far
    class Syncer;
    std::unique_ptr<Syncer> m_syncer;  ///< takes the output to the disk as it is written
    bool m_withoutSyncer = false;      ///< no thread could be started for it
    std::uint64_t m_toldSyncer = 0;    ///< m_flushed when the syncing thread was last told
};

}  // namespace adif
