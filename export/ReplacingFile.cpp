// SPDX-License-Identifier: MIT
// A new file that replaces its target atomically, and the temporary files it leaves when killed.
#include "ReplacingFile.h"

#include "InOutError.h"
#include "SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace adif {

namespace {

constexpr int kCreateAttempts = 100;
/// Output that may still be on its way to the disk while more is written: enough for the
/// disk to keep pace without stalling the export (measured: 1 MiB stalls, 16 MiB does not).
constexpr std::uint64_t kWritebackLag = std::uint64_t{16} << 20;
/// How much output goes between the syncs made while it is written.
constexpr std::uint64_t kSyncEvery = std::uint64_t{64} << 20;
/// How much output goes between the times the syncing thread is told of it.
constexpr std::uint64_t kTellSyncerEvery = std::uint64_t{4} << 20;
/// How far the export may run ahead of its output on the disk.
constexpr std::uint64_t kAheadLimit = std::uint64_t{64} << 20;

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file a signal handler removes: one at a time (the CLI and the window export
// one file after another).  A fixed buffer and a lock-free state, since a handler may
// neither allocate nor lock.
enum PendingState : int { kPendingFree, kPendingFilling, kPendingSet };
std::atomic<int> g_pendingState{kPendingFree};
static_assert(std::atomic<int>::is_always_lock_free);
char g_pendingPath[PATH_MAX];

/// Holds back the signals that end the program from creating the temporary file until the
/// handler can find it, so that no signal falls between the two.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &held, &m_before);
    }
    ~TerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

private:
    sigset_t m_before{};
};

/// Writes all of bytes to fd, retrying short writes and interruptions; errno on failure.
bool writeAll(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

/// The path a symbolic link at path leads to: its text, taken from the link's folder
/// when it is relative.
std::string linkTarget(const std::string& path, const struct stat& link)
{
    std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0)
        raiseInOutError(inOutCodeFromErrno(errno, true));
    target.resize(static_cast<std::size_t>(length));
    if (!target.empty() && target.front() == '/')
        return target;
    return folderOf(path) + "/" + target;
}

/// The file an export into path writes: path itself, or, when it names a symbolic link
/// (or a chain of them), the file the links lead to.  A link that belongs to another
/// user is refused: whoever may plant a link in the folder must not steer the export
/// into a file of their choosing, least of all one run by root.
std::string followOwnLinks(const std::string& path)
{
    constexpr int kMaxLinks = 40;  // as the kernel allows
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat link {};
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return current;
        if (link.st_uid != ::geteuid())
            throw Exception("The ADIF file is not written through " + current +
                            ": it is a symbolic link that belongs to another user");
        current = linkTarget(current, link);
    }
    raiseInOutError(inOutCodeFromErrno(ELOOP, true));
}

/// Whether the temporary-file name name is one of ours ".NAME.PID.N.tmp"; pid receives PID.
bool temporaryOfOurs(std::string_view name, pid_t& pid)
{
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() <= kSuffix.size() + 1 || name.front() != '.' || !name.ends_with(kSuffix))
        return false;
    name.remove_suffix(kSuffix.size());
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto attemptDot = name.rfind('.');
    if (attemptDot == std::string_view::npos || !digits(name.substr(attemptDot + 1)))
        return false;
    name = name.substr(0, attemptDot);
    const auto pidDot = name.rfind('.');
    if (pidDot == std::string_view::npos || pidDot < 2 || !digits(name.substr(pidDot + 1)) ||
        name.size() - pidDot - 1 > 9)
        return false;
    pid = static_cast<pid_t>(std::stol(std::string(name.substr(pidDot + 1))));
    return pid > 0;
}

/// Takes a lock of type (F_RDLCK, F_WRLCK) on the whole of the file fd; the lock lasts
/// as long as the open file, whichever process holds it.  wait: until other locks go.
/// 0, or the errno of the failure (EAGAIN while another holds a lock that conflicts).
int lockWholeFile(int fd, short type, bool wait)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole) != 0) {
        if (errno != EINTR)
            return errno == EACCES ? EAGAIN : errno;
    }
    return 0;
}

/// Whether the temporary file name in the folder folderFd may be removed as left behind:
/// its process does not run here, and no export holds it.  The process number alone
/// cannot say so: an export in another process namespace (a container) or on another
/// machine sharing the folder has a number that means nothing here, so every export
/// holds a lock on its file while it writes.  When it is free, the removal holds that
/// lock itself (through held), so that no export can take the file up in between.
bool leftBehind(int folderFd, const char* name, pid_t pid, const struct stat& file, int& held)
{
    if (::kill(pid, 0) == 0 || errno != ESRCH)
        return false;
    for (const auto& [mode, type] : {std::pair{O_RDONLY, short{F_RDLCK}}, std::pair{O_WRONLY, short{F_WRLCK}}}) {
        const int fd = ::openat(folderFd, name, mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        const int locked = lockWholeFile(fd, type, false);
        if (::fstat(fd, &opened) != 0 || opened.st_dev != file.st_dev || opened.st_ino != file.st_ino ||
            locked == EAGAIN) {
            ::close(fd);
            return false;  // replaced in between, or an export holds it
        }
        held = fd;
        return true;  // free, or a file system without locks: the process number decides
    }
    return true;  // unreadable and unwritable to its owner: the process number decides
}

/// Removes the named temporary files of exports into folder that were left behind
/// (killed before they could clean up).  Only the running user's own regular files go;
/// a process that runs, or may run under another user, keeps its file, and so does an
/// export that holds its file's lock.
void removeStaleTemporaries(const std::string& folder)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return;  // creating the file in it will say what is wrong
    const int folderFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        pid_t pid = 0;
        if (!temporaryOfOurs(entry->d_name, pid) || pid == ::getpid())
            continue;
        struct stat file {};
        if (::fstatat(folderFd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
            file.st_uid != ::geteuid())
            continue;
        int held = -1;
        if (leftBehind(folderFd, entry->d_name, pid, file, held))
            ::unlinkat(folderFd, entry->d_name, 0);
        if (held >= 0)
            ::close(held);
    }
    ::closedir(listing);
}

/// Whether a nameless file can be given a name later: linkat needs /proc/self/fd.
bool canNameAnonymousFiles()
{
    return ::access("/proc/self/fd", X_OK) == 0;
}

}  // namespace

void removePendingTemporaryFile() noexcept
{
    if (g_pendingState.load(std::memory_order_acquire) == kPendingSet)
        ::unlink(g_pendingPath);
}

void ReplacingFile::registerPending() noexcept
{
    if (m_temporaryPath.size() >= sizeof g_pendingPath)
        return;  // longer than a path open accepts: cannot happen for a file just created
    int expected = kPendingFree;
    if (!g_pendingState.compare_exchange_strong(expected, kPendingFilling, std::memory_order_acquire))
        return;  // another export's file holds the place
    std::memcpy(g_pendingPath, m_temporaryPath.c_str(), m_temporaryPath.size() + 1);
    g_pendingState.store(kPendingSet, std::memory_order_release);
    m_pending = true;
}

void ReplacingFile::unregisterPending() noexcept
{
    if (m_pending)
        g_pendingState.store(kPendingFree, std::memory_order_release);
    m_pending = false;
}

ReplacingFile::ReplacingFile(std::string targetPath) : m_targetPath(std::move(targetPath))
{
    if (m_targetPath == "-") {
        m_streaming = true;
        m_fd = STDOUT_FILENO;
        return;
    }
    m_renameTarget = followOwnLinks(m_targetPath);
    struct stat existing {};
    const bool exists = ::stat(m_renameTarget.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        raiseInOutError(kInOutFileAccessDenied);
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe (/dev/null, a named pipe) is written in place: renaming a
        // file over it would replace the device node.
        m_fd = ::open(m_renameTarget.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (m_fd < 0)
            raiseInOutError(inOutCodeFromErrno(errno, true));
        m_streaming = true;
        return;
    }
    // Renaming over a file needs only the folder; a file the user may not write is
    // refused as writing it in place would be.
    if (exists && ::faccessat(AT_FDCWD, m_renameTarget.c_str(), W_OK, AT_EACCESS) != 0)
        raiseInOutError(inOutCodeFromErrno(errno, false));

    const std::string folder = folderOf(m_renameTarget);
    removeStaleTemporaries(folder);
    // The new file is written without a name where the file system allows, so that a
    // process killed on the way leaves nothing behind; it is named only to be renamed.
    if (canNameAnonymousFiles()) {
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            raiseInOutError(inOutCodeFromErrno(errno, true));
        m_anonymous = m_fd >= 0;
        // Held before the file has a name, so that no other export ever sees it unheld.
        if (m_anonymous)
            lockWholeFile(m_fd, F_WRLCK, true);
    }
    if (!m_anonymous)
        createNamedTemporary();
    // A replaced file keeps its permission bits.
    if (exists)
        ::fchmod(m_fd, existing.st_mode & 07777);
}

std::string ReplacingFile::temporaryStem() const
{
    // Beside the target so that the rename stays inside one file system; a dot name keeps
    // it out of ordinary listings.
    return folderOf(m_renameTarget) + "/." + nameOf(m_renameTarget) + "." + std::to_string(::getpid()) + ".";
}

void ReplacingFile::createNamedTemporary()
{
    const std::string stem = temporaryStem();
    for (int attempt = 0; attempt < kCreateAttempts && m_fd < 0; ++attempt) {
        std::string candidate = stem + std::to_string(attempt) + ".tmp";
        const TerminationSignalsHeld held;
        m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            // Another export may take the new file for one left behind until it is held;
            // once held, it is ours if it still has its name.
            lockWholeFile(m_fd, F_WRLCK, true);
            struct stat created {};
            if (::fstat(m_fd, &created) == 0 && created.st_nlink == 0) {
                ::close(m_fd);
                m_fd = -1;
                continue;
            }
            m_temporaryPath = std::move(candidate);
            registerPending();
        } else if (errno != EEXIST)
            raiseInOutError(inOutCodeFromErrno(errno, true));
    }
    if (m_fd < 0)
        raiseInOutError(inOutCodeFromErrno(EEXIST, true));
}

void ReplacingFile::nameAnonymousFile()
{
    const std::string stem = temporaryStem();
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string candidate = stem + std::to_string(attempt) + ".tmp";
        const TerminationSignalsHeld held;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporaryPath = std::move(candidate);
            registerPending();
            return;
        }
        if (errno != EEXIST)
            raiseInOutError(inOutCodeFromErrno(errno, true));
    }
    raiseInOutError(inOutCodeFromErrno(EEXIST, true));
}

/// Takes the new file's output to the disk while more of it is written: starts writing
/// each new part, lets the parts written out well before it leave the page cache, and
/// syncs every kSyncEvery bytes, so that the sync before the rename waits for the last
/// part only, and a large export does not hold its whole output in memory.  A thread of
/// its own does it, so that the export never waits for the disk on its way; a sync that
/// fails is reported by the next write, or by stop.  Where the file system does not
/// support this, the sync before the rename does the whole work.
class ReplacingFile::Syncer {
public:
    explicit Syncer(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
    ~Syncer() { stop(); }
    Syncer(const Syncer&) = delete;
    Syncer& operator=(const Syncer&) = delete;

    /// The file holds size bytes now; returns the errno of a sync that failed, else 0.
    /// Waits while more than kAheadLimit bytes are not yet known to be on the disk, so that
    /// an export onto a slow disk does not fill the memory with its output.
    int written(std::uint64_t size)
    {
        std::unique_lock lock(m_mutex);
        m_written = size;
        m_changed.notify_one();
        m_released.wait(lock, [&] { return size - m_releasedUpTo <= kAheadLimit || m_error != 0; });
        return m_error;
    }
    /// Ends the thread; returns the errno of a sync that failed, else 0.
    int stop() noexcept
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            m_changed.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
        return m_error;
    }

private:
    void run()
    {
        std::uint64_t started = 0, released = 0, synced = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || m_written > started; });
            if (m_stop || m_error != 0)
                return;
            const std::uint64_t written = m_written;
            lock.unlock();
            int error = 0;
            ::sync_file_range(m_fd, static_cast<off_t>(started), static_cast<off_t>(written - started),
                              SYNC_FILE_RANGE_WRITE);
            started = written;
            if (written - released > kWritebackLag) {
                const std::uint64_t upTo = written - kWritebackLag;
                const auto from = static_cast<off_t>(released);
                const auto length = static_cast<off_t>(upTo - released);
                if (::sync_file_range(m_fd, from, length,
                                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
                    errno != EINVAL && errno != ENOSYS && errno != ESPIPE)
                    error = errno;
                ::posix_fadvise(m_fd, from, length, POSIX_FADV_DONTNEED);
                released = upTo;
            }
            if (error == 0 && written - synced >= kSyncEvery) {
                if (::fdatasync(m_fd) != 0 && errno != EINVAL)
                    error = errno;
                synced = written;
            }
            lock.lock();
            m_error = error;
            m_releasedUpTo = released;
            m_released.notify_one();
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;   ///< m_written or m_stop changed
    std::condition_variable m_released;  ///< m_releasedUpTo or m_error changed
    std::uint64_t m_written = 0;
    std::uint64_t m_releasedUpTo = 0;    ///< bytes on the disk and out of the page cache
    bool m_stop = false;
    int m_error = 0;
    std::thread m_thread;  // last: it starts once the rest is set
};

ReplacingFile::~ReplacingFile()
{
    if (!m_committed)
        discard();
}

void ReplacingFile::discard() noexcept
{
    if (m_syncer) {
        m_syncer->stop();
        m_syncer.reset();
    }
    if (m_fd >= 0 && m_targetPath != "-") {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporaryPath.empty()) {
        ::unlink(m_temporaryPath.c_str());
        // Given up only once the file is gone: a signal in between removes it once more.
        unregisterPending();
        m_temporaryPath.clear();
    }
}

void ReplacingFile::write(const char* bytes, std::size_t count)
{
    if (count == 0)
        return;
    if (!writeAll(m_fd, bytes, count))
        raiseInOutError(inOutCodeFromErrno(errno, false));
    m_flushed += count;
    // The syncing thread is told every few MiB, not at each write: waking a thread has its
    // price.  A smaller file is synced by the sync before the rename alone.
    if (m_streaming || m_withoutSyncer || m_flushed - m_toldSyncer < kTellSyncerEvery)
        return;
    m_toldSyncer = m_flushed;
    if (!m_syncer) {
        try {
            m_syncer = std::make_unique<Syncer>(m_fd);
        } catch (const std::system_error&) {
            m_withoutSyncer = true;  // no thread to be had: the sync before the rename does it all
            return;
        }
    }
    if (const int error = m_syncer->written(m_flushed))
        raiseInOutError(inOutCodeFromErrno(error, false));  // a write that failed on its way to the disk
}

bool ReplacingFile::commit(const std::function<bool()>& mayReplace)
{
    if (m_streaming) {
        m_committed = true;
        if (m_targetPath != "-") {
            const int fd = m_fd;
            m_fd = -1;
            if (::close(fd) != 0)
                raiseInOutError(inOutCodeFromErrno(errno, false));
        }
        return true;
    }
    if (m_syncer) {
        const int error = m_syncer->stop();
        m_syncer.reset();
        if (error != 0)
            raiseInOutError(inOutCodeFromErrno(error, false));
    }
    if (::fsync(m_fd) != 0)
        raiseInOutError(inOutCodeFromErrno(errno, false));
    // The sync may take long: the last moment to give up, with the earlier file intact.
    if (mayReplace && !mayReplace()) {
        discard();
        return false;
    }
    if (m_anonymous)
        nameAnonymousFile();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        raiseInOutError(inOutCodeFromErrno(errno, false));
    if (::rename(m_temporaryPath.c_str(), m_renameTarget.c_str()) != 0)
        raiseInOutError(inOutCodeFromErrno(errno, true));
    unregisterPending();
    m_temporaryPath.clear();
    m_committed = true;
    // Make the rename itself durable; a folder that cannot be synced loses nothing written.
    const int folder = ::open(folderOf(m_renameTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace adif
