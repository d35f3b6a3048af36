// SPDX-License-Identifier: MIT
// Real faults for the export tests, each made in a forked child so that the test program
// itself keeps its /proc, its file-size limit and its sync calls.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>

namespace testfault {

/// Runs body in a forked child and returns the text it returned; "uncaught: " and the
/// message for an exception that left body, and what happened to a child that died.
std::string inChild(const std::function<std::string()>& body);

/// The text a child returns when the fault cannot be made here (the kernel or the user's
/// rights refuse it); the test skips with it as its reason.
std::string cannot(const std::string& why);
bool isCannot(const std::string& report);

/// Hides /proc from the calling process alone (a mount namespace of its own, inside a user
/// namespace for users other than root), so that a file without a name could not be named
/// later and the export writes a named temporary file, as on a file system without
/// nameless files.  "" when done, else why it was not.
std::string hideProc();

/// Files of the calling process cannot grow past limit bytes; SIGXFSZ is ignored, so a
/// write beyond fails with EFBIG as on a full disk.  "" when done, else why it was not.
std::string limitFileSize(rlim_t limit);

/// Every call of the calling process that forces written data to the disk (fsync,
/// fdatasync, syncfs, sync_file_range, sync) fails with EIO from now on, as when the disk
/// reports a write error only at the sync: a seccomp filter.  With fsyncToo false, fsync
/// alone still succeeds: a write error reported once, to a sync made on the way, and not
/// again.  "" when done, else why not.
std::string failSyncCalls(bool fsyncToo = true);

/// No thread can be started in the calling process from now on: clone3 is missing (as
/// in older kernels) and clone fails with EAGAIN for a thread, as when the process is out
/// of them.  A seccomp filter.  "" when done, else why not.
std::string failThreadCreation();

}  // namespace testfault
