// SPDX-License-Identifier: MIT
// The I/O error texts and the error codes that failed file operations map to.
#include "InOutError.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

TEST(InOutError, TextsByCode)
{
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},           {3, "Invalid filename"}, {4, "Too many open files"},
        {5, "File access denied"},       {100, "Read beyond end of file"}, {101, "Disk full"},
        {106, "Invalid numeric input"},  {29, "I/O error 29"},   {0, "I/O error 0"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(inOutErrorText(code), text) << code;
}

TEST(InOutError, CodesFromErrno)
{
    const struct {
        int error;
        bool creating;
        int code;
    } cases[] = {
        {ENOSPC, false, 101}, {EFBIG, false, 101}, {EDQUOT, false, 101}, {EACCES, true, 5},
        {EROFS, true, 5},     {ENOENT, true, 3},   {ENOTDIR, true, 3},   {ENOENT, false, 2},
        {EMFILE, true, 4},
        // EIO shares its number with "File access denied" and must not read as it.
        {EIO, false, 29},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inOutCodeFromErrno(c.error, c.creating), c.code) << c.error;
    try {
        raiseInOutError(inOutCodeFromErrno(EFBIG, false));
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "Disk full");
        EXPECT_EQ(error.ErrorCode, 101);
    }
}

// Issue 20: a bare "I/O error 29" told the user nothing.
// I/O errors without a text of their own name the file and give the system's words.
TEST(InOutError, AnErrorWithoutANamedTextNamesTheFileAndTheSystemsText)
{
    try {
        raiseFileError(EIO, "/media/log/LOG.DBF");
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Input/output error on \"/media/log/LOG.DBF\"");
        EXPECT_EQ(e.ErrorCode, 29);
    }
    try {
        raiseFileError(ENOSPC, "/media/log/LOG.DBF");
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
}
