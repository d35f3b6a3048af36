// SPDX-License-Identifier: MIT
// The export and the check read any dataset through its field objects: values a dataset
// computes are exported and checked, and a walk stops when its token says so.
#include "AdifCheck.h"
#include "AdifExport.h"
#include "FakeDataSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// A log whose first column ("Date") is stored and whose other twelve are computed in
/// LoadFieldValue, as a dataset over something other than a table would do.
class ComputedLog : public fake::FakeDataSet {
public:
    ComputedLog() : FakeDataSet(columns()) {}

protected:
    bool LoadFieldValue(const TField& field, void* destination) override
    {
        if (field.FieldNo() == 1 || destination == nullptr)
            return FakeDataSet::LoadFieldValue(field, destination);
        if (ActiveBuffer() == nullptr)
            return false;
        const std::string& text = kComputed.at(field.FieldName());
        std::memcpy(destination, text.c_str(), text.size() + 1);
        return true;
    }

private:
    static std::vector<fake::Column> columns()
    {
        std::vector<fake::Column> result;
        for (const char* name :
             {"Date", "Time", "call", "freq", "mode", "sent", "rcvd", "state", "iota", "qsl", "qmgr", "name", "note"})
            result.push_back({name, TFieldType::ftString, 20});
        return result;
    }

    inline static const std::map<std::string, std::string> kComputed = {
        {"Time", "14:35"}, {"call", "N0CALL"}, {"freq", "14.025"}, {"mode", "CW"}, {"sent", "599"},
        {"rcvd", "579"},   {"state", ""},      {"iota", "EU005"},  {"qsl", "X"},   {"qmgr", ""},
        {"name", "Ana"},   {"note", "QRP"}};
};

TAdifExportOptions optionsFor(const fs::path& output)
{
    TAdifExportOptions options;
    options.OutputPath = output.string();
    return options;
}

TEST(AdifDataSetExport, ExportsWhatTheDatasetComputes)
{
    ComputedLog log;
    log.AddRow("19-Nov-2000");
    log.AddRow("01-Jan-2001", '*');  // deleted: not presented
    log.AddRow("02-Feb-2002");
    log.Open();

    const fs::path out = fs::temp_directory_path() / ("computed." + std::to_string(::getpid()) + ".adi");
    TNullProgress progress;
    const TCancelToken running;
    const TAdifExportResult result = ExportAdif(log, optionsFor(out), progress, running);
    std::ifstream in(out, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    fs::remove(out);

    const std::string rest = "<TIME_ON:4>1435 <CALL:6>N0CALL <BAND:3>20M <MODE:2>CW <RST_SENT:3>599 <RST_RCVD:3>579 "
                             "<IOTA:6>EU-005 <QSL_SENT:1>Y <QSL_RCVD:1>Y <NAME:9>Ana - QRP <EOR>\r\n";
    EXPECT_EQ(bytes.str(), "Quillon to ADIF Converter by Varden\r\nCopyright (C) 2000 Varden\r\n<EOH>\r\n\n\r\r\n"
                           "<QSO_DATE:8>20001119 " + rest + "<QSO_DATE:8>20020202 " + rest);
    EXPECT_EQ(result.RecordsWritten, 2);
}

TEST(AdifDataSetExport, ChecksWhatTheDatasetComputes)
{
    ComputedLog log;
    log.AddRow("19-Nov-2000");
    log.AddRow("31-Feb-2001", '*');  // deleted: not checked
    log.AddRow("31-Feb-2002");
    log.Open();

    struct Sink : adif::ICheckSink {
        void Problem(const adif::CheckProblem& problem, std::string_view value) override
        {
            seen.push_back(std::to_string(problem.record) + ":" + std::string(adif::tagOf(problem.field)) + ":" +
                           std::string(value));
        }
        std::vector<std::string> seen;
    } sink;
    TNullProgress progress;
    const TCancelToken running;
    const adif::CheckSummary summary = adif::CheckLog(log, sink, progress, running, 20260101);
    EXPECT_EQ(sink.seen, std::vector<std::string>{"3:QSO_DATE:20020231"});
    EXPECT_EQ(summary.records, 2);
    EXPECT_EQ(summary.errors, 1);
    EXPECT_FALSE(summary.stopped);
}

// Cancelled halfway (the program is ending), the export replaces nothing, leaves no file
// behind and is no failure; a check stops where it is.
TEST(AdifDataSetExport, ACancelledWalkStopsAndTheExportReplacesNothing)
{
    ComputedLog log;
    for (int i = 0; i < 10; ++i)
        log.AddRow("19-Nov-2000");
    log.Open();
    // The token is set as the fourth record begins, as a signal handler would set it.
    class CancellingProgress : public TNullProgress {
    public:
        explicit CancellingProgress(TCancelToken& token) : m_token(token) {}
        void SetPosition(int value) override
        {
            TNullProgress::SetPosition(value);
            if (value == 3)
                m_token.Cancel();
        }

    private:
        TCancelToken& m_token;
    };

    const fs::path folder = fs::temp_directory_path() / ("cancelled." + std::to_string(::getpid()));
    fs::create_directory(folder);
    const fs::path out = folder / "log.adi";
    std::ofstream(out, std::ios::binary) << "earlier";
    TCancelToken ending;
    CancellingProgress progress(ending);
    const TAdifExportResult result = ExportAdif(log, optionsFor(out), progress, ending);
    EXPECT_TRUE(result.Cancelled);
    std::ifstream in(out, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);

    // A token under a cancelled one is cancelled too: nothing is checked.
    const TCancelToken stop(ending, 0);
    struct Quiet : adif::ICheckSink {
        void Problem(const adif::CheckProblem&, std::string_view) override {}
    } sink;
    const adif::CheckSummary summary = adif::CheckLog(log, sink, progress, stop, 20260101);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.records, 0);
}

}  // namespace
