// SPDX-License-Identifier: MIT
// Writing a backup copy: temporary file, fsync, rename, fsync of the folder.
#include "TableBackup.h"

#include "InOutError.h"
#include "SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

/// Closes a descriptor when the copy leaves early; removes the temporary file unless kept.
struct TempFile {
    // Stays empty until mkstemp succeeds, so an early failure leaves the destructor nothing to
    // unlink.
    std::string path;
    int fd = -1;
    // Set once the rename has succeeded: the temporary name then no longer exists, and the copy
    // now lives under the target name.
    bool keep = false;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
};

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void fail(const std::string& target, const std::string& what, int error)
{
    // An error number of 0 becomes EIO, so every failure still carries an I/O code and text.
    const int code = inOutCodeFromErrno(error != 0 ? error : EIO, true);
    throw EInOutError("Cannot keep the backup \"" + target + "\" (" + what + "): " + inOutErrorText(code), code);
}

// Examples: "data/t.bak" gives "data", "/t.bak" gives "/", and "t.bak" gives ".".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The new extension's case follows the old one. "data/Sales.dbf" with "bak" gives
// "data/Sales.bak". "SALES.DBF" gives "SALES.BAK". "notes" gives "notes.BAK".
std::string BackupFileNameFor(const std::string& fileName, const std::string& extension)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder name, not to an extension: "a.b/c" has none.
    const bool hasExtension = dot != std::string::npos && dot >= start;
    const std::string base = hasExtension ? fileName.substr(0, dot) : fileName;
    bool lower = hasExtension && dot + 1 < fileName.size();
    if (hasExtension)
        for (std::size_t i = dot + 1; i < fileName.size(); ++i)
            if (!std::islower(static_cast<unsigned char>(fileName[i])))
                lower = false;
    std::string ext = extension;
    for (char& c : ext)
        c = static_cast<char>(lower ? std::tolower(static_cast<unsigned char>(c)) : std::toupper(static_cast<unsigned char>(c)));
    return base + "." + ext;
}

void WriteBackupCopy(const std::string& source, const std::string& target)
{
    Descriptor in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        fail(target, "reading " + source, errno);
    struct stat info {};
    if (::fstat(in.fd, &info) != 0)
        fail(target, "reading " + source, errno);

    TempFile temp;
    // The temporary file sits beside the target, so the rename stays within one file system.
    std::string pattern = target + ".XXXXXX";
    temp.fd = ::mkstemp(pattern.data());
    if (temp.fd < 0)
        fail(target, "creating it", errno);
    temp.path = pattern;
    ::fchmod(temp.fd, info.st_mode & 0666);

    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(target, "reading " + source, errno);
        }
        if (got == 0)
            break;
        // A write may take fewer bytes than offered, so the loop goes on until the whole chunk is
        // written. A write of 0 bytes counts as a full disk.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(temp.fd, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                fail(target, "writing it", errno);
            }
            if (put == 0)
                fail(target, "writing it", ENOSPC);
            done += put;
        }
    }
    // The data must reach the disk before the rename, or a crash could leave the target name on an
    // incomplete copy.
    if (::fsync(temp.fd) != 0)
        fail(target, "writing it", errno);
    const int fd = temp.fd;
    // The descriptor is cleared before close, so the destructor never closes it a second time,
    // even when close fails.
    temp.fd = -1;
    if (::close(fd) != 0)
        fail(target, "writing it", errno);
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        fail(target, "renaming it", errno);
    temp.keep = true;
    // Forcing the folder to disk makes the rename itself survive a crash.
    Descriptor folder;
    folder.fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // EINVAL: a file system that keeps nothing to force for a folder.
    if (folder.fd < 0 || (::fsync(folder.fd) != 0 && errno != EINVAL))
        fail(target, "writing its folder", errno);
}
