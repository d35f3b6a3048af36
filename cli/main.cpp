// SPDX-License-Identifier: MIT
// quillon2adif-cli: converts Quillon logs into ADIF files from the command line.
#include "Adif3Record.h"
#include "AdifCheck.h"
#include "AsciiText.h"
#include "AdifExport.h"
#include "ReplacingFile.h"
#include "CodePageChoice.h"
#include "DbfPlatform.h"
#include "FormatSettings.h"
#include "SysUtils.h"
#include "TDbf.h"

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <getopt.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kProgram = "quillon2adif-cli";
constexpr const char* kUsage = "Usage: quillon2adif-cli [-o OUT.adi | -o -] TABLE...\n"
                               "       quillon2adif-cli --check TABLE...";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitProblems = 3;
/// Logs up to this many records convert in about a second; a bar would only flicker.
constexpr int kLargeLog = 50000;
constexpr int kBarWidth = 40;
/// getopt's value for --codepage, which has no short form.
constexpr int kCodePageOption = 0x100;
/// getopt's value for --station-callsign, which has no short form.
constexpr int kStationOption = 0x101;

void printHelp()
{
    std::printf("%s\n"
                "Converts Quillon log tables (dBase .dbf files, with their .dbt memo files) into ADIF files.\n"
                "\n"
                "Each TABLE is written beside itself under its name with the extension \".adi\"\n"
                "(LOG.DBF gives LOG.adi; LOG.adx for ADX).  Tables are opened read-only and\n"
                "never changed.\n"
                "\n"
                "Options:\n"
                "  -o, --output=FILE  write the ADIF file to FILE (one TABLE only);\n"
                "                     \"-\" writes to standard output\n"
                "  -f, --format=classic|adif3|adx\n"
                "                     the file to write (and, with --check, to check for):\n"
                "                     classic  the converter's original file (the default)\n"
                "                     adif3    ADIF 3.1.6 .adi: every field of the log, FREQ,\n"
                "                              MODE with SUBMODE, the memo as NOTES, letters\n"
                "                              outside ASCII in their nearest ASCII form\n"
                "                     adx      ADIF 3.1.6 XML (.adx) in UTF-8: as adif3, plus\n"
                "                              the exact text in NAME_INTL, COMMENT_INTL and\n"
                "                              NOTES_INTL\n"
                "      --station-callsign=CALL\n"
                "                     write STATION_CALLSIGN CALL in every record of the\n"
                "                     adif3 and adx files (QSL services match uploads by it)\n"
                "  -c, --check        write no ADIF file: list the records that importers\n"
                "                     would reject (errors) or change (warnings), one line\n"
                "                     each on standard output:\n"
                "                       TABLE:RECORD:FIELD: error: TEXT\n"
                "                       TABLE:RECORD:FIELD: warning: TEXT\n"
                "                       TABLE:RECORD:FIELD: note: TEXT   (adif3: how the file\n"
                "                                                        writes a value)\n"
                "                     RECORD counts from 1 in the table, deleted records\n"
                "                     included; FIELD is the ADIF field (CALL, QSO_DATE, ...)\n"
                "      --codepage=OEM[:ANSI]\n"
                "                     read the tables' text in code page OEM (a DOS page: 437,\n"
                "                     737, 775, 850, 852, 857, 860, 861, 862, 863, 865, 866, or a\n"
                "                     Windows page) and write the ADIF file in Windows page ANSI\n"
                "                     (1250 to 1255, 1257); ANSI defaults to OEM's usual partner:\n"
                "                     --codepage 850, --codepage 866:1251\n"
                "      --codepage=table\n"
                "                     use the code page each table's header names (its language\n"
                "                     driver); a table that names none is read as without the option\n"
                "  -h, --help         show this help and exit\n"
                "  -V, --version      show the version and exit\n"
                "\n"
                "Without --codepage the code pages follow the language of LC_ALL, LC_CTYPE or\n"
                "LANG, as DOS and Windows chose them: 437:1252 for English in the United States\n"
                "and languages not listed, 850:1252 for Western Europe and English elsewhere,\n"
                "852:1250 Central European, 866:1251 Cyrillic, 737:1253 Greek, 857:1254 Turkish,\n"
                "862:1255 Hebrew, 775:1257 Baltic.  A table whose header names another code page\n"
                "is converted all the same, with a warning.\n"
                "\n"
                "Exit status: 0 when every table was converted (or, with --check, no error\n"
                "was found; warnings allowed), 1 when a table failed, 2 on bad usage, 3 when\n"
                "--check found an error.\n",
                kUsage);
}

void printVersion()
{
    std::printf("%s %s\n"
                "The command-line converter of Varden's Quillon to ADIF Converter.\n",
                kProgram, QUILLON_VERSION);
}

[[noreturn]] void usageError(const std::string& message)
{
    if (!message.empty())
        std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::fprintf(stderr, "%s\nTry '%s --help' for more information.\n", kUsage, kProgram);
    std::exit(kExitUsage);
}

/// Opens /dev/null onto whichever of descriptors 0, 1 and 2 is closed, so that no table or
/// ADIF file gets one of them.  True when standard output was closed.
bool openStandardDescriptors()
{
    bool outputClosed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        outputClosed = outputClosed || fd == STDOUT_FILENO;
        // The lowest free descriptor: fd itself, as the ones below it are open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                ::close(opened);
            std::exit(kExitFailed);  // no /dev/null: nothing sensible is left to do
        }
    }
    return outputClosed;
}

/// The converter's token: SIGINT, SIGTERM and SIGHUP stop the export or the check under
/// way at its next record (an export then replaces nothing and leaves no file behind).
TCancelToken g_cancel;
volatile std::sig_atomic_t g_endSignal = 0;

/// The first signal cancels; the program dies of it once the table under way has let
/// go (endIfSignalled).  A second one removes the ADIF file being written and dies at
/// once, as if the signal had not been caught, so that the caller still sees what ended
/// the program.
extern "C" void endBySignal(int signal)
{
    if (g_endSignal == 0) {
        g_endSignal = signal;
        g_cancel.Cancel();
        return;
    }
    adif::removePendingTemporaryFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

/// Dies of the signal that cancelled the work, if one did.
void endIfSignalled()
{
    if (const int signal = g_endSignal; signal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

/// What the export needs to know of the table: where its ADIF file goes (output, or
/// beside the table), the files it must not write over, the code page of its text.
TAdifExportOptions exportOptionsOf(const TDbf& dbf, const std::string& output, const adif::Adif3Settings& format)
{
    TAdifExportOptions options;
    options.OutputPath = output.empty() ? adif::outputFileNameFor(dbf.FileName(), format.format) : output;
    options.Format = format.format;
    options.StationCallsign = format.stationCallsign;
    options.ProgramVersion = format.programVersion;
    options.Created = std::time(nullptr);
    options.TableFiles = dbf.TableFileNames();
    options.MemoFiles = dbf.MemoFileNames();
    options.CodePage = dbf.CodePages().Ansi;
    return options;
}

void removeTemporaryFileOnTermination()
{
    struct sigaction action {};
    action.sa_handler = endBySignal;
    action.sa_flags = SA_RESTART;  // the work goes on to the next record, where it stops
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        // A signal ignored on entry (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

/// The usage error for getopt's complaint (':' a missing argument, '?' any other).
[[noreturn]] void optionError(int complaint, char** argv, const struct option* longOptions)
{
    const struct option* known = nullptr;
    for (const struct option* o = longOptions; o->name != nullptr; ++o)
        if (optopt != 0 && o->val == optopt)
            known = o;
    if (complaint == ':') {
        // Only the last argument lacks its value, so it is the option itself.
        const bool longForm = std::string_view(argv[optind - 1]).rfind("--", 0) == 0;
        usageError("option '" + (longForm ? std::string("--") + known->name : std::string("-") + static_cast<char>(optopt)) +
                   "' requires an argument");
    }
    if (optopt == 0) {
        // An unknown long option; getopt has stepped past it.
        const std::string_view read = argv[optind - 1];
        usageError("unknown option '" + std::string(read.substr(0, read.find('='))) + "'");
    }
    // Our short options never fail otherwise: a known one here is a long one given a value.
    if (known != nullptr)
        usageError(std::string("option '--") + known->name + "' takes no argument");
    usageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
}

/// The engine's message texts break lines with CR; a warning is one line on stderr.
std::string oneLine(const std::string& text)
{
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (!line.empty())
            line += line.back() == ',' ? " " : ", ";
    }
    return line;
}

/// The window's rule: a full stop after a text whose last character sorts after ".".
std::string withFullStop(std::string text)
{
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

/// Prints the engine's header repairs as warnings naming the table being opened.
class WarningBox : public IPlainMessageBox {
public:
    void setTable(const std::string& table) { m_table = table; }
    void ShowMessage(const std::string& text) override
    {
        std::fprintf(stderr, "%s: %s: warning: %s\n", kProgram, m_table.c_str(), oneLine(text).c_str());
    }

private:
    std::string m_table;
};

/// A bar on stderr, drawn only when stderr is a terminal and the log is large.
class TerminalProgress : public IProgressSink {
public:
    /// quiet: no bar at all (the check's lines share the terminal).
    explicit TerminalProgress(std::string table, bool quiet = false)
        : m_table(std::move(table)), m_terminal(!quiet && ::isatty(STDERR_FILENO) == 1)
    {
    }
    ~TerminalProgress() override { finish(); }

    void SetMin(int value) override { m_min = value; }
    void SetMax(int value) override
    {
        m_max = value;
        m_enabled = m_terminal && value - m_min > kLargeLog;
    }
    void SetPosition(int value) override
    {
        if (!m_enabled)
            return;
        const int percent = static_cast<int>(std::int64_t{value - m_min} * 100 / (m_max - m_min));
        if (percent == m_drawnPercent)
            return;
        m_drawnPercent = percent;
        const int filled = percent * kBarWidth / 100;
        std::fprintf(stderr, "\r%s [%s%s] %3d%%", m_table.c_str(), std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    }
    int Max() const override { return m_max; }

    /// Clears the bar's line so that the summary or the error starts on a clean line.
    void finish()
    {
        if (m_drawnPercent >= 0)
            std::fputs("\r\033[K", stderr);
        m_drawnPercent = -1;
        m_enabled = false;
    }

private:
    std::string m_table;
    bool m_terminal;
    bool m_enabled = false;
    int m_min = 0, m_max = 0;
    int m_drawnPercent = -1;
};

std::string plural(int count, const char* singular, const char* pluralForm)
{
    return std::to_string(count) + " " + (count == 1 ? singular : pluralForm);
}

/// The code pages asked for: a pair, or the table's own with the pair where it names none.
struct CodePageRequest {
    TCodePagePair pair;
    bool fromTable = false;
};

/// Sets the pair of the table being converted; warns when the table names a code page
/// other than the one its text is read in.
void chooseCodePages(TDbf& dbf, const CodePageRequest& request, const std::string& table)
{
    const std::uint8_t driver = dbf.TableFile()->LanguageDriver();
    if (request.fromTable) {
        dbf.SetCodePages(CodePagesOfLanguageDriver(driver, request.pair));
        return;
    }
    dbf.SetCodePages(request.pair);
    const int named = CodePageOfLanguageDriver(driver);
    if (named != 0 && named != request.pair.Oem) {
        const std::string page = std::to_string(named);
        std::fprintf(stderr,
                     "%s: %s: warning: the table names code page %s (%s) for its text, read here as code page "
                     "%d; to read it as %s, give --codepage %s or --codepage table\n",
                     kProgram, table.c_str(), page.c_str(), std::string(CodePageScript(named)).c_str(),
                     request.pair.Oem, page.c_str(), page.c_str());
    }
}

/// Converts one table; prints its summary or its error.  True on success.
bool convert(const std::string& table, const std::string& output, bool outputClosed, const CodePageRequest& codePages,
             const adif::Adif3Settings& format, WarningBox& warnings)
{
    warnings.setTable(table);
    TerminalProgress progress(table);
    try {
        if (output == "-" && outputClosed)
            throw Exception("standard output is closed");
        TDbf dbf("Dbf1");
        dbf.SetFileName(table);
        dbf.SetSearchProgramFolder(false);  // the path given, nothing else
        // Read-only: the table is never written, not even its header on close.
        dbf.SetReadOnly(true);
        dbf.SetNoticeSink(&warnings);
        dbf.Open();
        chooseCodePages(dbf, codePages, table);
        const TAdifExportResult result = ExportAdif(dbf, exportOptionsOf(dbf, output, format), progress, g_cancel);
        progress.finish();
        if (result.Cancelled)
            return false;  // the program is ending on a signal
        const std::string where = result.OutputPath == "-" ? "standard output" : result.OutputPath;
        std::fprintf(stderr, "%s: %s: %s written, %s skipped, output %s\n", kProgram, table.c_str(),
                     plural(result.RecordsWritten, "record", "records").c_str(),
                     plural(result.RecordsSkipped, "deleted record", "deleted records").c_str(), where.c_str());
        return true;
    } catch (const std::exception& error) {
        progress.finish();
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, table.c_str(), withFullStop(error.what()).c_str());
        return false;
    }
}

/// The value as a check line quotes it: printable ASCII as it is, every other byte (and
/// the quote and the backslash) escaped, so that a line stays one line of plain text.
void appendShownValue(std::string& shown, std::string_view value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (byte < 0x20 || byte > 0x7E) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        } else {
            shown += c;
        }
    }
}

/// Prints each problem as it is found, so that memory stays the same for any log size.
/// Lines gather in a buffer written out in large blocks.
class CheckLines : public adif::ICheckSink {
public:
    /// ansiCodePage: the page the table's text is delivered in, for the ASCII form a note shows.
    CheckLines(std::string table, int ansiCodePage) : m_table(std::move(table)), m_codePage(ansiCodePage)
    {
        m_buffer.reserve(kBlock + 1024);
    }
    void Problem(const adif::CheckProblem& problem, std::string_view value) override
    {
        m_value.clear();
        appendShownValue(m_value, value);
        m_buffer += m_table;
        m_buffer += ':';
        char digits[16];
        m_buffer.append(digits, std::to_chars(digits, digits + sizeof digits, problem.record).ptr);
        m_buffer += ':';
        m_buffer += adif::tagOf(problem.field);
        const adif::Severity severity = adif::severityOf(problem.kind);
        m_buffer += severity == adif::Severity::Error     ? ": error: "
                    : severity == adif::Severity::Warning ? ": warning: "
                                                          : ": note: ";
        std::string_view ascii;
        if (problem.kind == adif::ProblemKind::NotAscii) {
            if (!m_ascii)
                m_ascii = std::make_unique<adif::AsciiTransliterator>();
            ascii = m_ascii->toAscii(value, m_codePage);
        }
        adif::appendProblemText(m_buffer, problem, m_value, ascii);
        m_buffer += '\n';
        if (m_buffer.size() >= kBlock)
            flush();
    }
    /// Writes what is gathered; throws when standard output fails.
    void flush()
    {
        const std::size_t size = m_buffer.size();
        const std::size_t written = std::fwrite(m_buffer.data(), 1, size, stdout);
        m_buffer.clear();
        if (written != size)
            throw Exception(std::string("standard output: ") + std::strerror(errno));
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    std::string m_table;
    int m_codePage;
    std::unique_ptr<adif::AsciiTransliterator> m_ascii;
    std::string m_buffer, m_value;
};

enum class CheckOutcome { Clean, Problems, Failed };

/// Checks one table; prints its problems, then its summary or its error.
CheckOutcome check(const std::string& table, bool outputClosed, const CodePageRequest& codePages,
                   adif::FileFormat format, WarningBox& warnings)
{
    warnings.setTable(table);
    // A bar redrawn between the problem lines would garble them on a terminal.
    TerminalProgress progress(table, ::isatty(STDOUT_FILENO) == 1);
    try {
        // The problems go to standard output: without it they would be lost unseen.
        if (outputClosed)
            throw Exception("standard output is closed");
        TDbf dbf("Dbf1");
        dbf.SetFileName(table);
        dbf.SetSearchProgramFolder(false);  // the path given, nothing else
        dbf.SetReadOnly(true);
        dbf.SetNoticeSink(&warnings);
        dbf.Open();
        chooseCodePages(dbf, codePages, table);
        const int ansiCodePage = dbf.CodePages().Ansi;
        CheckLines lines(table, ansiCodePage);
        const adif::CheckSummary summary =
            adif::CheckLog(dbf, lines, progress, g_cancel, adif::todayForCheck(), format, ansiCodePage);
        if (summary.stopped) {
            progress.finish();
            return CheckOutcome::Failed;  // the program is ending on a signal
        }
        lines.flush();
        progress.finish();
        if (std::fflush(stdout) != 0)
            throw Exception(std::string("standard output: ") + std::strerror(errno));
        const std::string errors = summary.errors == 0 ? std::string("no errors")
                                                       : plural(summary.errors, "error", "errors") + " in " +
                                                             plural(summary.recordsWithErrors, "record", "records");
        const std::string notes = summary.notes == 0 ? std::string() : ", " + plural(summary.notes, "note", "notes");
        std::fprintf(stderr, "%s: %s: %s checked, %s, %s%s\n", kProgram, table.c_str(),
                     plural(summary.records, "record", "records").c_str(), errors.c_str(),
                     plural(summary.warnings, "warning", "warnings").c_str(), notes.c_str());
        return summary.errors > 0 ? CheckOutcome::Problems : CheckOutcome::Clean;
    } catch (const std::exception& error) {
        progress.finish();
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, table.c_str(), withFullStop(error.what()).c_str());
        return CheckOutcome::Failed;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A file-size limit must end the export with "Disk full", not kill the process
    // halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    const bool outputClosed = openStandardDescriptors();
    removeTemporaryFileOnTermination();

    static const option longOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"check", no_argument, nullptr, 'c'},
        {"codepage", required_argument, nullptr, kCodePageOption},
        {"format", required_argument, nullptr, 'f'},
        {"station-callsign", required_argument, nullptr, kStationOption},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    std::string output;
    bool outputGiven = false;
    CodePageRequest codePages{CodePagesFromEnvironment()};
    bool checkOnly = false;
    adif::Adif3Settings format;
    format.format = adif::FileFormat::Classic;
    format.programVersion = QUILLON_VERSION;
    // Our own messages for bad options, named like every other message of the program.
    opterr = 0;
    for (;;) {
        const int option = ::getopt_long(argc, argv, ":o:cf:hV", longOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'o':
            output = optarg;
            outputGiven = true;
            if (output.empty())
                usageError("the output file name is empty");
            break;
        case kCodePageOption: {
            const std::string_view text = optarg;
            if (text == "table") {
                codePages = {CodePagesFromEnvironment(), true};
            } else if (const std::optional<TCodePagePair> pair = ParseCodePagePair(text)) {
                codePages = {*pair, false};
            } else {
                usageError("unknown code page '" + std::string(text) +
                           "'; give OEM[:ANSI] (--codepage 850, --codepage 866:1251) or table");
            }
            break;
        }
        case 'c':
            checkOnly = true;
            break;
        case 'f':
            if (const std::optional<adif::FileFormat> named = adif::formatNamed(optarg))
                format.format = *named;
            else
                usageError("unknown format '" + std::string(optarg) + "'; give classic, adif3 or adx");
            break;
        case kStationOption:
            format.stationCallsign = optarg;
            break;
        case 'h':
            printHelp();
            return 0;
        case 'V':
            printVersion();
            return 0;
        default:
            optionError(option, argv, longOptions);
        }
    }
    const std::vector<std::string> tables(argv + optind, argv + argc);
    if (tables.empty())
        usageError("no table given");
    if (checkOnly && outputGiven)
        usageError("--check writes no ADIF file; it takes no -o");
    // Several ADIF files one after another in one stream are not an ADIF file either.
    if (outputGiven && tables.size() > 1)
        usageError(std::string(output == "-" ? "-o -" : "-o FILE") + " takes one table; convert several tables beside themselves");

    WarningBox warnings;
    if (checkOnly) {
        // A table that could not be read outweighs errors found in another.
        int status = 0;
        for (const std::string& table : tables) {
            const CheckOutcome outcome = check(table, outputClosed, codePages, format.format, warnings);
            endIfSignalled();
            if (outcome == CheckOutcome::Failed)
                status = kExitFailed;
            else if (outcome == CheckOutcome::Problems && status == 0)
                status = kExitProblems;
        }
        return status;
    }
    bool allConverted = true;
    for (const std::string& table : tables) {
        allConverted = convert(table, output, outputClosed, codePages, format, warnings) && allConverted;
        endIfSignalled();
    }
    return allConverted ? 0 : kExitFailed;
}
