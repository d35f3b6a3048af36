// SPDX-License-Identifier: MIT
// The export reads any dataset through its field objects: values a dataset computes are exported.
#include "AdifExport.h"
#include "FakeDataSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

TEST(AdifDataSetExport, ExportsWhatTheDatasetComputes)
{
    ComputedLog log;
    log.AddRow("19-Nov-2000");
    log.AddRow("01-Jan-2001", '*');  // deleted: not presented
    log.AddRow("02-Feb-2002");
    log.Open();

    const fs::path out = fs::temp_directory_path() / ("computed." + std::to_string(::getpid()) + ".adi");
    TNullProgress progress;
    const TAdifExportResult result = ExportDataSetAdif(log, progress, out.string());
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

}  // namespace
