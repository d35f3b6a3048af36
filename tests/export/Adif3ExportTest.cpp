// SPDX-License-Identifier: MIT
// Whole ADIF 3 and ADX files from a small table: the header, every item of a record, the
// letters outside ASCII, the memo, and the log's other fields.
#include "Adif3Export.h"
#include "Adif3Record.h"
#include "AsciiText.h"
#include "LogTable.h"
#include "TDbf.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>

namespace fs = std::filesystem;
using testlog::Field;
using testlog::Record;

namespace {

class Adif3File : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testlog::makeScratchFolder("q2a-adif3");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    /// The table of the thirteen log fields, a memo and two fields of its own, exported.
    std::string exported(const std::vector<Record>& records, adif::FileFormat format, std::string station = {})
    {
        std::vector<Field> fields = testlog::logFields();
        fields.push_back({"remarks", 'M', 10});
        fields.push_back({"county", 'C', 12});
        fields.push_back({"power", 'N', 6, 1});
        TDbf dbf;
        const std::string table = openTable(dbf, fields, records);
        TAdifExportOptions options;
        options.OutputPath = adif::outputFileNameFor(table, format);
        options.CodePage = 1252;
        options.Format = format;
        options.StationCallsign = std::move(station);
        options.ProgramVersion = "1.0";
        options.Created = 1734000000;  // 2024-12-12 10:40:00 UTC
        TNullProgress progress;
        const TCancelToken running;
        ExportAdif(dbf, options, progress, running);
        return testlog::readFile(options.OutputPath);
    }

    /// Writes LOG.DBF in CP437 and opens it in dbf, read-only, its text delivered in
    /// Windows-1252; returns its path.
    std::string openTable(TDbf& dbf, const std::vector<Field>& fields, const std::vector<Record>& records) const
    {
        const std::string table = (m_folder / "LOG.DBF").string();
        testlog::writeTable(table, fields, records);
        dbf.SetFileName(table);
        dbf.SetReadOnly(true);
        dbf.SetCodePages({437, 1252});
        dbf.Open();
        return table;
    }

    fs::path m_folder;
};

Record fullContact()
{
    Record r = testlog::workedExample();
    r.values["call"] = "dl1abc/p";
    r.values["freq"] = "14,025";
    r.values["mode"] = "PSK31";
    r.values["state"] = "OH";
    r.values["qmgr"] = "K8OAM";
    r.values["name"] = "M\x81ller";  // CP437: Müller
    r.values["note"] = "first QSO";
    r.values["remarks"] = "line one\r\nline <two> \xE4";  // memos are kept in the ANSI page: ä
    r.values["county"] = "Ashtabula";
    r.values["power"] = "100.0";
    return r;
}

TEST_F(Adif3File, HeaderAndEveryItemOfARecord)
{
    const std::string file = exported({fullContact()}, adif::FileFormat::Adif3, "w8xyz");
    EXPECT_EQ(file,
              "Quillon to ADIF Converter by Varden\r\n<ADIF_VER:5>3.1.6\r\n<PROGRAMID:12>quillon2adif\r\n"
              "<PROGRAMVERSION:3>1.0\r\n<CREATED_TIMESTAMP:15>20241212 104000\r\n<EOH>\r\n"
              "<QSO_DATE:8>20001119 <TIME_ON:4>1435 <CALL:8>DL1ABC/P <FREQ:6>14.025 <BAND:3>20M <MODE:3>PSK "
              "<SUBMODE:5>PSK31 <RST_SENT:3>599 <RST_RCVD:3>579 <STATE:2>OH <IOTA:6>EU-005 <QSL_SENT:1>Y "
              "<QSL_RCVD:1>Y <APP_QUILLON2ADIF_QSL:1:S>X <QSL_VIA:5>K8OAM <NAME:6>Muller <COMMENT:9>first QSO "
              "<NOTES:22>line one\r\nline <two> a <STATION_CALLSIGN:5>W8XYZ "
              "<APP_QUILLON2ADIF_COUNTY:9:S>Ashtabula <APP_QUILLON2ADIF_POWER:3:N>100 <EOR>\r\n");
}

// Empty values are left out; a number outside every band gives FREQ and no BAND; a freq
// that is no number gives BAND by the classic rule and no FREQ.
TEST_F(Adif3File, EmptyValuesAreLeftOut)
{
    Record outside = testlog::workedExample();
    outside.values = {{"Date", "19-Nov-2000"}, {"Time", "14:35"}, {"call", "N0CALL"}, {"freq", "29.800"}, {"mode", "CW"}};
    Record text = outside;
    text.values["freq"] = "20m";
    const std::string file = exported({outside, text}, adif::FileFormat::Adif3);
    // A numeric field of blanks reads as 0, as the grid shows it.
    EXPECT_EQ(file.substr(file.find("<EOH>\r\n") + 7),
              "<QSO_DATE:8>20001119 <TIME_ON:4>1435 <CALL:6>N0CALL <FREQ:4>29.8 <MODE:2>CW "
              "<APP_QUILLON2ADIF_POWER:1:N>0 <EOR>\r\n"
              "<QSO_DATE:8>20001119 <TIME_ON:4>1435 <CALL:6>N0CALL <BAND:3>20m <MODE:2>CW "
              "<APP_QUILLON2ADIF_POWER:1:N>0 <EOR>\r\n");
}

// FREQ is the shortest text that reads back as the frequency, as std::to_chars writes it:
// whole kilohertz or not, large or small.
TEST_F(Adif3File, FreqIsTheShortestTextOfTheNumber)
{
    const std::string_view frequencies[] = {"1.8", "14.025", "10368.1", "0.136", "100000", "0.0005", "7.0001", "1296.12345"};
    std::vector<Record> records;
    for (const std::string_view freq : frequencies) {
        Record r = testlog::workedExample();
        r.values["freq"] = std::string(freq);
        records.push_back(r);
    }
    const std::string file = exported(records, adif::FileFormat::Adif3);
    std::size_t at = 0;
    for (const std::string_view freq : frequencies) {
        double megahertz = 0;
        std::from_chars(freq.data(), freq.data() + freq.size(), megahertz);
        char expected[32];
        char* const end = std::to_chars(expected, expected + sizeof expected, megahertz).ptr;
        at = file.find("<FREQ:", at);
        ASSERT_NE(at, std::string::npos) << freq;
        const std::size_t value = file.find('>', at) + 1;
        EXPECT_EQ(file.substr(value, file.find(' ', value) - value), std::string(expected, end)) << freq;
        at = value;
    }
}

TEST_F(Adif3File, AdxKeepsTheExactTextBesideTheAsciiForm)
{
    const std::string file = exported({fullContact()}, adif::FileFormat::Adx);
    EXPECT_EQ(file,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ADX>\r\n<HEADER>\r\n"
              "<!-- Quillon to ADIF Converter by Varden -->\r\n<ADIF_VER>3.1.6</ADIF_VER>\r\n"
              "<PROGRAMID>quillon2adif</PROGRAMID>\r\n<PROGRAMVERSION>1.0</PROGRAMVERSION>\r\n"
              "<CREATED_TIMESTAMP>20241212 104000</CREATED_TIMESTAMP>\r\n</HEADER>\r\n<RECORDS>\r\n"
              "<RECORD><QSO_DATE>20001119</QSO_DATE><TIME_ON>1435</TIME_ON><CALL>DL1ABC/P</CALL><FREQ>14.025</FREQ>"
              "<BAND>20M</BAND><MODE>PSK</MODE><SUBMODE>PSK31</SUBMODE><RST_SENT>599</RST_SENT><RST_RCVD>579</RST_RCVD>"
              "<STATE>OH</STATE><IOTA>EU-005</IOTA><QSL_SENT>Y</QSL_SENT><QSL_RCVD>Y</QSL_RCVD>"
              "<APP PROGRAMID=\"quillon2adif\" FIELDNAME=\"QSL\" TYPE=\"S\">X</APP><QSL_VIA>K8OAM</QSL_VIA>"
              "<NAME>Muller</NAME><NAME_INTL>Müller</NAME_INTL><COMMENT>first QSO</COMMENT>"
              "<NOTES>line one&#13;\nline &lt;two&gt; a</NOTES><NOTES_INTL>line one&#13;\nline &lt;two&gt; ä</NOTES_INTL>"
              "<APP PROGRAMID=\"quillon2adif\" FIELDNAME=\"COUNTY\" TYPE=\"S\">Ashtabula</APP>"
              "<APP PROGRAMID=\"quillon2adif\" FIELDNAME=\"POWER\" TYPE=\"N\">100</APP></RECORD>\r\n"
              "</RECORDS>\r\n</ADX>\r\n");
}

// Markup in a short value, whatever way the value is formed, is escaped in the ADX file.
TEST_F(Adif3File, AdxEscapesMarkupInEveryKindOfValue)
{
    Record r = fullContact();
    r.values["Time"] = "1<:35";    // cut from the text
    r.values["mode"] = "R&D";      // a mode the tables do not know: the text itself
    r.values["note"] = "a>b";      // a text as it is
    r.values["county"] = "A&B";    // a field of its own
    const std::string file = exported({r}, adif::FileFormat::Adx, "g&n");
    for (const std::string_view element :
         {"<TIME_ON>1&lt;35</TIME_ON>", "<MODE>R&amp;D</MODE><RST_SENT>", "<COMMENT>a&gt;b</COMMENT>",
          "TYPE=\"S\">A&amp;B</APP>", "<STATION_CALLSIGN>G&amp;N</STATION_CALLSIGN>"})
        EXPECT_NE(file.find(element), std::string::npos) << element;
}

// The room asked for a record holds it when every value grows the most it can: a field
// full of markup, a field full of letters that become two, a memo of line breaks.
TEST_F(Adif3File, RecordFitsTheRoomItAsksFor)
{
    std::vector<Field> fields = testlog::logFields();
    fields.push_back({"remarks", 'M', 10});
    fields.push_back({"county", 'C', 12});
    std::vector<Record> records;
    for (const char c : {'&', '\xE1'}) {  // CP437: ß
        Record r = testlog::workedExample();
        for (const Field& field : fields)
            r.values[field.name] = std::string(static_cast<std::size_t>(field.length), c);
        r.values["remarks"] = std::string(300, c) + std::string(100, '\r') + std::string(100, '\n');
        records.push_back(r);
    }
    TDbf dbf;
    openTable(dbf, fields, records);
    for (const adif::FileFormat format : {adif::FileFormat::Adif3, adif::FileFormat::Adx}) {
        adif::Adif3Settings settings;
        settings.format = format;
        settings.stationCallsign = std::string(20, '&');
        adif::Adif3RecordReader reader(dbf, settings);
        for (dbf.First(); !dbf.Eof(); dbf.Next()) {
            reader.read();
            const bool adx = format == adif::FileFormat::Adx;
            const std::size_t bound = adx ? reader.adxBound() : reader.adiBound();
            std::string out(bound, '\0');
            const char* const end = adx ? reader.writeAdx(out.data()) : reader.writeAdi(out.data());
            EXPECT_LE(static_cast<std::size_t>(end - out.data()), bound) << dbf.RecNo() << (adx ? " adx" : " adi");
        }
    }
}

// A converted value is remembered for the records that repeat it: many more values than
// there is room for, each in several records and two items, take each other's places and
// must still come out as each alone converts.
TEST_F(Adif3File, RememberedValuesComeOutAsEachAloneConverts)
{
    std::vector<Field> fields = testlog::logFields();
    fields.push_back({"county", 'C', 12});
    std::vector<Record> records;
    for (int i = 0; i < 6000; ++i) {
        Record r = testlog::workedExample();
        const std::string n = std::to_string(i % 3001), m = std::to_string(i * 7 % 2999);
        r.values["name"] = "M\x81ller " + n;       // CP437: Müller
        r.values["note"] = n + " \x84\x81 " + m;   // ä ü
        r.values["county"] = "\xE1" + m;           // ß
        records.push_back(r);
    }
    TDbf dbf;
    openTable(dbf, fields, records);
    adif::AsciiTransliterator alone;
    for (const adif::FileFormat format : {adif::FileFormat::Adif3, adif::FileFormat::Adx}) {
        adif::Adif3Settings settings;
        settings.format = format;
        adif::Adif3RecordReader reader(dbf, settings);
        int checked = 0;
        for (dbf.First(); !dbf.Eof(); dbf.Next()) {
            const std::vector<adif::Adif3Value>& values = reader.values();
            for (std::size_t i = 0; i < values.size(); ++i) {
                const std::string raw(reader.rawTexts()[i]);
                if (values[i].name != "NAME" && values[i].name != "COMMENT" && values[i].name != "COUNTY")
                    continue;
                std::string exact;
                if (format == adif::FileFormat::Adx)
                    adif::appendUtf8(exact, raw, 1252);
                ASSERT_EQ(values[i].ascii, alone.toAscii(raw, 1252)) << dbf.RecNo() << " " << values[i].name;
                ASSERT_EQ(values[i].exact, exact) << dbf.RecNo() << " " << values[i].name;
                ++checked;
            }
        }
        EXPECT_EQ(checked, 3 * 6000);
    }
}

}  // namespace
