// SPDX-License-Identifier: MIT
// The I/O error codes of failed file operations and the texts users know them by.
#pragma once

#include <string>

/// Codes whose texts users know; any other code reads as "I/O error <code>".
constexpr int kInOutFileNotFound = 2;
constexpr int kInOutInvalidFilename = 3;
constexpr int kInOutTooManyOpenFiles = 4;
constexpr int kInOutFileAccessDenied = 5;
constexpr int kInOutWriteFault = 29;
constexpr int kInOutReadBeyondEnd = 100;
constexpr int kInOutDiskFull = 101;
constexpr int kInOutInvalidNumericInput = 106;

/// The text of an I/O error code: 2 "File not found", 3 "Invalid filename", 4 "Too many
/// open files", 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
/// 106 "Invalid numeric input", any other "I/O error <code>".
std::string inOutErrorText(int code);

/// The I/O error code for a POSIX errno.  creating: the error came from creating the file
/// (a missing folder is then a bad file name rather than a missing file).  A full disk, a
/// full quota and a file-size limit are all "Disk full".
int inOutCodeFromErrno(int error, bool creating);

/// Throws EInOutError with the code and its text.
[[noreturn]] void raiseInOutError(int code);
/// Throws EInOutError for the POSIX errno of an operation on fileName: with the named text
/// when the code has one ("Disk full"), else with the system's text and the file, as
/// "Input/output error on \"<file>\"" (the code is inOutCodeFromErrno's either way).
[[noreturn]] void raiseFileError(int error, const std::string& fileName, bool creating = false);
