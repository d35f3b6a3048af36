// SPDX-License-Identifier: MIT
// Field objects: text forms by kind, parsing of typed-in text and its errors, the date helpers.
#include "FakeDataSet.h"
#include "FormatSettings.h"
#include "NumberText.h"

#include <gtest/gtest.h>

using fake::Column;
using fake::FakeDataSet;

namespace {

// Tests field behaviour against a FakeDataSet holding one row with a column of each kind,
// including a five-character string. It checks that typed text comes back in its text form before
// and after Post, and that refused text raises EConvertError while the record and edit state stay
// unchanged. It also checks that FormatSettings shapes float and date text, that
// PlainDecimalFloatText agrees with the field's own float text, that typed accessors reach the
// native values, and that day numbers count from the first of January of year one. Every test
// builds its own FieldFixture, which restores the global format settings when it is destroyed.
std::vector<Column> AllKinds()
{
    return {{"s", TFieldType::ftString, 5},  {"sm", TFieldType::ftSmallint, 0}, {"i", TFieldType::ftInteger, 0},
            {"l", TFieldType::ftLargeint, 0}, {"b", TFieldType::ftBoolean, 0},  {"f", TFieldType::ftFloat, 0},
            {"d", TFieldType::ftDate, 0}};
}

// One record of every kind, open and in edit mode; the format settings are restored afterwards.
class FieldFixture {
public:
    // saved is declared before ds, so the settings are captured first; the row starts with empty
    // text and zero natives, and Edit leaves each test in dsEdit.
    FieldFixture() : saved(FormatSettings()), ds(AllKinds())
    {
        ds.AddRow("");
        ds.Open();
        ds.Edit();
    }
    // The destructor body runs before ds is destroyed, so the settings are restored while the
    // dataset is still open.
    ~FieldFixture() { FormatSettings() = saved; }

    TFormatSettings saved;
    FakeDataSet ds;
};

// The third member is the expected text, or the expected error message in the refusal test.
struct TextCase {
    const char* field;
    const char* input;
    const char* shown;
};

class FieldTextForm : public ::testing::TestWithParam<TextCase> {};

}  // namespace

TEST_P(FieldTextForm, TypedTextComesBackInItsTextForm)
{
    FieldFixture f;
    TField& field = f.ds.FieldByName(GetParam().field);
    field.SetAsString(GetParam().input);
    EXPECT_EQ(field.AsString(), GetParam().shown);
    f.ds.Post();
    // Checking again after Post shows the value survives PostRecord copying the buffer into the
    // stored row.
    EXPECT_EQ(field.AsString(), GetParam().shown) << "after post";
}

// An empty integer reads back as "0" but an empty date as "". Floats show at most 15 significant
// digits, with exponent form for large or tiny values. 4294967297 needs more than 32 bits, yet it
// fits ftLargeint.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FieldTextForm,
    ::testing::Values(TextCase{"s", "abc", "abc"}, TextCase{"i", "-42", "-42"}, TextCase{"i", " +7 ", "7"},
                      TextCase{"i", "", "0"}, TextCase{"sm", "-32768", "-32768"},
                      TextCase{"l", "2147483647", "2147483647"},
                      TextCase{"l", "4294967297", "4294967297"},
                      TextCase{"l", "-9223372036854775808", "-9223372036854775808"}, TextCase{"b", "yes", "True"},
                      TextCase{"b", "F", "False"}, TextCase{"b", "n", "False"}, TextCase{"b", "TRUE", "True"},
                      TextCase{"f", "3.5", "3.5"}, TextCase{"f", "14.025", "14.025"}, TextCase{"f", "7", "7"},
                      TextCase{"f", "-0", "0"}, TextCase{"f", "1e20", "1E20"}, TextCase{"f", "-0.0000015", "-1.5E-6"},
                      TextCase{"f", "0.333333333333333333", "0.333333333333333"},
                      TextCase{"f", "123456789012345678", "1.23456789012346E17"},
                      TextCase{"d", "19-Nov-2000", "19-Nov-2000"}, TextCase{"d", "2000-11-19", "19-Nov-2000"},
                      TextCase{"d", " 1-feb-1999 ", "01-Feb-1999"}, TextCase{"d", "29-Feb-2000", "29-Feb-2000"},
                      TextCase{"d", "", ""}));

TEST(Field, TextThatIsNoValueIsRefusedAndLeavesTheEditOpen)
{
    // Bad text gives a message quoting the input, while a parsable number outside the field's
    // range names the field and its range. 4294967297 therefore fails on "i" by range, but 20
    // digits on "l" fail as not an integer.
    const TextCase cases[] = {
        {"i", "abc", "'abc' is not a valid integer value"},
        {"i", "1.5", "'1.5' is not a valid integer value"},
        {"l", "99999999999999999999", "'99999999999999999999' is not a valid integer value"},
        {"d", "32-Jan-2001", "'32-Jan-2001' is not a valid date"},
        {"d", "29-Feb-2001", "'29-Feb-2001' is not a valid date"},
        {"d", "2001-13-01", "'2001-13-01' is not a valid date"},
        {"f", "x", "'x' is not a valid floating point value"},
        {"f", "inf", "'inf' is not a valid floating point value"},
        {"f", "1,5.0", "'1,5.0' is not a valid floating point value"},
        {"b", "maybe", "'maybe' is not a valid boolean value"},
        {"sm", "70000", "70000 is not a valid value for field 'sm'. The allowed range is -32768 to 32767"},
        {"i", "4294967297", "4294967297 is not a valid value for field 'i'. The allowed range is -2147483648 to 2147483647"},
    };
    for (const TextCase& c : cases) {
        // A fresh fixture per case keeps a refused value from leaking into the next case.
        FieldFixture f;
        TField& field = f.ds.FieldByName(c.field);
        std::string before = field.AsString();
        try {
            field.SetAsString(c.input);
            ADD_FAILURE() << c.input << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.shown);
        }
        EXPECT_EQ(f.ds.State(), TDataSetState::dsEdit);
        // A refusal must neither mark the record modified nor change the shown value.
        EXPECT_FALSE(f.ds.Modified()) << c.input;
        EXPECT_EQ(field.AsString(), before);
    }
}

TEST(Field, FormatSettingsShapeFloatAndDateText)
{
    FieldFixture f;
    TField& number = f.ds.FieldByName("f");
    TField& date = f.ds.FieldByName("d");
    FormatSettings().DecimalSeparator = ',';
    number.SetAsString("2,25");
    EXPECT_EQ(number.AsString(), "2,25");
    // A period is still read as the decimal point while ',' is the separator.
    number.SetAsString("2.5");
    EXPECT_DOUBLE_EQ(number.AsFloat(), 2.5);
    FormatSettings().DecimalSeparator = '.';
    number.SetAsString("2,75");  // a comma is a decimal point under either separator
    EXPECT_DOUBLE_EQ(number.AsFloat(), 2.75);
    FormatSettings().DecimalSeparator = ',';

    date.SetAsString("19-Nov-2000");
    FormatSettings().ShortDateFormat = "dd/mm/yy";
    EXPECT_EQ(date.AsString(), "19/11/00");
    date.SetAsString("3/4/49");
    EXPECT_EQ(date.AsString(), "03/04/49");
    FormatSettings().ShortDateFormat = "mmmm d, yyyy";
    EXPECT_EQ(date.AsString(), "April 3, 2049");
    date.SetAsString("january 9, 1990");
    EXPECT_EQ(date.AsString(), "January 9, 1990");
    // The year-month-day form is accepted under any date format, as it also is in the text-form
    // cases.
    date.SetAsString("1990-01-10");
    EXPECT_EQ(date.AsString(), "January 10, 1990");
}

// A plain decimal's text, formed from its digits, is the text of the number it reads as;
// a text that is not plain, or that the general format shows otherwise, is left to the field.
TEST(Field, APlainDecimalShowsAsTheNumberItReadsAs)
{
    FieldFixture f;
    TField& number = f.ds.FieldByName("f");
    // Gives the field's own text for the value FieldTextToFloat reads from the decimal, which is
    // the reference PlainDecimalFloatText must match.
    const auto shown = [&](std::string_view decimal) {
        number.SetAsFloat(static_cast<double>(FieldTextToFloat(decimal)));
        return number.AsString();
    };
    struct Case {
        std::string_view decimal;
        bool plain;
    };
    // A decimal counts as plain only if the field would show it in fixed form, so 0.00001 and 1E15
    // are excluded. Reading stops at the embedded zero byte.
    const std::vector<Case> cases = {
        {"    14.025", true}, {"  -0.500", true}, {"   0.000", true}, {"-0", true}, {"+7", true},
        {".5", true}, {"5.", true}, {"  7.074  ", true}, {"0.0001", true}, {"100000000000000", true},
        {"123456789012345", true}, {"0.000123456789012345", true}, {std::string_view("12\0 x", 5), true},
        {"0.00001", false},            // 1E-5
        {"1000000000000000", false},   // 1E15
        {"1234567890123456", false},   // sixteen significant digits
        {"12 34", false}, {"1e3", false}, {"", false}, {".", false}, {"-", false}, {"1.2.3", false},
        {"1,5", false}, {"\xB3", false}};
    std::vector<std::string> random;  // and many texts of every shape, the same every run
    // A linear congruential generator with a fixed seed makes the 20000 texts the same on every
    // run.
    std::uint32_t seed = 1;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1664525U + 1013904223U;
        // The low eight bits are dropped because those bits repeat with short periods in this kind
        // of generator.
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 20000; ++i) {
        // Each text gets 0 to 2 leading spaces, then a minus one time in four and 0 to 16 integer
        // digits. A point follows two times in three, then 0 to 9 fraction digits, with extra
        // zeros mixed in.
        std::string text(next(3), ' ');
        text += next(4) == 0 ? "-" : "";
        for (std::uint32_t d = next(17); d > 0; --d)
            text += static_cast<char>('0' + (next(3) == 0 ? 0 : next(10)));
        if (next(3) != 0)
            text += '.';
        for (std::uint32_t d = next(10); d > 0; --d)
            text += static_cast<char>('0' + (next(3) == 0 ? 0 : next(10)));
        random.push_back(text);
    }
    for (const char separator : {'.', ','}) {
        FormatSettings().DecimalSeparator = separator;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.decimal) + " with " + separator);
            // The sentinel shows that a refused text leaves the output string untouched.
            std::string text = "unchanged";
            ASSERT_EQ(PlainDecimalFloatText(c.decimal, text), c.plain);
            EXPECT_EQ(text, c.plain ? shown(c.decimal) : "unchanged");
        }
        int plain = 0;
        for (const std::string& decimal : random) {
            std::string text;
            if (!PlainDecimalFloatText(decimal, text))
                continue;
            ++plain;
            EXPECT_EQ(text, shown(decimal)) << "'" << decimal << "'";
        }
        // More than half of the texts must be plain, so the agreement check cannot pass just by
        // refusing everything.
        EXPECT_GT(plain, 10000);
    }
}

TEST(Field, TypedAccessMatchesTheNativeValues)
{
    FieldFixture f;
    f.ds.FieldByName("i").SetAsInteger(-5);
    f.ds.FieldByName("b").SetAsBoolean(true);
    f.ds.FieldByName("f").SetAsFloat(0.5);
    std::int32_t day = 0;
    ASSERT_TRUE(TryEncodeDate(2000, 11, 19, day));
    f.ds.FieldByName("d").SetAsDate(day);
    // An integer set on the string column is stored as text and read back as the integer 12.
    f.ds.FieldByName("s").SetAsInteger(12);
    f.ds.Post();
    EXPECT_EQ(f.ds.FieldByName("i").AsLargeInt(), -5);
    EXPECT_TRUE(f.ds.FieldByName("b").AsBoolean());
    EXPECT_DOUBLE_EQ(f.ds.FieldByName("f").AsFloat(), 0.5);
    EXPECT_EQ(f.ds.FieldByName("d").AsDate(), day);
    EXPECT_EQ(f.ds.FieldByName("s").AsInteger(), 12);
    EXPECT_FALSE(f.ds.FieldByName("s").IsNull());
}

TEST(Field, DayNumbersCountFromTheFirstOfJanuaryOfYearOne)
{
    std::int32_t day = 0;
    ASSERT_TRUE(TryEncodeDate(1, 1, 1, day));
    EXPECT_EQ(day, 1);
    ASSERT_TRUE(TryEncodeDate(1899, 12, 30, day));
    // 1899-12-30 is day 693594 and 1900-01-01 two days later, day 693596.
    EXPECT_EQ(day, 693594);
    ASSERT_TRUE(TryEncodeDate(1900, 1, 1, day));
    EXPECT_EQ(day, 693596);
    // These years cover the century rules: 100, 1900 and 2100 are not leap years, while 1600 and
    // 2000 are.
    for (int year : {1, 4, 100, 1600, 1899, 1900, 2000, 2024, 2100, 9999})
        for (int month = 1; month <= 12; ++month)
            for (int d : {1, 28}) {
                ASSERT_TRUE(TryEncodeDate(year, month, d, day));
                int y = 0, m = 0, dd = 0;
                DecodeDate(day, y, m, dd);
                EXPECT_EQ(y * 10000 + m * 100 + dd, year * 10000 + month * 100 + d);
            }
    // Invalid dates include 29 February in common years, including 1900, as well as month 0 and
    // year 0.
    EXPECT_FALSE(TryEncodeDate(2001, 2, 29, day));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, day));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, day));
    EXPECT_FALSE(TryEncodeDate(2000, 0, 1, day));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, day));
    // The starting values are 1 so the zero sum proves that DecodeDate overwrote all three for day
    // 0.
    int y = 1, m = 1, d = 1;
    DecodeDate(0, y, m, d);
    EXPECT_EQ(y + m + d, 0);
}
