// SPDX-License-Identifier: MIT
// The record line's pieces on their own: bands, months, times, islands, QSL codes, NAME and file names.
#include "AdifExport.h"
#include "AdifFormat.h"
#include "AdifOutputFile.h"

#include <gtest/gtest.h>


namespace {

// Pairs an input text with the exact text a function must form from it. The Band, QsoDate, TimeOn,
// Iota and OutputName suites all share it.
struct TextCase {
    std::string input;
    std::string expected;
};

// gtest finds this operator through the argument's namespace, so a failing case prints as its
// input and expected texts.
std::ostream& operator<<(std::ostream& os, const TextCase& c)
{
    return os << '"' << c.input << "\" -> \"" << c.expected << '"';
}

// Appends a whole record line to an empty string, so each test compares the complete output,
// separators and EOR included.
std::string lineOf(const adif::RecordValues& values)
{
    std::string line;
    adif::appendRecordLine(line, values);
    return line;
}

/// What one of the value-forming functions forms from input, as a string.
template <typename Input, typename Given>
std::string Formed(void (*form)(Input, adif::ShortValue&), const Given& input)
{
    adif::ShortValue value;
    // Leftover text goes in first, so a function that appended without emptying the value would
    // show "stale" in its result. The empty-input cases below then expect "" rather than "stale".
    value.append("stale");  // each empties its value first
    form(input, value);
    return std::string(value.view());
}

// Traces one record through every item. 19-Nov-2000 becomes 20001119, 14:35 becomes 1435, EU005
// becomes EU-005 and 14.025 falls in 20M. QSL code X gives both QSL items, and name and note join
// as "Ana - QRP", whose 9 bytes are the length.
TEST(RecordLine, WorkedExampleByteForByte)
{
    adif::ShortValue date, time, iota;
    adif::qsoDateFromText("19-Nov-2000", date);
    adif::timeOnFromText("14:35", time);
    adif::iotaFromText("EU005", iota);
    adif::RecordValues v;
    v.qsoDate = date, v.timeOn = time, v.call = "N0CALL", v.band = adif::bandValue("14.025");
    v.mode = "CW", v.sent = "599", v.rcvd = "579", v.iota = iota, v.qsl = "X", v.name = "Ana", v.note = "QRP";
    EXPECT_EQ(lineOf(v),
              "<QSO_DATE:8>20001119 <TIME_ON:4>1435 <CALL:6>N0CALL <BAND:3>20M <MODE:2>CW "
              "<RST_SENT:3>599 <RST_RCVD:3>579 <IOTA:6>EU-005 <QSL_SENT:1>Y <QSL_RCVD:1>Y "
              "<NAME:9>Ana - QRP <EOR>");
}

TEST(RecordLine, EmptyValuesKeepTheirItemsExceptStateAndIota)
{
    // With everything empty, eight items still appear with length 0 before EOR. STATE, IOTA and
    // the QSL items are left out.
    EXPECT_EQ(lineOf({}), "<QSO_DATE:0> <TIME_ON:0> <CALL:0> <BAND:0> <MODE:0> <RST_SENT:0> <RST_RCVD:0> "
                          "<NAME:0> <EOR>");
    adif::RecordValues v;
    // The item holds the blank itself and is then followed by the separator blank, hence two
    // spaces before NAME.
    v.state = " ";  // a blank is content
    EXPECT_NE(lineOf(v).find("<STATE:1>  <NAME:0> <EOR>"), std::string::npos);
}

// Real lengths: a malformed date, time or island reference cannot break the line's structure.
TEST(RecordLine, MalformedValuesCarryTheirRealLength)
{
    adif::ShortValue date, time, iota;
    // Without a month name the pieces are placed as they stand. The year is read from the eighth
    // character ("000"), the month from characters four to six ("11.") and the day from the first
    // two ("19"). That gives "00011.19", and its header counts those 8 bytes.
    adif::qsoDateFromText("19.11.2000", date);
    // The first two characters and then those from the fourth on: "14" plus "5" gives "145",
    // length 3.
    adif::timeOnFromText("1435", time);
    // The first two characters, a dash, then the next three: "EU" + "-" + "-00".
    adif::iotaFromText("EU-005", iota);
    adif::RecordValues v;
    v.qsoDate = date, v.timeOn = time, v.iota = iota;
    const std::string line = lineOf(v);
    const std::string start = "<QSO_DATE:8>00011.19 <TIME_ON:3>145 ";
    EXPECT_EQ(line.substr(0, start.size()), start);
    EXPECT_NE(line.find("<IOTA:6>EU--00 "), std::string::npos);

    adif::qsoDateFromText("19-Nov-00", date);
    adif::iotaFromText("EU5", iota);
    v.qsoDate = date, v.iota = iota;
    const std::string shortLine = lineOf(v);
    // A two-digit year gives "00" + "11" + "19", so the header says 6, not 8.
    EXPECT_EQ(shortLine.substr(0, 19), "<QSO_DATE:6>001119 ");
    EXPECT_NE(shortLine.find("<IOTA:4>EU-5 "), std::string::npos);
}

// Every name finds its number; a text that is no name, whatever slot it lands in, stays as it is.
TEST(Month, NamesAndNearMisses)
{
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(adif::monthNumber(names[month - 1]), (month < 10 ? "0" : "") + std::to_string(month));
    // Case variants, a trailing blank, short texts and texts holding bytes outside the letters
    // must all come back unchanged.
    const std::string misses[] = {"jan", "JAN", "Jun ", "Ju", "", "Jam", "Dez", "Nou", "Fe\xe2",
                                  std::string("\0\0\0", 3), std::string("Ma\0", 3), std::string("\xff\xff\xff", 3)};
    for (const std::string& text : misses)
        EXPECT_EQ(adif::monthNumber(text), text);
    // All three-letter texts over the letters: only the twelve names are months.
    int months = 0;
    // From 'A' to 'z' also spans the six ASCII punctuation characters between 'Z' and 'a'. That is
    // 58 characters, so 58³ = 195,112 texts are tried.
    for (char a = 'A'; a <= 'z'; ++a)
        for (char b = 'A'; b <= 'z'; ++b)
            for (char c = 'A'; c <= 'z'; ++c) {
                const std::string text{a, b, c};
                // The bool adds 1 only when monthNumber returned something other than its input.
                months += adif::monthNumber(text) != text;
            }
    EXPECT_EQ(months, 12);
}

class Band : public testing::TestWithParam<TextCase> {};
TEST_P(Band, ByFrequencyRange)
{
    // Frequencies are taken as text; a case's expected value is either a band name or the
    // unchanged text.
    EXPECT_EQ(adif::bandValue(GetParam().input), GetParam().expected);
}
// Band edges count as inside: 14.35 is 20M while 14.3501 is no band. Text that is no frequency
// comes back without its leading blanks, but a text of blanks only comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, Band,
    testing::Values(
        // the HF bands keep their names
        TextCase{"1.832", "160M"}, TextCase{"3.505", "80M"}, TextCase{"7.010", "40M"}, TextCase{"10.120", "30M"},
        TextCase{"14.025", "20M"}, TextCase{"18.080", "17M"}, TextCase{"21.010", "15M"}, TextCase{"24.900", "12M"},
        TextCase{"28.500", "10M"},
        // beyond two characters of text
        TextCase{"144.300", "2M"}, TextCase{"29.600", "10M"}, TextCase{"50.110", "6M"}, TextCase{"1296.100", "23CM"},
        TextCase{"0.1365", "2190M"}, TextCase{".475", "630M"}, TextCase{"5.3585", "60M"}, TextCase{"432.2", "70CM"},
        TextCase{"10368", "3CM"}, TextCase{"7500000", "SUBMM"},
        // edges are inclusive; just outside is no band
        TextCase{"14.35", "20M"}, TextCase{"14.0", "20M"}, TextCase{"14.3501", "14.3501"},
        TextCase{"54", "6M"}, TextCase{"54.0000005", "54.0000005"}, TextCase{"54.000001", "5M"},
        // decimal comma, leading blanks, integers
        TextCase{"14,025", "20M"}, TextCase{"   7.010", "40M"}, TextCase{"7", "40M"}, TextCase{"14.", "20M"},
        TextCase{"7.010  ", "40M"},
        // not a frequency in any band: the text without its leading blanks
        TextCase{"", ""}, TextCase{"   ", "   "}, TextCase{"  11.000", "11.000"}, TextCase{"abc", "abc"},
        TextCase{"14.025 MHz", "14.025 MHz"}, TextCase{"14.0.25", "14.0.25"}, TextCase{"-14.025", "-14.025"},
        TextCase{".", "."}, TextCase{"1.5E1", "1.5E1"}));

class QsoDate : public testing::TestWithParam<TextCase> {};
TEST_P(QsoDate, FromDateText)
{
    // Formed deduces the input type from the function pointer, so this same helper serves the
    // date, time and island functions.
    EXPECT_EQ(Formed(adif::qsoDateFromText, GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Months, QsoDate,
    testing::Values(TextCase{"01-Jan-2001", "20010101"}, TextCase{"02-Feb-2001", "20010202"},
                    TextCase{"03-Mar-2001", "20010303"}, TextCase{"04-Apr-2001", "20010404"},
                    TextCase{"05-May-2001", "20010505"}, TextCase{"06-Jun-2001", "20010606"},
                    TextCase{"07-Jul-2001", "20010707"}, TextCase{"08-Aug-2001", "20010808"},
                    TextCase{"09-Sep-2001", "20010909"}, TextCase{"10-Oct-2001", "20011010"},
                    TextCase{"11-Nov-2001", "20011111"}, TextCase{"12-Dec-2001", "20011212"},
                    // the month must match exactly; anything else is copied in its place
                    TextCase{"19-nov-2000", "2000nov19"}, TextCase{"19-NOV-2000", "2000NOV19"},
                    TextCase{"19.11.2000", "00011.19"}, TextCase{"19-Nov", "1119"}, TextCase{"19-No", "No19"},
                    TextCase{"1", "1"}, TextCase{"", ""}));

TEST(QsoDate, FromStoredDay)
{
    // Day 730443 forms the worked example's date and day 1 forms 00010101. Day 0 forms nothing at
    // all.
    EXPECT_EQ(Formed(adif::qsoDateFromDay, 730443), "20001119");
    EXPECT_EQ(Formed(adif::qsoDateFromDay, 1), "00010101");
    EXPECT_EQ(Formed(adif::qsoDateFromDay, 0), "");  // the codec's impossible date
}

class TimeOn : public testing::TestWithParam<TextCase> {};
TEST_P(TimeOn, FromTimeText)
{
    EXPECT_EQ(Formed(adif::timeOnFromText, GetParam().input), GetParam().expected);
}
// Only hours and minutes are kept: "14:35:10" gives "1435". "9:5" keeps its first two characters
// "9:" and finds nothing from the fourth on.
INSTANTIATE_TEST_SUITE_P(Times, TimeOn,
                         testing::Values(TextCase{"14:35", "1435"}, TextCase{"14:35:10", "1435"},
                                         TextCase{"1435", "145"}, TextCase{"9:5", "9:"}, TextCase{"", ""}));

class Iota : public testing::TestWithParam<TextCase> {};
TEST_P(Iota, FromIslandReference)
{
    EXPECT_EQ(Formed(adif::iotaFromText, GetParam().input), GetParam().expected);
}
// A reference that already has its dash gets a second one and loses its last digit. Short ones
// keep what they have: "E" gives "E-".
INSTANTIATE_TEST_SUITE_P(Islands, Iota,
                         testing::Values(TextCase{"EU005", "EU-005"}, TextCase{"EU-005", "EU--00"},
                                         TextCase{"OC1", "OC-1"}, TextCase{"E", "E-"}, TextCase{"", ""}));

// A QSL code and the exact text expected between the RST_RCVD item and the NAME item.
struct QslCase {
    std::string qsl;
    std::string items;
};
// gtest prints the parameter through this overload, so a failing case shows only its QSL code.
void PrintTo(const QslCase& c, std::ostream* os)
{
    *os << '"' << c.qsl << '"';
}
class Qsl : public testing::TestWithParam<QslCase> {};
TEST_P(Qsl, CardItems)
{
    adif::RecordValues v;
    v.qsl = GetParam().qsl;
    const std::string line = lineOf(v);
    // "<RST_RCVD:0> " is 13 characters, so start lands just past it. The compared text runs from
    // there up to NAME.
    const auto start = line.find("<RST_RCVD:0> ") + 13;
    EXPECT_EQ(line.substr(start, line.find("<NAME:") - start), GetParam().items);
}
// B, M and D give only QSL_SENT; only an uppercase single X adds QSL_RCVD. Lowercase, doubled, N
// and empty give no QSL items.
INSTANTIATE_TEST_SUITE_P(Codes, Qsl,
                         testing::Values(QslCase{"B", "<QSL_SENT:1>Y "}, QslCase{"M", "<QSL_SENT:1>Y "},
                                         QslCase{"D", "<QSL_SENT:1>Y "},
                                         QslCase{"X", "<QSL_SENT:1>Y <QSL_RCVD:1>Y "}, QslCase{"x", ""},
                                         QslCase{"", ""}, QslCase{"XX", ""}, QslCase{"N", ""}));

// Three texts that the NAME item joins, and the item's expected text through EOR.
struct NameCase {
    std::string qmgr, name, note;
    std::string item;
};
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << c.qmgr << "\" \"" << c.name << "\" \"" << c.note << '"';
}
class NameItem : public testing::TestWithParam<NameCase> {};
TEST_P(NameItem, JoinsTheNonEmptyTexts)
{
    adif::RecordValues v;
    v.qmgr = GetParam().qmgr, v.name = GetParam().name, v.note = GetParam().note;
    const std::string line = lineOf(v);
    // The comparison runs from NAME to the end, so the EOR terminator is checked as well.
    EXPECT_EQ(line.substr(line.find("<NAME:")), GetParam().item);
}
// The non-empty texts among qmgr, name and note join in that order with " - ". The length counts
// the separators: 4+3+3+3+3 = 16 for "W1AW - Ana - QRP". A lone blank counts as non-empty.
INSTANTIATE_TEST_SUITE_P(
    Joins, NameItem,
    testing::Values(NameCase{"", "", "", "<NAME:0> <EOR>"}, NameCase{"", "Ana", "", "<NAME:3>Ana <EOR>"},
                    NameCase{"W1AW", "", "", "<NAME:4>W1AW <EOR>"}, NameCase{"", "", "QRP", "<NAME:3>QRP <EOR>"},
                    NameCase{"W1AW", "", "QRP", "<NAME:10>W1AW - QRP <EOR>"},
                    NameCase{"W1AW", "Ana", "QRP", "<NAME:16>W1AW - Ana - QRP <EOR>"},
                    NameCase{" ", "", "", "<NAME:1>  <EOR>"}));

class OutputName : public testing::TestWithParam<TextCase> {};
TEST_P(OutputName, ReplacesTheExtension)
{
    EXPECT_EQ(AdifFileNameFor(GetParam().input), GetParam().expected);
}
// Only an extension after the last dot of the file's own name is replaced. A dot in a folder name
// is not an extension, and a name without one gets ".adi" added. ".dbf" counts as a name with no
// extension and becomes ".dbf.adi".
INSTANTIATE_TEST_SUITE_P(Paths, OutputName,
                         testing::Values(TextCase{"LOG.DBF", "LOG.adi"}, TextCase{"/logs/log.dbf", "/logs/log.adi"},
                                         TextCase{"log.db", "log.adi"}, TextCase{"LOG", "LOG.adi"},
                                         TextCase{"/my.logs/LOG", "/my.logs/LOG.adi"},
                                         TextCase{"old.log.dbf", "old.log.adi"}, TextCase{".dbf", ".dbf.adi"}));

}  // namespace
