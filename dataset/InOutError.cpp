// SPDX-License-Identifier: MIT
// The I/O error codes of failed file operations and the texts users know them by.
#include "InOutError.h"

#include "SysUtils.h"

#include <cerrno>
#include <system_error>

namespace {

/// Whether code is one of the codes that have a name of their own (inOutErrorText).
bool isNamedCode(int code)
{
    switch (code) {
    case kInOutFileNotFound:
    case kInOutInvalidFilename:
    case kInOutTooManyOpenFiles:
    case kInOutFileAccessDenied:
    case kInOutReadBeyondEnd:
    case kInOutDiskFull:
    case kInOutInvalidNumericInput:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string inOutErrorText(int code)
{
    switch (code) {
    case kInOutFileNotFound: return "File not found";
    case kInOutInvalidFilename: return "Invalid filename";
    case kInOutTooManyOpenFiles: return "Too many open files";
    case kInOutFileAccessDenied: return "File access denied";
    case kInOutReadBeyondEnd: return "Read beyond end of file";
    case kInOutDiskFull: return "Disk full";
    case kInOutInvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

int inOutCodeFromErrno(int error, bool creating)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return creating ? kInOutInvalidFilename : kInOutFileNotFound;
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return kInOutInvalidFilename;
    case EMFILE:
    case ENFILE:
        return kInOutTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EBADF:  // writing through a handle opened for reading
        return kInOutFileAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return kInOutDiskFull;
    case EIO:
        return kInOutWriteFault;
    default:
        // Keep the named codes for the errors they name: an errno that happens to share
        // one of their numbers must not read as, say, "File access denied".
        return isNamedCode(error) ? kInOutWriteFault : error;
    }
}

void raiseInOutError(int code)
{
    throw EInOutError(inOutErrorText(code), code);
}

void raiseFileError(int error, const std::string& fileName, bool creating)
{
    const int code = inOutCodeFromErrno(error, creating);
    if (isNamedCode(code))
        raiseInOutError(code);
    // A bare number tells the user nothing: the system's own words, and where.
    throw EInOutError(std::generic_category().message(error) + " on \"" + fileName + "\"", code);
}
