// SPDX-License-Identifier: MIT
// quillon2adif-cli as a user runs it: exit codes, summary and error lines, outputs, the table untouched.
#include "LogTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kProgram = "quillon2adif-cli";
const std::string kHeader =
    "Quillon to ADIF Converter by Varden\r\nCopyright (C) 2000 Varden\r\n<EOH>\r\n\n\r\r\n";
const std::string kWorkedExampleLine =
    "<QSO_DATE:8>20001119 <TIME_ON:4>1435 <CALL:6>N0CALL <BAND:3>20M <MODE:2>CW <RST_SENT:3>599 "
    "<RST_RCVD:3>579 <IOTA:6>EU-005 <QSL_SENT:1>Y <QSL_RCVD:1>Y <NAME:9>Ana - QRP <EOR>\r\n";

using testlog::readFile;
struct CliRun {
    int exitCode = -1;
    std::string out, err;
};

class CliTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testlog::makeScratchFolder("test_cli");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    /// A log with the worked example and one deleted record.
    std::string writeLog(const std::string& name)
    {
        testlog::Record deleted = testlog::workedExample();
        deleted.deleted = true;
        testlog::writeTable(path(name), testlog::logFields(), {testlog::workedExample(), deleted});
        return path(name);
    }

    /// Starts the converter in the test folder; its stdout and stderr go to files there.
    /// closedOutput: it starts with standard output closed.  The signal, when given, is
    /// left to its default action, whatever the test runner does with it.
    pid_t start(const std::vector<std::string>& args, bool closedOutput = false, int defaultSignal = 0) const
    {
        const std::string outPath = path("stdout.txt"), errPath = path("stderr.txt");
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::close(out);
            ::close(err);
            if (closedOutput)
                ::close(STDOUT_FILENO);
            if (defaultSignal != 0)
                std::signal(defaultSignal, SIG_DFL);
            // The code pages follow the user's language; these outputs are the 437 / 1252 ones.
            ::setenv("LC_ALL", "C", 1);
            std::vector<char*> argv{const_cast<char*>(m_program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(m_program.c_str(), argv.data());
            ::_exit(127);
        }
        return child;
    }

    /// Waits for the converter; exitCode stays -1 when a signal ended it.
    CliRun finish(pid_t child, int* status = nullptr) const
    {
        CliRun result;
        int waitStatus = 0;
        ::waitpid(child, &waitStatus, 0);
        if (status != nullptr)
            *status = waitStatus;
        result.exitCode = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
        result.out = readFile(path("stdout.txt"));
        result.err = readFile(path("stderr.txt"));
        fs::remove(path("stdout.txt"));
        fs::remove(path("stderr.txt"));
        return result;
    }

    CliRun run(const std::vector<std::string>& args, bool closedOutput = false) const
    {
        return finish(start(args, closedOutput));
    }

    fs::path m_dir;
    std::string m_program = QUILLON_CLI;  ///< the converter that start runs
};

TEST_F(CliTest, ConvertsBesideTheTableAndLeavesTheTableAlone)
{
    const std::string table = writeLog("LOG.DBF");
    const std::string before = readFile(table);
    const CliRun r = run({table});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kProgram + ": " + table + ": 1 record written, 1 deleted record skipped, output " +
                         path("LOG.adi") + "\n");
    EXPECT_EQ(readFile(path("LOG.adi")), kHeader + kWorkedExampleLine);
    EXPECT_EQ(readFile(table), before);
}

// The converter opens the path it is given and nothing else, to convert or to check: a
// table of that name beside the converter itself is not taken in its place (that fallback
// belongs to the window).
TEST_F(CliTest, OpensExactlyThePathGiven)
{
    fs::create_directories(m_dir / "bin");
    fs::create_directories(m_dir / "work");
    m_program = path("bin/" + kProgram);
    fs::copy_file(QUILLON_CLI, m_program);
    writeLog("bin/LOG.DBF");
    const std::string missing = path("work/LOG.DBF");
    for (const std::vector<std::string>& args : {std::vector<std::string>{missing}, {"--check", missing}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args.front();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kProgram + ": " + missing + ": Open: Table file not found : " + missing + ".\n");
    }
    EXPECT_FALSE(fs::exists(path("bin/LOG.adi")));
    EXPECT_FALSE(fs::exists(path("work/LOG.adi")));
}

// A folder, a named pipe or a device named as a table is refused at once (a pipe must not
// hang the converter), to convert or to check, and nothing is written.
TEST_F(CliTest, RefusesWhatIsNoTableFile)
{
    fs::create_directory(path("FOLDER.DBF"));
    ASSERT_EQ(::mkfifo(path("PIPE.DBF").c_str(), 0600), 0);
    for (const std::string& table : {path("FOLDER.DBF"), path("PIPE.DBF"), std::string("/dev/null")}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{table}, {"--check", table}}) {
            const CliRun r = run(args);
            EXPECT_EQ(r.exitCode, 1) << args.front() << " " << table;
            EXPECT_EQ(r.err,
                      kProgram + ": " + table + ": Cannot open file \"" + table + "\": it is not a regular file.\n");
        }
    }
    EXPECT_FALSE(fs::exists("/dev/null.adi"));
    EXPECT_EQ(testlog::fileNamesIn(m_dir), (std::vector<std::string>{"FOLDER.DBF", "PIPE.DBF"}));
}

TEST_F(CliTest, WritesToStandardOutputWithDash)
{
    const std::string table = writeLog("log.dbf");
    const CliRun r = run({"-o", "-", table});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kHeader + kWorkedExampleLine);
    EXPECT_NE(r.err.find("output standard output"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("log.adi")));
}

TEST_F(CliTest, WritesToTheNamedOutput)
{
    const std::string table = writeLog("log.dbf");
    const CliRun r = run({table, "--output", path("contest.adi")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(path("contest.adi")), kHeader + kWorkedExampleLine);
    EXPECT_FALSE(fs::exists(path("log.adi")));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  ///< the line before the usage line
};
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}
class CliUsage : public CliTest, public testing::WithParamInterface<UsageCase> {};
TEST_P(CliUsage, ExitsWithTwoAndTheUsageLine)
{
    writeLog("a.dbf");
    writeLog("b.dbf");
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
        args.push_back(a == "A" ? path("a.dbf") : a == "B" ? path("b.dbf") : a);
    const CliRun r = run(args);
    EXPECT_EQ(r.exitCode, 2);
    // Every message names the program alike, getopt's complaints included.
    EXPECT_EQ(r.err.rfind(kProgram + ": " + GetParam().message + "\n"
                              "Usage: quillon2adif-cli [-o OUT.adi | -o -] TABLE...\n",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(path("a.adi")));
    EXPECT_FALSE(fs::exists(path("out.adi")));
}
INSTANTIATE_TEST_SUITE_P(
    BadUsage, CliUsage,
    testing::Values(
        UsageCase{"NoTable", {}, "no table given"},
        UsageCase{"UnknownOption", {"-x", "A"}, "unknown option '-x'"},
        UsageCase{"UnknownLongOption", {"A", "--frobnicate=1"}, "unknown option '--frobnicate'"},
        UsageCase{"OutputWithoutName", {"A", "-o"}, "option '-o' requires an argument"},
        UsageCase{"LongOutputWithoutName", {"A", "--out"}, "option '--output' requires an argument"},
        UsageCase{"HelpWithAValue", {"--help=yes", "A"}, "option '--help' takes no argument"},
        UsageCase{"EmptyOutputName", {"-o", "", "A"}, "the output file name is empty"},
        UsageCase{"UnknownFormat", {"--format=adif2", "A"}, "unknown format 'adif2'; give classic, adif3 or adx"},
        UsageCase{"OneOutputForTwoTables",
                  {"-o", "out.adi", "A", "B"},
                  "-o FILE takes one table; convert several tables beside themselves"},
        // Two ADIF files one after the other are not one ADIF file.
        UsageCase{"StandardOutputForTwoTables",
                  {"-o", "-", "A", "B"},
                  "-o - takes one table; convert several tables beside themselves"}),
    [](const testing::TestParamInfo<UsageCase>& p) { return p.param.name; });

// Started with standard output closed, a table must not get descriptor 1 (the ADIF bytes
// would go into the table's descriptor); "-o -" and --check then have nowhere to write.
TEST_F(CliTest, ClosedStandardOutput)
{
    const std::string table = writeLog("LOG.DBF");
    const std::string before = readFile(table);
    const CliRun toOutput = run({"-o", "-", table}, true);
    EXPECT_EQ(toOutput.exitCode, 1);
    EXPECT_EQ(toOutput.err, kProgram + ": " + table + ": standard output is closed.\n");
    const CliRun check = run({"--check", table}, true);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.err, kProgram + ": " + table + ": standard output is closed.\n");
    const CliRun beside = run({table}, true);
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_EQ(readFile(path("LOG.adi")), kHeader + kWorkedExampleLine);
    EXPECT_EQ(readFile(table), before);
}

/// Whether process pid has the new ADIF file open: a file without a name in m_dir (shown
/// as "#INODE (deleted)") or a named temporary file there.
bool writingNewFile(pid_t pid, const fs::path& dir)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        const std::string prefix = dir.string() + "/";
        if (!error && target.starts_with(prefix) &&
            (target.compare(prefix.size(), 1, "#") == 0 || target.ends_with(".tmp")))
            return true;
    }
    return false;
}

// Ended by a signal halfway through a large log, the converter still dies of that signal
// but leaves no temporary file, and the earlier ADIF file as it was.
class CliSignal : public CliTest, public testing::WithParamInterface<int> {};
TEST_P(CliSignal, LeavesNoTemporaryFileAndTheEarlierFile)
{
    const int signal = GetParam();
    const std::string table = path("BIG.DBF");
    ASSERT_EQ(std::system((std::string(QUILLON_GENLOG) + " --records 300000 " + table + " >/dev/null").c_str()), 0);
    const std::string earlier = "an earlier ADIF file\r\n";
    // The conversion takes a fraction of a second; a run that ends before the temporary
    // file is seen, or before the signal reaches it, is tried again.
    bool interrupted = false;
    for (int attempt = 0; attempt < 10 && !interrupted; ++attempt) {
        std::ofstream(path("BIG.adi"), std::ios::binary) << earlier;
        const pid_t child = start({table}, false, signal);
        bool exited = false;
        while (!writingNewFile(child, m_dir) && !exited) {
            int status = 0;
            exited = ::waitpid(child, &status, WNOHANG) == child;
        }
        if (exited) {
            fs::remove(path("stdout.txt"));
            fs::remove(path("stderr.txt"));
            continue;
        }
        ::kill(child, signal);
        int status = 0;
        const CliRun r = finish(child, &status);
        if (!WIFSIGNALED(status)) {  // it finished between the look and the signal
            EXPECT_EQ(r.exitCode, 0) << r.err;
            continue;
        }
        EXPECT_EQ(WTERMSIG(status), signal);
        interrupted = true;
    }
    ASSERT_TRUE(interrupted) << "every run ended before its new file was seen";
    EXPECT_EQ(testlog::fileNamesIn(m_dir), (std::vector<std::string>{"BIG.DBF", "BIG.DBT", "BIG.adi"}));
    EXPECT_EQ(readFile(path("BIG.adi")), earlier);
}
INSTANTIATE_TEST_SUITE_P(Termination, CliSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& p) { return std::string(::sigabbrev_np(p.param)); });

// A failed table does not stop the others; the message is the window's, with its full stop.
TEST_F(CliTest, FailedTableExitsWithOneAndTheOthersStillConvert)
{
    auto fields = testlog::logFields();
    std::erase_if(fields, [](const testlog::Field& f) { return f.name == "iota"; });
    testlog::writeTable(path("bad.dbf"), fields, {testlog::workedExample()});
    const std::string good = writeLog("good.dbf");
    const CliRun r = run({path("bad.dbf"), good});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(kProgram + ": " + path("bad.dbf") + ": Dbf1: Field 'iota' not found.\n"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(path("bad.adi")));
    EXPECT_EQ(readFile(path("good.adi")), kHeader + kWorkedExampleLine);
}

TEST_F(CliTest, RefusesAnOutputNamingTheTableOrItsMemo)
{
    auto fields = testlog::withField(testlog::logFields(), "note", {"note", 'M', 10});
    testlog::Record r = testlog::workedExample();
    testlog::writeTable(path("log.dbf"), fields, {r});
    const std::string table = readFile(path("log.dbf")), memo = readFile(path("log.dbt"));
    for (const std::string& output : {path("log.dbf"), path("log.dbt")}) {
        const CliRun refused = run({"-o", output, path("log.dbf")});
        EXPECT_EQ(refused.exitCode, 1) << output;
        EXPECT_NE(refused.err.find(kProgram + ": " + path("log.dbf") + ": "), std::string::npos) << refused.err;
    }
    EXPECT_EQ(readFile(path("log.dbf")), table);
    EXPECT_EQ(readFile(path("log.dbt")), memo);
}

TEST_F(CliTest, MissingTableExitsWithOne)
{
    const CliRun r = run({path("nothing.dbf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind(kProgram + ": " + path("nothing.dbf") + ": ", 0), 0u) << r.err;
}

// The engine's repair of a wrong record count reaches the user as one warning line.
TEST_F(CliTest, HeaderRepairIsAWarning)
{
    std::vector<testlog::Record> records(10, testlog::workedExample());
    testlog::writeTable(path("log.dbf"), testlog::logFields(), records);
    {
        std::fstream table(path("log.dbf"), std::ios::binary | std::ios::in | std::ios::out);
        table.seekp(4);
        table.put(12);
    }
    const CliRun r = run({path("log.dbf")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(kProgram + ": " + path("log.dbf") +
                         ": warning: Invalid Record Count, RecordCount in Hdr : 12, expected : 10\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(": 10 records written, 0 deleted records skipped, output "), std::string::npos) << r.err;
}

TEST_F(CliTest, HelpAndVersion)
{
    const CliRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: quillon2adif-cli [-o OUT.adi | -o -] TABLE...\n", 0), 0u) << help.out;
    const CliRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("quillon2adif-cli 1.0\n", 0), 0u) << version.out;
}

TEST_F(CliTest, ConvertsTheSampleLogBesideIt)
{
    const fs::path samples = QUILLON_SAMPLES_DIR;
    fs::copy_file(samples / "QUILLON.DBF", m_dir / "QUILLON.DBF");
    fs::copy_file(samples / "QUILLON.DBT", m_dir / "QUILLON.DBT");
    const CliRun r = run({path("QUILLON.DBF")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The sample's first record is the worked example.
    const std::string adif = readFile(path("QUILLON.adi"));
    EXPECT_EQ(adif.substr(0, kHeader.size() + kWorkedExampleLine.size()), kHeader + kWorkedExampleLine);
    EXPECT_EQ(readFile(path("QUILLON.DBF")), readFile(samples / "QUILLON.DBF"));
}

// --check: a small log whose problems are known, line by line, then the exit statuses.
TEST_F(CliTest, CheckListsEachProblemAndWritesNoAdifFile)
{
    auto contact = [](std::map<std::string, std::string> changes, bool deleted = false) {
        testlog::Record r = testlog::workedExample();
        for (auto& [name, value] : changes)
            r.values[name] = value;
        r.deleted = deleted;
        return r;
    };
    const std::string table = path("LOG.DBF");
    testlog::writeTable(table, testlog::logFields(),
                        {testlog::workedExample(), contact({{"call", "N0 CALL"}, {"mode", "PSK31"}}),
                         contact({{"call", ""}}, true), contact({{"Time", "24:00"}, {"freq", "29.800"}}),
                         contact({{"mode", "USB"}, {"name", "J\x94rg"}})});
    const std::string before = readFile(table);
    const CliRun r = run({"--check", table});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, table + ":2:CALL: error: CALL \"N0 CALL\" holds \" \"; a call has letters, digits and \"/\" only\n" +
                         table + ":2:MODE: warning: MODE \"PSK31\" is an ADIF submode: importers expect MODE PSK, SUBMODE PSK31\n" +
                         table + ":4:TIME_ON: error: TIME_ON \"2400\" has hours above 23\n" +
                         table + ":4:BAND: error: BAND \"29.800\" is not an ADIF band\n" +
                         table + ":5:MODE: warning: MODE \"USB\" is an ADIF submode: importers expect MODE SSB, SUBMODE USB\n" +
                         table + ":5:NAME: warning: NAME \"J\\xF6rg\" holds the byte 0xF6, outside printable ASCII\n");
    EXPECT_EQ(r.err, kProgram + ": " + table + ": 4 records checked, 3 errors in 2 records, 3 warnings\n");
    EXPECT_FALSE(fs::exists(path("LOG.adi")));
    EXPECT_EQ(readFile(table), before);
}

// --check --format: the same log as the ADIF 3 file writes it (the submodes are fine, the
// letters outside ASCII a note with their ASCII form); --format converts into that file.
TEST_F(CliTest, CheckAndConvertInTheFormatAskedFor)
{
    testlog::Record contact = testlog::workedExample();
    contact.values["mode"] = "USB";
    contact.values["name"] = "J\x94rg";
    const std::string table = path("LOG.DBF");
    testlog::writeTable(table, testlog::logFields(), {contact});
    const CliRun r = run({"--check", "--format=adif3", table});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, table + ":1:NAME: note: NAME \"J\\xF6rg\" holds letters outside ASCII: the ADIF 3 file writes it as "
                             "\"Jorg\"\n");
    EXPECT_EQ(r.err, kProgram + ": " + table + ": 1 record checked, no errors, 0 warnings, 1 note\n");
    EXPECT_EQ(run({"-c", "-f", "adx", table}).out, "");

    const CliRun adx = run({"-f", "adx", "--station-callsign=k8oam", table});
    EXPECT_EQ(adx.exitCode, 0) << adx.err;
    EXPECT_EQ(adx.err, kProgram + ": " + table + ": 1 record written, 0 deleted records skipped, output " +
                           path("LOG.adx") + "\n");
    const std::string file = readFile(path("LOG.adx"));
    EXPECT_NE(file.find("<MODE>SSB</MODE><SUBMODE>USB</SUBMODE>"), std::string::npos) << file;
    EXPECT_NE(file.find("<NAME>Jorg</NAME><NAME_INTL>J\xC3\xB6rg</NAME_INTL>"), std::string::npos) << file;
    EXPECT_NE(file.find("<STATION_CALLSIGN>K8OAM</STATION_CALLSIGN>"), std::string::npos) << file;
    EXPECT_FALSE(fs::exists(path("LOG.adi")));
}

TEST_F(CliTest, CheckExitStatuses)
{
    const std::string clean = writeLog("clean.dbf");
    testlog::Record submode = testlog::workedExample();
    submode.values["mode"] = "PSK31";
    testlog::writeTable(path("warn.dbf"), testlog::logFields(), {submode});
    testlog::Record noCall = testlog::workedExample();
    noCall.values["call"] = "";
    testlog::writeTable(path("bad.dbf"), testlog::logFields(), {noCall});

    const CliRun ok = run({"--check", clean, path("warn.dbf")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;  // warnings alone pass
    EXPECT_EQ(ok.err, kProgram + ": " + clean + ": 1 record checked, no errors, 0 warnings\n" + kProgram + ": " +
                          path("warn.dbf") + ": 1 record checked, no errors, 1 warning\n");
    EXPECT_EQ(run({"-c", path("bad.dbf"), clean}).exitCode, 3);
    // A table that cannot be read outweighs errors in another.
    const CliRun failed = run({"--check", path("bad.dbf"), path("missing.dbf")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find(kProgram + ": " + path("missing.dbf") + ": "), std::string::npos) << failed.err;
    const CliRun usage = run({"--check", "-o", "out.adi", clean});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err.rfind(kProgram + ": --check writes no ADIF file; it takes no -o\n", 0), 0u) << usage.err;
}

}  // namespace
