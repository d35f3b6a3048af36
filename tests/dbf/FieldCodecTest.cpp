// SPDX-License-Identifier: MIT
// Field values: decoding stored text of every kind, encoding values back, the number texts.
#include "CharacterText.h"
#include "CodePages.h"
#include "DbfErrors.h"
#include "TDbfFile.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string_view>

using namespace testimage;

namespace {

/// Day number of a calendar date (1 January 0001 is day 1), from the standard library's calendar.
std::int32_t Day(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    // sys_days counts days from 1970-01-01, and 0001-01-01 lies 719162 days before it, so adding
    // 719163 makes 0001-01-01 day 1 and 1970-01-01 day 719163. The calendar is the proleptic
    // Gregorian one, so it also covers dates before 1582.
    return static_cast<std::int32_t>(sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count() + 719163);
}

/// One table holding a field of every shape the cases use; records are built in memory.
class Codec : public ::testing::Test {
protected:
    // Each test gets a fresh table file and a record buffer whose bytes all start as '#'. Any byte
    // a decoder or encoder leaves alone keeps that filler, so a stray write or a missing
    // terminator shows.
    void SetUp() override
    {
        Table t;
        // Each entry is a name, a type letter and a width, with an optional decimal count. FLT
        // stores two decimals in 8 bytes, which is why 3.14159 encodes as "    3.14".
        t.fields = {{"STR", 'C', 10}, {"SMALL", 'N', 4}, {"INT", 'N', 5},  {"BIG", 'N', 20},
                    {"BOOL", 'L', 1}, {"FLT", 'N', 8, 2}, {"F0", 'F', 5},  {"F10", 'F', 10},
                    {"DATE", 'D', 8}, {"MEMO", 'M', 10}};
        m_file = std::make_unique<TDbfFile>(nullptr, m_dir.Write("codec.dbf", t.Build()), fmReadOnlyShared);
        // Fills m_defs, which Index uses to turn a field name into the index that DecodeField and
        // EncodeField take.
        m_file->ReadFieldDefs(m_defs);
        // The buffer is exactly one record long, as the opened file reports it. Field offsets from
        // FieldInfos index straight into it.
        m_record.assign(static_cast<std::size_t>(m_file->RecordSize), '#');
    }

    // The position of the named field among the definitions. The same index selects the matching
    // entry of FieldInfos.
    int Index(const char* name) const { return m_defs.IndexOf(name); }

    /// Puts stored into the field's bytes; text shorter than the field is right-aligned.
    std::uint8_t* Store(const char* name, const std::string& stored)
    {
        // Looks up the field's offset and width in the record.
        const TMyFieldInfo& info = m_file->FieldInfos()[static_cast<std::size_t>(Index(name))];
        std::string text = stored;
        // Shorter text is padded with leading blanks. For example, "42" in the 5-byte INT becomes
        // "   42", the right-aligned form numbers take.
        if (text.size() < static_cast<std::size_t>(info.FieldSize))
            text.insert(0, static_cast<std::size_t>(info.FieldSize) - text.size(), ' ');
        // Exactly FieldSize bytes are copied, so longer text loses its tail. Embedded NULs are
        // copied as they are: std::string("42\0xx", 5) fills INT with no padding.
        std::memcpy(m_record.data() + info.FieldOffset, text.data(), static_cast<std::size_t>(info.FieldSize));
        return m_record.data();
    }

    // The field's raw bytes, padding included, as a string of exactly its width.
    std::string Stored(const char* name) const
    {
        const TMyFieldInfo& info = m_file->FieldInfos()[static_cast<std::size_t>(Index(name))];
        return std::string(reinterpret_cast<const char*>(m_record.data()) + info.FieldOffset,
                           static_cast<std::size_t>(info.FieldSize));
    }

    std::int64_t DecodeInteger(const char* name, TFieldType kind, const std::string& stored)
    {
        const std::uint8_t* record = Store(name, stored);
        // The 0x5A pattern marks every byte the decoder does not write. Masking then keeps only
        // the 2, 4 or 8 bytes the kind writes. On a little-endian host these are the low bits.
        std::int64_t value = 0x5A5A5A5A5A5A5A5A;
        // Decoding reports success even for malformed text. The cases below expect such text to
        // yield 0 instead.
        EXPECT_TRUE(m_file->DecodeField(Index(name), kind, record, &value));
        // The int16 cast sign-extends. A decoded 40000 keeps its low 16 bits, so it reads back as
        // 40000 - 65536 = -25536.
        if (kind == TFieldType::ftSmallint)
            return static_cast<std::int16_t>(value & 0xFFFF);
        if (kind == TFieldType::ftInteger || kind == TFieldType::ftDate)
            return static_cast<std::int32_t>(value & 0xFFFFFFFF);
        // Booleans are read unsigned, so the true value 1 comes back as 1 and not as a
        // sign-extended pattern.
        if (kind == TFieldType::ftBoolean)
            return static_cast<std::uint16_t>(value & 0xFFFF);
        return value;
    }

    // Declared first, so it is destroyed last, after m_file's TDbfFile.
    TempDir m_dir;
    TFieldDefs m_defs;
    std::unique_ptr<TDbfFile> m_file;
    std::vector<std::uint8_t> m_record;
};

}  // namespace

TEST_F(Codec, IntegerText)
{
    using K = TFieldType;
    // The cases show the rules for number text. It must be right-aligned, and blanks alone, inner
    // blanks, a point or a lone sign give 0. Hexadecimal may be written with $, 0x or X, and is
    // read as 32 bits: $FFFFFFFF is -1 even as a Largeint. Text that overflows the kind gives 0,
    // except for Smallint, which keeps the low 16 bits: 65537 = 0x10001 gives 1.
    const struct {
        const char* field;
        K kind;
        std::string stored;
        std::int64_t value;
    } cases[] = {
        {"INT", K::ftInteger, "42", 42},
        {"INT", K::ftInteger, "42   ", 0},  // left-aligned: trailing blanks make it bad
        {"INT", K::ftInteger, "     ", 0},
        {"INT", K::ftInteger, "-17", -17},
        {"INT", K::ftInteger, "+17", 17},
        {"INT", K::ftInteger, "4 2", 0},
        {"INT", K::ftInteger, "4.5", 0},
        {"INT", K::ftInteger, "-", 0},
        {"INT", K::ftInteger, "$1F", 31},
        {"INT", K::ftInteger, "0x1f", 31},
        {"INT", K::ftInteger, "X1F", 31},
        {"INT", K::ftInteger, "-0x1F", 0},
        {"INT", K::ftInteger, std::string("42\0xx", 5), 42},  // a NUL ends the text
        {"SMALL", K::ftSmallint, "9999", 9999},
        {"BIG", K::ftSmallint, "65537", 1},  // the low 16 bits
        {"BIG", K::ftSmallint, "40000", -25536},
        {"BIG", K::ftInteger, "-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"BIG", K::ftInteger, "2147483648", 0},
        {"BIG", K::ftLargeint, "4294967297", 4294967297},
        {"BIG", K::ftLargeint, "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"BIG", K::ftLargeint, "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"BIG", K::ftLargeint, "9223372036854775808", 0},
        {"BIG", K::ftLargeint, "$FFFFFFFF", -1},  // hexadecimal stays 32 bits for every kind
        {"BIG", K::ftLargeint, "$100000000", 0},
        {"MEMO", K::ftInteger, "        12", 12},
    };
    for (const auto& c : cases) {
        // Each failure names the field and the stored text of the failing case.
        SCOPED_TRACE(std::string(c.field) + " '" + c.stored + "'");
        EXPECT_EQ(DecodeInteger(c.field, c.kind, c.stored), c.value);
    }
}

TEST_F(Codec, DateText)
{
    // Blank or all-zero text is 1900-01-01. A zero or blank month or day becomes 1. Dates before
    // 1900 are kept as stored. 1900-02-29 is impossible, because 1900 is divisible by 100 but not
    // by 400, so it is day 0, as is any other invalid date.
    const struct {
        std::string stored;
        std::int32_t day;
    } cases[] = {
        {"        ", Day(1900, 1, 1)},
        {"00000000", Day(1900, 1, 1)},
        {"20030512", Day(2003, 5, 12)},
        {"2003 5 1", Day(2003, 5, 1)},  // blank-padded text from older writers
        {"20030500", Day(2003, 5, 1)},
        {"2003    ", Day(2003, 1, 1)},
        {std::string("2003\0\0\0\0", 8), Day(2003, 1, 1)},
        {"18501231", Day(1850, 12, 31)},  // kept as stored, not moved to 1900
        {"21500101", Day(2150, 1, 1)},
        {"00010101", 1},
        {"99991231", Day(9999, 12, 31)},
        {"20000229", Day(2000, 2, 29)},
        {"19000229", 0},  // impossible dates are day 0
        {"20030231", 0},
        {"20031301", 0},
        {"-0011231", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // ftDate is masked to 32 bits by DecodeInteger, so the day number comes back signed.
        EXPECT_EQ(DecodeInteger("DATE", TFieldType::ftDate, c.stored), c.day);
    }
}

TEST_F(Codec, LogicalAndCharacterText)
{
    // Only T and Y, in either case, are true. Blank, F, N and any other byte are 0.
    for (const char* stored : {"T", "t", "Y", "y"})
        EXPECT_EQ(DecodeInteger("BOOL", TFieldType::ftBoolean, stored), 1) << stored;
    for (const char* stored : {"F", "N", " ", "?"})
        EXPECT_EQ(DecodeInteger("BOOL", TFieldType::ftBoolean, stored), 0) << stored;

    // Character text is trimmed at both ends, keeps its inner blanks, is cut at its first NUL and
    // is converted from the table's OEM page to its ANSI page.
    const struct {
        std::string stored;
        std::string text;
    } cases[] = {
        {"  ABC     ", "ABC"},
        {"          ", ""},
        {"A B       ", "A B"},
        {std::string("\0\0AB\0CD\t  ", 10), "AB"},  // control bytes trimmed, then cut at the NUL
        {"\x81" "ber \x8E\x9A  ", "\xFC" "ber \xC4\xDC"},  // CP437 umlauts arrive as CP1252
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Ten bytes of field plus the terminating NUL. The '#' filler shows whether the terminator
        // is written.
        char value[11];
        std::memset(value, '#', sizeof value);
        m_file->DecodeField(Index("STR"), TFieldType::ftString, Store("STR", c.stored), value);
        EXPECT_EQ(std::string(value), c.text);
    }
}

// Decoding a character field agrees with trimming, cutting and converting the stored bytes
// byte by byte, on fields of many widths and places in the record among random neighbour
// bytes: fields that start in the first bytes or end with the record, fields of 16, 17,
// 32 and 33 bytes, a record too short to hold 32 bytes around its one field, and a record
// shorter than one lane.
TEST(CharacterText, AgreesWithTheByteByByteRule)
{
    // The first layout gives fields from 1 to 33 bytes at many offsets. The other two give small
    // records with one field and with two fields.
    const std::vector<std::vector<Field>> layouts = {
        {{"A", 'C', 3}, {"B", 'C', 1}, {"C", 'C', 13}, {"D", 'C', 30}, {"E", 'C', 6}, {"F", 'C', 17},
         {"G", 'C', 16}, {"H", 'C', 32}, {"I", 'C', 33}, {"J", 'C', 2}},
        {{"A", 'C', 20}},
        {{"A", 'C', 5}, {"B", 'C', 4}},
    };
    for (const std::vector<Field>& layout : layouts) {
        Table t;
        t.fields = layout;
        TempDir dir;
        TFieldDefs defs;
        TDbfFile file(nullptr, dir.Write("text.dbf", t.Build()), fmReadOnlyShared);
        file.ReadFieldDefs(defs);

        // The byte-by-byte rule the decoder must match. For example, "\0\0AB\0CD\t  " is trimmed
        // to "AB\0CD", then cut at the NUL to "AB", then converted.
        const auto reference = [](std::string_view stored) {
            std::size_t first = 0;
            std::size_t last = stored.size();
            // Comparing as unsigned keeps bytes from 0x80 up, which a signed char would make
            // negative and trim as control bytes.
            while (first < last && static_cast<std::uint8_t>(stored[first]) <= ' ')
                ++first;
            while (last > first && static_cast<std::uint8_t>(stored[last - 1]) <= ' ')
                --last;
            std::string text(stored.substr(first, last - first));
            // strlen stops at the first NUL left inside the trimmed text, so resizing drops
            // everything from there on.
            text.resize(std::strlen(text.c_str()));
            // Converts with the 437/1252 pair, the one a table built by Table reports (see
            // CharacterTextFollowsTheCodePagesInUse).
            OemToAnsi(text.data(), text.size(), TCodePagePair{437, 1252});
            return text;
        };
        // Mostly blanks and letters, with the bytes the rule treats specially.
        constexpr std::array<std::uint8_t, 12> kBytes{' ', ' ', ' ', 'A', 'b', '7', '\0', '\t', 0x21, 0x81, 0xE1, 0xFF};
        // A fixed seed makes every run draw the same records, so a failure repeats.
        std::mt19937_64 random(7);
        std::vector<std::uint8_t> record(static_cast<std::size_t>(file.RecordSize));
        for (int round = 0; round < 20000; ++round) {
            for (std::uint8_t& byte : record)
                byte = kBytes[random() % kBytes.size()];
            // Padded texts as a log holds them, in half of the rounds.
            if (round % 2 == 0) {
                for (const TMyFieldInfo& info : file.FieldInfos()) {
                    const auto size = static_cast<std::size_t>(info.FieldSize);
                    // kept is drawn from 0 to size, and the rest of the field is blanked. For
                    // example, a 3-byte field with kept 1 holds one random byte and two blanks.
                    const std::size_t kept = random() % (size + 1);
                    std::fill_n(record.begin() + info.FieldOffset + static_cast<std::ptrdiff_t>(kept), size - kept, ' ');
                }
            }
            // Every field is decoded through three entry points, and all must give the reference
            // text.
            for (int index = 0; index < static_cast<int>(file.FieldInfos().size()); ++index) {
                const TMyFieldInfo& info = file.FieldInfos()[static_cast<std::size_t>(index)];
                const std::string stored(reinterpret_cast<const char*>(record.data()) + info.FieldOffset,
                                         static_cast<std::size_t>(info.FieldSize));
                const std::string expected = reference(stored);
                SCOPED_TRACE(info.FieldName + " \"" + stored + "\"");

                // Room for the widest field (33 bytes), its NUL and spare '#' bytes.
                std::array<char, 40> value;
                value.fill('#');
                // DecodeCharacterField returns the length of the text it wrote.
                EXPECT_EQ(file.DecodeCharacterField(index, record.data(), value.data()), expected.size());
                EXPECT_EQ(std::string(value.data()), expected);
                // Only the byte just past the NUL is checked for the filler.
                EXPECT_EQ(value[expected.size() + 1], '#');  // nothing written past the NUL

                value.fill('#');
                // CharacterFieldText hands the text back as a string rather than through the
                // buffer.
                EXPECT_EQ(file.CharacterFieldText(index, record.data(), value.data()), expected);

                value.fill('#');
                EXPECT_TRUE(file.DecodeField(index, TFieldType::ftString, record.data(), value.data()));
                EXPECT_EQ(std::string(value.data()), expected);
                EXPECT_EQ(value[expected.size() + 1], '#');
            }
        }
    }
}

TEST(FieldText, ToFloat)
{
    // Leading and trailing blanks are allowed, as are an exponent and a bare leading or trailing
    // point. A comma, other trailing text, a doubled sign, hexadecimal, "inf" and an overflowing
    // exponent all give 0. A NUL ends the text.
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"    3.14", 3.14},   {"        ", 0},      {"1.5E3", 1500},  {"1,5", 0},
        {"-2.5e-1", -0.25},   {" +7.", 7},          {".5", 0.5},      {".", 0},
        {"  12.5  ", 12.5},   {"1e", 0},            {"1.5 x", 0},     {"--1", 0},
        {"1e400", 0},         {std::string("12.5\0zz", 7), 12.5},     {"0x10", 0},
        {"inf", 0},           {"0.1", 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // FieldTextToFloat's result is converted to double for an exact comparison.
        EXPECT_EQ(static_cast<double>(FieldTextToFloat(c.text)), c.value);
    }
}

// Fixed-point texts take a short path; it must give the very double the full conversion
// gives.  Texts of every width around the limits of that path (2^53, 19 digits, 22
// decimals), with signs, blanks and leading zeros.
TEST(FieldText, ToFloatAgreesWithTheFullConversion)
{
    std::mt19937_64 random(20240611);
    // Uniform in [0, n - 1]. Every caller passes n of at least 1, since n - 1 would wrap for 0.
    const auto below = [&random](std::uint64_t n) {
        return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 200000; ++round) {
        std::string digits;
        // From 1 to 24 digits, crossing the 19-digit limit named above.
        const std::size_t count = 1 + below(24);
        if (round % 7 == 0) {
            // From 2^53 - 2 to 2^53 + 2, that is 9007199254740990 to 9007199254740994, where
            // consecutive integers stop all being exact doubles.
            digits = std::to_string((std::uint64_t{1} << 53) - 2 + below(5));  // around 2^53
        } else {
            for (std::size_t k = 0; k < count; ++k)
                digits += static_cast<char>('0' + below(10));
        }
        // decimals runs from 0 to size + 1. A value of size + 1 never places a point. A value of
        // size puts the point first (".123"), and 0 puts it last ("123.").
        const std::size_t decimals = below(digits.size() + 2);  // a point anywhere, or none
        std::string number = digits;
        // Three rounds in four insert the point when its place is valid.
        if (decimals <= digits.size() && below(4) != 0)
            number.insert(digits.size() - decimals, ".");
        // A blank means no sign is written.
        const char sign = "+- "[below(3)];
        const std::string text = std::string(below(4), ' ') + (sign == ' ' ? "" : std::string(1, sign)) + number +
                                 std::string(below(3), ' ');

        double expected = 0;
        // std::from_chars gives the correctly rounded double of the bare number, without the
        // blanks and sign the field text carries.
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), expected);
        ASSERT_EQ(error, std::errc{}) << number;
        ASSERT_EQ(end, number.data() + number.size()) << number;
        // Negating afterwards makes "-0" expect negative zero, which the signbit check then
        // requires.
        if (sign == '-')
            expected = -expected;
        const auto actual = static_cast<double>(FieldTextToFloat(text));
        ASSERT_EQ(actual, expected) << '"' << text << '"';
        ASSERT_EQ(std::signbit(actual), std::signbit(expected)) << '"' << text << '"';
    }
}

TEST(FieldText, FromFloat)
{
    // precision is the count of significant digits, and digits is the count of decimals. Rounding
    // works on the exact binary value, so 2.675, stored just below, gives 2.67. With precision 4,
    // 123.456 becomes 123.5 and is then written with 2 decimals as "123.50". Values too large for
    // the precision switch to exponent form.
    const struct {
        double value;
        int precision, digits;
        const char* text;
    } cases[] = {
        {0.125, 10, 2, "0.13"},  // halves round away from zero on the decimal digits
        {2.675, 10, 2, "2.67"},  // stored in binary as 2.67499999...
        {9.995, 10, 2, "9.99"},
        {3.14159, 8, 2, "3.14"},
        {-0.5, 5, 0, "-1"},
        {0.5, 5, 0, "1"},
        {-0.001, 8, 2, "0.00"},  // rounds to zero and loses its sign
        {0, 8, 3, "0.000"},
        {-12.5, 8, 0, "-13"},
        {1.5, 8, 4, "1.5000"},
        {123.456, 4, 2, "123.50"},  // at most 4 significant digits
        {1e11, 10, 0, "1E11"},
        {123456789012, 10, 0, "1.23456789E11"},
        {99.99, 2, 2, "1E2"},
        {1234.5, 1, 0, "1.2E3"},  // precision is raised to 2
        {0.000123456, 20, 40, "0.000123456000000000"},  // digits are lowered to 18
        {-1e300, 10, 2, "-1E300"},
        {std::numeric_limits<double>::quiet_NaN(), 10, 2, "NAN"},
        {-std::numeric_limits<double>::infinity(), 10, 2, "-INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The formatted text is compared whole, including case, as in "1E11" and "NAN".
        EXPECT_EQ(FloatToFieldText(c.value, c.precision, c.digits), c.text);
    }
}

TEST(FieldText, IndependentOfTheProcessLocale)
{
    // The string setlocale returns may be overwritten by the next call, so it is copied at once.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // A locale whose decimal separator is a comma. If both calls fail, the locale is unchanged and
    // the test is skipped.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // Recorded so that 359 can check the conversions leave the process locale as they found it.
    const std::string active = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(static_cast<double>(FieldTextToFloat("1.5")), 1.5);
    // Even under a comma locale, the comma is not a decimal separator.
    EXPECT_EQ(static_cast<double>(FieldTextToFloat("1,5")), 0);
    EXPECT_EQ(FloatToFieldText(1234.5, 10, 2), "1234.50");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), active);
    // The EXPECTs above do not return on failure, so the saved locale is always restored.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(Codec, EncodeStoresFieldText)
{
    using K = TFieldType;
    // Numbers are stored right-aligned in the field's width. A Boolean is "T" only for 1, so 2
    // stores "F". Date 0 and negative days store blanks. A memo field stores blanks as ftMemo but
    // a number as ftInteger.
    const struct {
        const char* field;
        K kind;
        std::int64_t integer;
        double number;
        const char* stored;
    } cases[] = {
        {"INT", K::ftInteger, 42, 0, "   42"},
        {"INT", K::ftInteger, -1234, 0, "-1234"},
        {"SMALL", K::ftSmallint, -999, 0, "-999"},
        {"BIG", K::ftSmallint, -32768, 0, "              -32768"},
        {"BIG", K::ftLargeint, 4294967297, 0, "          4294967297"},
        {"BIG", K::ftLargeint, std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808"},
        {"FLT", K::ftFloat, 0, 3.14159, "    3.14"},
        {"F0", K::ftFloat, 0, -0.5, "   -1"},
        {"FLT", K::ftFloat, 0, -0.001, "    0.00"},
        {"F10", K::ftFloat, 0, 1e11, "      1E11"},
        {"BOOL", K::ftBoolean, 1, 0, "T"},
        {"BOOL", K::ftBoolean, 0, 0, "F"},
        {"BOOL", K::ftBoolean, 2, 0, "F"},
        {"DATE", K::ftDate, Day(2003, 5, 12), 0, "20030512"},
        {"DATE", K::ftDate, Day(2004, 3, 1), 0, "20040301"},
        {"DATE", K::ftDate, 1, 0, "00010101"},
        {"DATE", K::ftDate, 0, 0, "        "},
        {"DATE", K::ftDate, -5, 0, "        "},
        {"MEMO", K::ftMemo, 0, 0, "          "},
        {"MEMO", K::ftInteger, 7, 0, "         7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " -> '" + c.stored + "'");
        std::uint8_t value[8];
        // Only as many bytes as the kind reads are filled: 8 for a double, 2 for Smallint and
        // Boolean, 8 for Largeint and 4 otherwise.
        if (c.kind == K::ftFloat)
            std::memcpy(value, &c.number, 8);
        else if (c.kind == K::ftSmallint || c.kind == K::ftBoolean)
            std::memcpy(value, &c.integer, 2);  // little-endian: the low bytes
        else if (c.kind == K::ftLargeint)
            std::memcpy(value, &c.integer, 8);
        else
            std::memcpy(value, &c.integer, 4);
        // Writes the field's text into m_record at the field's offset.
        m_file->EncodeField(Index(c.field), c.kind, value, m_record.data());
        EXPECT_EQ(Stored(c.field), c.stored);
        // The record's first byte must keep its '#' filler through every encode.
        EXPECT_EQ(m_record[0], '#');  // neighbours untouched

        // Decoding gives the value back.
        if (c.kind == K::ftDate && c.integer > 0) {
            // DecodeInteger stores c.stored again, so this decodes exactly the text the encoder
            // produced.
            EXPECT_EQ(DecodeInteger(c.field, c.kind, c.stored), c.integer);
        }
    }
}

TEST_F(Codec, EncodeCharacterTextConvertsToOem)
{
    // The remaining bytes of the array are zero, so the text ends after its fourth byte.
    char value[11] = "\xFC" "ber";
    m_file->EncodeField(Index("STR"), TFieldType::ftString, value, m_record.data());
    // Character text is left-aligned and padded with trailing blanks, unlike numbers.
    EXPECT_EQ(Stored("STR"), "\x81" "ber      ");
    // The conversion to OEM is done in place in the caller's buffer.
    EXPECT_STREQ(value, "\x81" "ber");  // the caller's buffer holds the OEM text afterwards
}

// The table's pair decides both directions; the same stored byte is a different letter
// under each pair.
TEST_F(Codec, CharacterTextFollowsTheCodePagesInUse)
{
    // The pair a table built by Table opens with.
    EXPECT_EQ(m_file->CodePages(), (TCodePagePair{437, 1252}));
    const struct {
        TCodePagePair pages;
        const char* oem;
        const char* ansi;
    } cases[] = {
        {{437, 1252}, "\x9D" "X", "\xA5" "X"},                  // yen sign
        {{850, 1252}, "\x9D" "rsted", "\xD8" "rsted"},          // Ørsted
        {{852, 1250}, "\x88\xFD", "\xB3\xF8"},                   // ł ř
        {{866, 1251}, "\x86\xA5\xAD\xEF", "\xC6\xE5\xED\xFF"},  // Женя
        {{737, 1253}, "\x97", "\xD9"},                           // Ω
        {{857, 1254}, "\x9F", "\xFE"},                           // ş
        {{862, 1255}, "\x80", "\xE0"},                           // alef
        {{775, 1257}, "\xD0", "\xE0"},                           // ą
        {{865, 1252}, "\x9B", "\xF8"},                           // ø
        {{1251, 1251}, "\xC6", "\xC6"},                          // a table kept in its Windows page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages.Oem) + "/" + std::to_string(c.pages.Ansi));
        m_file->SetCodePages(c.pages);
        char value[11];
        // Store right-aligns the text, so the decoder must trim the leading blanks as well as the
        // two trailing ones.
        m_file->DecodeField(Index("STR"), TFieldType::ftString, Store("STR", std::string(c.oem) + "  "), value);
        EXPECT_EQ(std::string(value), c.ansi);
        // Every ansi text fits the 11-byte buffer with its NUL.
        std::strcpy(value, c.ansi);
        m_file->EncodeField(Index("STR"), TFieldType::ftString, value, m_record.data());
        // Only the prefix is compared, because the encoder pads the rest of the field with blanks.
        EXPECT_EQ(Stored("STR").substr(0, std::strlen(c.oem)), c.oem);
    }
    // An ANSI page given as OEM and an OEM page given as ANSI is refused.
    EXPECT_THROW(m_file->SetCodePages({1252, 437}), std::invalid_argument);
    // The pair set last in the loop, 1251/1251, stays in use after the refusal.
    EXPECT_EQ(m_file->CodePages(), (TCodePagePair{1251, 1251}));  // kept
}

TEST_F(Codec, EncodeRefusesTextThatDoesNotFit)
{
    using K = TFieldType;
    // Each message gives the length of the text that would be stored. Day(9999, 12, 31) + 1 is
    // 10000-01-01, written as the 9 characters "100000101". STR receives the 11 letters
    // "ABCDEFGHIJK".
    const struct {
        const char* field;
        K kind;
        std::int64_t integer;
        double number;
        const char* message;
    } cases[] = {
        {"INT", K::ftInteger, 123456, 0, "Field too long :6 (must be between 1 and 5)."},
        {"F10", K::ftFloat, 0, 123456789012, "Field too long :13 (must be between 1 and 10)."},
        {"DATE", K::ftDate, Day(9999, 12, 31) + 1, 0, "Field too long :9 (must be between 1 and 8)."},
        {"STR", K::ftString, 0, 0, "Field too long :11 (must be between 1 and 10)."},
    };
    // A snapshot to prove that a refused encode writes nothing, not even part of the field.
    const std::vector<std::uint8_t> before = m_record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The 11 letters and NUL serve STR. For other kinds the first bytes are overwritten with
        // the value.
        std::uint8_t value[16] = "ABCDEFGHIJK";
        if (c.kind == K::ftFloat)
            std::memcpy(value, &c.number, 8);
        else if (c.kind != K::ftString)
            std::memcpy(value, &c.integer, 4);
        try {
            m_file->EncodeField(Index(c.field), c.kind, value, m_record.data());
            FAIL() << "stored text that does not fit";
        } catch (const EFieldToLongError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(m_record, before);
    }
}

TEST_F(Codec, FieldIndexOutOfRangeIsRefused)
{
    std::int32_t value = 0;
    // Index 10 is one past the ten fields, numbered 0 to 9. Index -1 lies below them.
    EXPECT_THROW(m_file->DecodeField(10, TFieldType::ftInteger, m_record.data(), &value), EBinaryDataSetError);
    EXPECT_THROW(m_file->EncodeField(-1, TFieldType::ftInteger, &value, m_record.data()), EBinaryDataSetError);
}
