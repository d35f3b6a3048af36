// SPDX-License-Identifier: MIT
// Real faults for the export tests, each made in a forked child.
#include "FaultChild.h"

#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfault {

namespace {

// Every report made by cannot() starts with this prefix, and isCannot() looks for it, so a test
// can tell a fault that cannot be made on this machine from a real failure.
constexpr std::string_view kCannot = "cannot make the fault here: ";

// Reads errno directly, so it must be called before any other call can change errno; the result is
// the call's name, ": " and the error's text.
std::string failed(const char* call)
{
    return std::string(call) + ": " + std::strerror(errno);
}

/// Writes text to the file at path; false (errno set) when it cannot.
bool writeTo(const char* path, const std::string& text)
{
    // Opened without O_CREAT or O_TRUNC, so only a file that already exists is written, such as
    // the /proc/self files that hideProc writes.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A short write also counts as failure; errno is saved across close() so that the caller's
    // failed() reports the write's error and not close's.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    ::close(fd);
    errno = error;
    return written;
}

}  // namespace

// The pipe carries the child's report. The child writes all of it and calls _exit(0). The parent
// closes its own write end first, because otherwise read() would never see end of file. It reads
// until the child's end closes, then reaps the child and appends any abnormal end to the report.
std::string inChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return failed("pipe");
    const pid_t child = ::fork();
    if (child < 0)
        return failed("fork");
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("uncaught: ") + error.what();
        } catch (...) {
            report = "uncaught: something that is no exception";
        }
        // A pipe write may take only part of the text, so this loops; on an error it stops, and
        // the parent gets whatever arrived.
        for (std::size_t sent = 0; sent < report.size();) {
            const ssize_t n = ::write(channel[1], report.data() + sent, report.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);  // no handlers, no destructors of the test program's objects
    }
    ::close(channel[1]);
    std::string report;
    char chunk[4096];
    for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    // The child must be reaped even after its report has arrived, so that a death by signal after
    // the write is still seen.
    if (::waitpid(child, &status, 0) != child)
        return report + " (lost the child: " + std::strerror(errno) + ")";
    if (WIFSIGNALED(status))
        return report + " (the child died of signal " + std::to_string(WTERMSIG(status)) + ")";
    // Shows the raw wait status, not the exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return report + " (the child ended with status " + std::to_string(status) + ")";
    return report;
}

std::string cannot(const std::string& why)
{
    return std::string(kCannot) + why;
}

bool isCannot(const std::string& report)
{
    return report.starts_with(kCannot);
}

std::string hideProc()
{
    // Root makes a mount namespace; any other user makes it inside a user namespace of its
    // own, where it may mount, keeping its user and group numbers.
    if (::unshare(CLONE_NEWNS) != 0) {
        // The ids are read before the new user namespace exists, because until the maps are
        // written the process sees itself under the overflow id.
        const std::string uid = std::to_string(::geteuid());
        const std::string gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return failed("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        // The kernel accepts an unprivileged gid_map only after setgroups is denied, so the order
        // matters. Each map sends one id to itself.
        if (!writeTo("/proc/self/setgroups", "deny") || !writeTo("/proc/self/uid_map", uid + " " + uid + " 1") ||
            !writeTo("/proc/self/gid_map", gid + " " + gid + " 1"))
            return failed("mapping the user into its namespace");
    }
    // Private first, so that the mount below stays in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making / private");
    // An empty tmpfs over /proc leaves no /proc/self/fd entries through which a nameless file
    // could be named.
    if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
        return failed("mounting a tmpfs over /proc");
    return {};
}

std::string limitFileSize(rlim_t limit)
{
    // Ignoring the signal first makes a write past the limit return EFBIG instead of killing the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit bounds {};
    ::getrlimit(RLIMIT_FSIZE, &bounds);
    // Only the soft limit changes; the hard limit read above stays, and setrlimit fails when limit
    // exceeds it.
    bounds.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &bounds) != 0)
        return failed("setrlimit(RLIMIT_FSIZE)");
    return {};
}

std::string failSyncCalls(bool fsyncToo)
{
    // The default is to allow, so only the calls given rules below fail.
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return "seccomp_init failed";
    int result = 0;
    for (const int call : {SCMP_SYS(fsync), SCMP_SYS(fdatasync), SCMP_SYS(syncfs), SCMP_SYS(sync_file_range),
                           SCMP_SYS(sync)}) {
        // Once a rule fails, the remaining ones are skipped. fsync gets no rule when fsyncToo is
        // false.
        if (result == 0 && (fsyncToo || call != SCMP_SYS(fsync)))
            result = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EIO), call, 0);
    }
    // libseccomp sets no_new_privs first, so that no privilege is needed.
    if (result == 0)
        result = ::seccomp_load(filter);
    ::seccomp_release(filter);
    // libseccomp returns a negated errno, hence -result.
    if (result != 0)
        return std::string("loading the seccomp filter: ") + std::strerror(-result);
    // The filter is in place only if a sync really fails now.
    const int probe = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Counts as success only when fdatasync fails with exactly EIO.
    const bool fails = probe >= 0 && ::fdatasync(probe) != 0 && errno == EIO;
    if (probe >= 0)
        ::close(probe);
    return fails ? std::string() : std::string("fdatasync does not fail under the seccomp filter");
}

std::string failThreadCreation()
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return "seccomp_init failed";
    // With ENOSYS from clone3, a library that tries clone3 first falls back to clone.
    int result = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    // The masked comparison matches only a clone whose flags include CLONE_THREAD, so fork-style
    // clones still work.
    if (result == 0)
        result = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(clone), 1,
                                    SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    if (result == 0)
        result = ::seccomp_load(filter);
    ::seccomp_release(filter);
    if (result != 0)
        return std::string("loading the seccomp filter: ") + std::strerror(-result);
    return {};
}

}  // namespace testfault
