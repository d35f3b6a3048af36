// SPDX-License-Identifier: MIT
// The code-page tables: byte-for-byte conversion between a pair's pages, the Windows pages' Unicode.
#include "CodePages.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(CodePages, ConvertsByteForByteWithBestFit)
{
    constexpr TCodePagePair kUs{437, 1252};
    const struct {
        unsigned char oem;
        unsigned char ansi;
    } both[] = {{'A', 'A'}, {0x81, 0xFC}, {0x82, 0xE9}, {0x8E, 0xC4}, {0xE1, 0xDF}, {0x9C, 0xA3}, {0xFF, 0xA0}};
    for (const auto& c : both) {
        SCOPED_TRACE(int(c.oem));
        char text = static_cast<char>(c.oem);
        OemToAnsi(&text, 1, kUs);
        EXPECT_EQ(static_cast<unsigned char>(text), c.ansi);
        AnsiToOem(&text, 1, kUs);
        EXPECT_EQ(static_cast<unsigned char>(text), c.oem);
    }
    // No counterpart: accented capitals lose the accent, the rest become '?'.
    char ansi[] = "\xC0\xC8\x80\x81\x99\xB4";  // A grave, E grave, euro, undefined, trade mark, acute
    AnsiToOem(ansi, 6, kUs);
    EXPECT_EQ(std::string(ansi), "AE????");
    char oem[] = "\xC9\xE2\xB0";  // box corner, Gamma, shade
    OemToAnsi(oem, 3, kUs);
    EXPECT_EQ(std::string(oem), "???");
}

TEST(CodePages, Cp1252AndUnicode)
{
    EXPECT_EQ(Cp1252ToUnicode('a'), 'a');
    EXPECT_EQ(Cp1252ToUnicode(0x80), 0x20AC);
    EXPECT_EQ(Cp1252ToUnicode(0xE9), 0xE9);
    for (const int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(Cp1252ToUnicode(static_cast<std::uint8_t>(undefined)), -1) << undefined;
    EXPECT_EQ(UnicodeToCp1252(0x20AC), 0x80);
    EXPECT_EQ(UnicodeToCp1252(0x2122), 0x99);
    EXPECT_EQ(UnicodeToCp1252(0xFF), 0xFF);
    EXPECT_EQ(UnicodeToCp1252(0x81), -1);
    EXPECT_EQ(UnicodeToCp1252(0x0394), -1);  // Greek Delta
    for (int byte = 0; byte < 256; ++byte) {
        const int code = Cp1252ToUnicode(static_cast<std::uint8_t>(byte));
        if (code >= 0) {
            EXPECT_EQ(UnicodeToCp1252(static_cast<std::uint32_t>(code)), byte);
        }
    }
}

TEST(CodePages, BestFitBetweenOtherPairs)
{
    // Cyrillic has no place in CP1252; a Polish capital with ogonek loses it in CP850.
    char cyrillic[] = "\x86\xA5\xAD\xEF";  // CP866 "Женя"
    OemToAnsi(cyrillic, 4, {866, 1252});
    EXPECT_EQ(std::string(cyrillic), "????");
    char polish[] = "\xA5\xA3";  // CP1250 A with ogonek, L with stroke
    AnsiToOem(polish, 2, {850, 1250});
    EXPECT_EQ(std::string(polish), "A?");
    EXPECT_THROW(OemToAnsi(polish, 2, {1252, 437}), std::invalid_argument);
}

TEST(CodePages, AnsiPagesAndUnicode)
{
    const struct {
        int page;
        std::uint8_t byte;
        int code;
    } cases[] = {{1250, 0xB3, 0x0142}, {1251, 0xC6, 0x0416}, {1252, 0xD8, 0x00D8}, {1253, 0xD9, 0x03A9},
                 {1254, 0xFE, 0x015F}, {1255, 0xE0, 0x05D0}, {1257, 0xE0, 0x0105}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(AnsiToUnicode(c.page, c.byte), c.code);
        EXPECT_EQ(UnicodeToAnsi(c.page, static_cast<std::uint32_t>(c.code)), c.byte);
        EXPECT_EQ(UnicodeToAnsi(c.page, 0x65E5), -1);  // a CJK ideograph is in none of them
        EXPECT_EQ(AnsiToUnicode(c.page, 'q'), 'q');
    }
    EXPECT_EQ(UnicodeToAnsi(1252, 0x0416), -1);
    EXPECT_EQ(AnsiToUnicode(1253, 0xAA), -1);  // undefined in CP1253
    EXPECT_THROW(AnsiToUnicode(866, 0x80), std::invalid_argument);
}
