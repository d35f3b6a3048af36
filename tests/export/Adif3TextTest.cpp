// SPDX-License-Identifier: MIT
// The pieces of the ADIF 3 files: MODE and SUBMODE of a log's mode, letters in their ASCII
// form per script, text escaped for XML, and contacts logged twice.
#include "AdifCheck.h"
#include "AdifEnumerations.h"
#include "AsciiText.h"
#include "XmlText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Tests for the pieces the ADIF 3 export is built from: the log-mode to MODE and SUBMODE mapping,
// ASCII transliteration, UTF-8 from Windows code pages, XML escaping, detection of contacts logged
// twice, and the wording and severity of check problems. Most tests walk a table of cases and
// stream the input into each failed expectation, so a failure names its case. Some call the same
// object twice on the same input, so a remembered result must match the first. The mode, band and
// submode tables are also walked whole, so a new entry that breaks a rule fails here.
TEST(Adif3Mode, SubmodesAndImportOnlyModesGiveTheirModeAndSubmode)
{
    struct Case {
        std::string_view logMode, mode, submode;
    };
    // Lowercase log modes come out upper-cased ("ssb" gives SSB). A submode comes out under its
    // parent mode. A plain mode gets an empty submode, and an empty log mode gives both empty.
    const Case cases[] = {
        {"CW", "CW", ""},          {"ssb", "SSB", ""},           {"FT8", "FT8", ""},
        {"PSK31", "PSK", "PSK31"}, {"USB", "SSB", "USB"},        {"lsb", "SSB", "LSB"},
        {"FT4", "MFSK", "FT4"},    {"JS8", "MFSK", "JS8"},       {"C4FM", "DIGITALVOICE", "C4FM"},
        {"DSTAR", "DIGITALVOICE", "DSTAR"},                      {"PSK63", "PSK", "PSK63"},
        {"MFSK16", "MFSK", "MFSK16"},                            {"JT65A", "JT65", "JT65A"},
        {"SCAMP_FAST", "FSK", "SCAMP_FAST"},                     {"PSK125C12", "PSK", "PSK125C12"},
        {"VARA HF", "DYNAMIC", "VARA HF"},                       {"FSK", "FSK", ""},
        {"SSTV2", "SSTV2", ""},    {"", "", ""},
    };
    for (const Case& c : cases) {
        const adif::ModeAndSubmode got = adif::modeAndSubmode(c.logMode);
        EXPECT_EQ(got.mode, c.mode) << c.logMode;
        EXPECT_EQ(got.submode, c.submode) << c.logMode;
    }
    // This is the version the export writes as ADIF_VER in the file header.
    EXPECT_EQ(adif::adifVersion(), "3.1.6");
}

// Every mode the tables name maps to a current MODE; a submode never is one.
TEST(Adif3Mode, EverySubmodeMapsToACurrentMode)
{
    // The name must come back unchanged as the submode, and its mode must be in the mode list. A
    // submode added without its mode fails here.
    for (const adif::Submode& submode : adif::submodes()) {
        const adif::ModeAndSubmode got = adif::modeAndSubmode(submode.name);
        EXPECT_TRUE(adif::isMode(got.mode)) << submode.name;
        EXPECT_EQ(got.submode, submode.name);
    }
}

TEST(AsciiText, EachScriptInItsNearestAsciiForm)
{
    struct Case {
        const char* script;
        std::string_view text, ascii;
    };
    const Case cases[] = {
        {"Latin", "Müller", "Muller"},
        {"Latin", "Straße", "Strasse"},
        {"Latin", "José Ñandú", "Jose Nandu"},
        {"Latin", "François Ærø Łódź Ørsted", "Francois AEro Lodz Orsted"},
        {"Latin", "“quoted” – dash", "\"quoted\" - dash"},
        {"Cyrillic", "Жук", "Zhuk"},
        {"Cyrillic", "Щукин Юрий", "Shchukin Yuriy"},
        {"Cyrillic", "Київ", "Kiiv"},
        {"Greek", "Ω", "O"},
        {"Greek", "Σωκράτης", "Sokrates"},
        {"Turkish", "İstanbul Iğdır Şişli Çağ", "Istanbul Igdir Sisli Cag"},
        {"Turkish", "ılık", "ilik"},
        {"Hebrew", "שלום", "slwm"},
        {"none", "☺ ‰", "? ?"},
        {"ASCII", "W1AW de K8OAM", "W1AW de K8OAM"},
        {"Latin", "de W1AW/K8OAM/Müller", "de W1AW/K8OAM/Muller"},  // a word begun eight bytes back
    };
    adif::AsciiTransliterator ascii;
    for (const Case& c : cases) {
        // The second call repeats the same text on the same transliterator. A remembered
        // conversion must therefore equal a fresh one.
        EXPECT_EQ(ascii.toAscii(c.text), c.ascii) << c.script << ": " << c.text;
        EXPECT_EQ(ascii.toAscii(c.text), c.ascii) << c.script << " (remembered): " << c.text;
    }
}

TEST(AsciiText, ControlsBecomeQuestionMarksAndLineBreaksCrLfInMultilineText)
{
    adif::AsciiTransliterator ascii;
    // Outside multiline mode, each tab, DEL, CR and LF becomes one question mark, so "a\r\nb"
    // gives two of them.
    EXPECT_EQ(ascii.toAscii("a\tb\x7F"), "a?b?");
    EXPECT_EQ(ascii.toAscii("a\r\nb"), "a??b");
    // With true, a CR LF pair, a lone LF and a lone CR each become one CR LF. Letters around them
    // are still transliterated.
    EXPECT_EQ(ascii.toAscii("a\r\nb\nc\rd", true), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(ascii.toAscii("line one\r\nline two", true), "line one\r\nline two");
    EXPECT_EQ(ascii.toAscii("Grüße\r\nЖук\n", true), "Grusse\r\nZhuk\r\n");
}

TEST(AsciiText, Utf8FromTheDeliveredCodePage)
{
    struct Case {
        int page;
        std::string_view bytes, utf8;
    };
    // The bytes are in the named Windows code page. For a byte the page does not define, the
    // expected output is the UTF-8 replacement character.
    const Case cases[] = {
        {1252, "M\xFCller \x80", "Müller €"},
        {1251, "\xC6\xF3\xEA", "Жук"},
        {1253, "\xD9", "Ω"},
        {1254, "\xDDstanbul \xFD", "İstanbul ı"},
        {1255, "\xF9\xEC\xE5\xED", "שלום"},
        {1252, "\x81", "\xEF\xBF\xBD"},  // a byte the page leaves undefined
    };
    for (const Case& c : cases) {
        std::string out;
        adif::appendUtf8(out, c.bytes, c.page);
        EXPECT_EQ(out, c.utf8) << c.page;
    }
}

TEST(XmlText, EscapesMarkupKeepsCrAndDropsForbiddenControls)
{
    struct Case {
        std::string_view text, element, attribute;
    };
    // Element text keeps quotes, tab and LF and writes CR as a character reference. Attribute text
    // also escapes quotes, tab and LF. NUL and BEL become '?' in both forms.
    const Case cases[] = {
        {"plain Жук", "plain Жук", "plain Жук"},
        {"a<b>&\"c\"", "a&lt;b&gt;&amp;\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"},
        {"line\r\nnext", "line&#13;\nnext", "line&#13;&#10;next"},
        {"tab\there", "tab\there", "tab&#9;here"},
        {std::string_view("nul\0bell\x07", 9), "nul?bell?", "nul?bell?"},
        {"<a>", "&lt;a&gt;", "&lt;a&gt;"},
        {"12345678&90", "12345678&amp;90", "12345678&amp;90"},  // the second eight bytes
        // Past sixteen bytes, letters beyond ASCII among them.
        {"0123456789abcdefghij<klmnopqrstuvwxyzЖук\r\nend\x01",
         "0123456789abcdefghij&lt;klmnopqrstuvwxyzЖук&#13;\nend?",
         "0123456789abcdefghij&lt;klmnopqrstuvwxyzЖук&#13;&#10;end?"},
    };
    // Each case is written in both forms into fresh strings, so the attribute flag is the only
    // difference between the two results.
    for (const Case& c : cases) {
        std::string element, attribute;
        adif::appendXmlText(element, c.text);
        adif::appendXmlText(attribute, c.text, true);
        EXPECT_EQ(element, c.element) << c.text;
        EXPECT_EQ(attribute, c.attribute) << c.text;
    }
}

// The ADX file writes the bands', modes' and submodes' names without escaping them.
TEST(XmlText, TableNamesNeedNoEscaping)
{
    // Modes, band names and submode names are gathered into one list. Each must pass through
    // appendXmlText unchanged and be printable ASCII.
    std::vector<std::string_view> names(adif::modes().begin(), adif::modes().end());
    for (const adif::Band& band : adif::bands())
        names.push_back(band.name);
    for (const adif::Submode& submode : adif::submodes())
        names.push_back(submode.name);
    for (const std::string_view name : names) {
        std::string element;
        adif::appendXmlText(element, name);
        EXPECT_EQ(element, name);
        EXPECT_TRUE(adif::isPrintableAscii(name)) << name;
    }
}

TEST(DuplicateContacts, SameCallBandModeDateAndTimeNamesTheFirstRecord)
{
    // add returns 0 for a new contact. For a repeat it returns the record number first given for
    // the same call, band, mode, date and time.
    adif::DuplicateContacts seen;
    EXPECT_EQ(seen.add("W1AW", "20M", "CW", "20240101", "1200", 1), 0);
    EXPECT_EQ(seen.add("W1AW", "20M", "CW", "20240101", "1201", 2), 0);
    EXPECT_EQ(seen.add("W1AW", "40M", "CW", "20240101", "1200", 3), 0);
    EXPECT_EQ(seen.add("W1AW", "20M", "SSB", "20240101", "1200", 4), 0);
    EXPECT_EQ(seen.add("W1AW", "20M", "CW", "20240102", "1200", 5), 0);
    EXPECT_EQ(seen.add("W1AWX", "20M", "CW", "20240101", "1200", 6), 0);
    // Case is ignored in call, band and mode, so record 7 matches record 1.
    EXPECT_EQ(seen.add("w1aw", "20m", "cw", "20240101", "1200", 7), 1);
    EXPECT_EQ(seen.add("W1AW", "20M", "CW", "20240101", "1200", 8), 1);
    // Texts joined differently are different contacts.
    EXPECT_EQ(seen.add("W1A", "W20M", "CW", "20240101", "1200", 9), 0);
    // An empty call never matches: records 10 and 11 both get 0.
    EXPECT_EQ(seen.add("", "20M", "CW", "20240101", "1200", 10), 0);
    EXPECT_EQ(seen.add("", "20M", "CW", "20240101", "1200", 11), 0);
    // Many contacts, every one twice: the table grows and still finds each.
    for (int i = 0; i < 50000; ++i)
        ASSERT_EQ(seen.add("K" + std::to_string(i), "20M", "CW", "20240101", "1200", 100 + i), 0) << i;
    // The second pass must return the first pass's numbers, 100 + i. This shows that lookups still
    // work after the table has grown by 50000 entries.
    for (int i = 0; i < 50000; ++i)
        ASSERT_EQ(seen.add("K" + std::to_string(i), "20M", "CW", "20240101", "1200", 100000 + i), 100 + i) << i;
}

TEST(CheckText, NewRulesSayWhatIsWrong)
{
    adif::CheckProblem problem;
    problem.field = adif::CheckedField::Call;
    problem.kind = adif::ProblemKind::CallForLotw;
    // checkCall flags "K1", and its byte position is copied into the problem that describeProblem
    // words.
    problem.byte = adif::checkCall("K1")->byte;
    EXPECT_EQ(adif::describeProblem(problem, "K1"),
              "CALL \"K1\" is shorter than three characters: LoTW refuses a call without a letter and a digit, shorter "
              "than three characters or with \"/\" at either end");
    // The same problem object is reused, and only kind and other change. The field stays Call, and
    // other is the earlier record named in the text.
    problem.kind = adif::ProblemKind::Duplicate;
    problem.other = 12;
    EXPECT_EQ(adif::describeProblem(problem, "W1AW"),
              "CALL \"W1AW\" is the same contact as record 12 (call, band, mode, QSO_DATE and TIME_ON)");
    problem.field = adif::CheckedField::Name;
    problem.kind = adif::ProblemKind::NotAscii;
    // The third argument is the ASCII form that the message quotes.
    EXPECT_EQ(adif::describeProblem(problem, "Müller", "Muller"),
              "NAME \"Müller\" holds letters outside ASCII: the ADIF 3 file writes it as \"Muller\"");
    // Each kind has its own severity: NotAscii is a note, IotaNumberZero an error, Duplicate a
    // warning.
    EXPECT_EQ(adif::severityOf(adif::ProblemKind::NotAscii), adif::Severity::Note);
    EXPECT_EQ(adif::severityOf(adif::ProblemKind::IotaNumberZero), adif::Severity::Error);
    EXPECT_EQ(adif::severityOf(adif::ProblemKind::Duplicate), adif::Severity::Warning);
}

}  // namespace
