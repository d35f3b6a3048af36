// SPDX-License-Identifier: MIT
// Replacing the ADIF file in a folder others may write: files the user may not write, other
// users' symbolic links, killed exports and the temporary files they leave.
#include "AdifExport.h"
#include "ExportTable.h"
#include "FaultChild.h"
#include "LogTable.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
const std::string kEarlier = "an earlier ADIF file\r\n";

using testlog::readFile;
using testlog::writeFile;
/// Runs body in a forked child; its result is the child's exit status (-1 when it died of
/// a signal, which signal receives).  asNobody: the child drops to the user nobody first.
int inChild(const std::function<int()>& body, bool asNobody, int* signal = nullptr)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(100);
        int status = 101;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -2;
    if (WIFSIGNALED(status)) {
        if (signal)
            *signal = WTERMSIG(status);
        return -1;
    }
    return WEXITSTATUS(status);
}

class AdifReplaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testlog::makeScratchFolder("test_replace");
        m_table = (m_dir / "log.dbf").string();
        testlog::writeTable(m_table, testlog::logFields(), {testlog::workedExample()});
        writeFile(m_dir / "log.adi", kEarlier);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    /// Exports the table beside itself; the message of what it threw, or "" on success.
    std::string exportTable() const
    {
        try {
            testlog::exportBeside(m_table);
            return {};
        } catch (const std::exception& error) {
            return error.what();
        }
    }

    std::vector<std::string> listing() const { return testlog::fileNamesIn(m_dir); }

    fs::path m_dir;
    std::string m_table;
};

// Renaming over a file needs only the folder: the export must still refuse a file its user
// may not write.  As root the user is nobody, in a folder open to all, before root's file;
// otherwise the user's own file made read-only.
TEST_F(AdifReplaceTest, KeepsAnEarlierFileTheUserMayNotWrite)
{
    const bool root = ::geteuid() == 0;
    if (root) {
        fs::permissions(m_dir, fs::perms::all);
        fs::permissions(m_dir / "log.adi", fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
    } else {
        fs::permissions(m_dir / "log.adi", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const auto before = listing();
    const int result = inChild([this] { return exportTable() == "File access denied" ? 0 : 1; }, root);
    EXPECT_EQ(result, 0) << "1: replaced, or another error";
    EXPECT_EQ(readFile(m_dir / "log.adi"), kEarlier);
    EXPECT_EQ(listing(), before);
}

// A link that another user planted at the output name is not followed, not even by root:
// the export names the link and writes nothing, neither the link's target nor the link.
TEST_F(AdifReplaceTest, RefusesAnotherUsersLinkAtTheOutputName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root to make";
    writeFile(m_dir / "unrelated.txt", "someone else's file\n");
    fs::remove(m_dir / "log.adi");
    fs::create_symlink(m_dir / "unrelated.txt", m_dir / "log.adi");
    ASSERT_EQ(::lchown((m_dir / "log.adi").c_str(), kNobody, kNobody), 0);
    const auto before = listing();

    const std::string message = exportTable();
    EXPECT_NE(message.find((m_dir / "log.adi").string()), std::string::npos) << message;
    EXPECT_EQ(readFile(m_dir / "unrelated.txt"), "someone else's file\n");
    EXPECT_TRUE(fs::is_symlink(m_dir / "log.adi"));
    EXPECT_EQ(listing(), before);
}

// The user's own link is followed: the file it leads to is replaced, the link stays.
TEST_F(AdifReplaceTest, FollowsTheUsersOwnLink)
{
    fs::create_directory(m_dir / "elsewhere");
    writeFile(m_dir / "elsewhere" / "kept.adi", kEarlier);
    fs::remove(m_dir / "log.adi");
    fs::create_symlink("elsewhere/kept.adi", m_dir / "log.adi");

    EXPECT_EQ(exportTable(), "");
    EXPECT_TRUE(fs::is_symlink(m_dir / "log.adi"));
    EXPECT_NE(readFile(m_dir / "elsewhere" / "kept.adi"), kEarlier);
    EXPECT_EQ(readFile(m_dir / "elsewhere" / "kept.adi").rfind("Quillon to ADIF Converter by Varden\r\n", 0), 0u);
}

// An export killed halfway (SIGKILL: no handler runs) leaves the folder as it was where its
// new file had no name yet; a named temporary file is left behind, and the next export
// into the folder removes it.  Either way the earlier ADIF file stays.
TEST_F(AdifReplaceTest, KilledExportLeavesNothingForGood)
{
    testlog::writeTable(m_table, testlog::logFields(), std::vector<testlog::Record>(5000, testlog::workedExample()));
    class KillHalfway : public TNullProgress {
    public:
        void SetPosition(int value) override
        {
            if (value == 2500)
                std::raise(SIGKILL);
        }
    };
    const int probe = ::open(m_dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool namelessFiles = probe >= 0;
    if (probe >= 0)
        ::close(probe);
    constexpr int kCannotHideProc = 77;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "the file system's choice");
        writeFile(m_dir / "log.adi", kEarlier);
        const auto before = listing();
        int signal = 0;
        const int result = inChild(
            [this, named] {
                if (named && !testfault::hideProc().empty())
                    return kCannotHideProc;
                KillHalfway progress;
                testlog::exportBeside(m_table, progress);
                return 0;
            },
            false, &signal);
        if (result == kCannotHideProc) {
            std::cout << "[  SKIPPED ] named temporary files: no mount namespace can be made here\n";
            continue;
        }
        ASSERT_EQ(result, -1);
        EXPECT_EQ(signal, SIGKILL);
        EXPECT_EQ(readFile(m_dir / "log.adi"), kEarlier);
        if (namelessFiles && !named)
            EXPECT_EQ(listing(), before);
        else
            EXPECT_EQ(listing().size(), before.size() + 1);
        EXPECT_EQ(exportTable(), "");
        EXPECT_EQ(listing(), before);
        EXPECT_NE(readFile(m_dir / "log.adi"), kEarlier);
    }
}

// Named temporary files of exports whose process no longer runs are removed by the next
// export into the folder; those of running processes, of other users and other names stay.
TEST_F(AdifReplaceTest, RemovesTemporaryFilesOfProcessesThatNoLongerRun)
{
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);

    const std::vector<std::string> stale = {".log.adi." + dead + ".0.tmp", ".other.adi." + dead + ".7.tmp"};
    std::vector<std::string> kept = {".log.adi.1.0.tmp",  // process 1 runs
                                     ".log.adi.tmp", "log.adi." + dead + ".0.tmp", ".log.adi." + dead + ".x.tmp"};
    if (::geteuid() == 0) {
        const std::string theirs = ".theirs.adi." + dead + ".0.tmp";
        writeFile(m_dir / theirs, "another user's\n");
        ASSERT_EQ(::chown((m_dir / theirs).c_str(), kNobody, kNobody), 0);
        kept.push_back(theirs);
    }
    for (const std::string& name : stale)
        writeFile(m_dir / name, "left by a killed export\n");
    for (const std::string& name : kept)
        writeFile(m_dir / name, "not ours to remove\n");
    // An export in another process namespace or on another machine: its number names no
    // process here, but it holds its file while it writes.
    const std::string held = ".log.adi." + dead + ".1.tmp";
    writeFile(m_dir / held, "being written elsewhere\n");
    const int writer = ::open((m_dir / held).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &whole), 0);

    EXPECT_EQ(exportTable(), "");
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(m_dir / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(m_dir / name)) << name;
    EXPECT_TRUE(fs::exists(m_dir / held));
    ::close(writer);  // that export is killed: its file is left behind now
    EXPECT_EQ(exportTable(), "");
    EXPECT_FALSE(fs::exists(m_dir / held));
}

}  // namespace
