// SPDX-License-Identifier: MIT
// The pieces under the engine: the choice of code pages, the default plain message, field definitions.
#include "CodePageChoice.h"
#include "CodePages.h"
#include "DB.h"
#include "DbfPlatform.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Each locale string goes straight to CodePagesForLocale, so no environment variable is read here.
// The expected pair lists the OEM page first and the ANSI page second. Anything the tables do not
// name, including the empty string, "C" and "POSIX", falls back to 437/1252.
TEST(CodePageChoice, LanguageOfTheLocale)
{
    const struct {
        const char* locale;
        TCodePagePair pages;
    } cases[] = {
        {"", {437, 1252}},
        {"C", {437, 1252}},
        {"C.UTF-8", {437, 1252}},
        {"POSIX", {437, 1252}},
        {"en", {437, 1252}},
        {"en_US.UTF-8", {437, 1252}},
        {"en_GB.UTF-8", {850, 1252}},
        {"en_AU", {850, 1252}},
        {"ja_JP.UTF-8", {437, 1252}},  // not listed
        {"da_DK.UTF-8", {850, 1252}},
        {"nb_NO.ISO-8859-1", {850, 1252}},
        {"de_DE@euro", {850, 1252}},
        {"gl_ES", {850, 1252}},
        {"PL_pl.utf8", {852, 1250}},
        {"cs_CZ.UTF-8", {852, 1250}},
        {"bs_BA", {852, 1250}},
        {"ru_RU.KOI8-R", {866, 1251}},
        {"uk_UA.UTF-8", {866, 1251}},
        {"sr_RS", {866, 1251}},
        {"sr_RS@latin", {852, 1250}},
        {"el_GR.UTF-8", {737, 1253}},
        {"tr_TR.UTF-8", {857, 1254}},
        {"he_IL.UTF-8", {862, 1255}},
        {"lt_LT", {775, 1257}},
        {"et_EE.UTF-8", {775, 1257}},
        {"deu", {437, 1252}},  // a language code is the whole part before '_', '.' or '@'
    };
    // "PL_pl.utf8" shows that the language part matches regardless of case. "sr_RS@latin" against
    // "sr_RS" shows that the modifier after '@' can move a language into another family.
    for (const auto& c : cases) {
        const TCodePagePair got = CodePagesForLocale(c.locale);
        EXPECT_EQ(got, c.pages) << '"' << c.locale << "\" gave " << got.Oem << "/" << got.Ansi;
    }
    // Every language of each family, with a country as locales name them.
    const struct {
        std::vector<std::string> languages;
        TCodePagePair pages;
    } families[] = {
        {{"da", "de", "es", "fi", "fr", "is", "it", "nl", "no", "nb", "nn", "pt", "sv", "ca", "eu", "gl", "ga"},
         {850, 1252}},
        {{"cs", "hr", "hu", "pl", "ro", "sk", "sl", "sq", "bs"}, {852, 1250}},
        {{"ru", "uk", "be", "bg", "mk", "sr"}, {866, 1251}},
        {{"el"}, {737, 1253}},
        {{"tr"}, {857, 1254}},
        {{"he"}, {862, 1255}},
        {{"lt", "lv", "et"}, {775, 1257}},
    };
    // Each code is wrapped as "xx_XX.UTF-8", so the whole family list is checked and not only the
    // sample locales in the first table.
    for (const auto& family : families) {
        for (const std::string& language : family.languages) {
            const std::string locale = language + "_XX.UTF-8";
            const TCodePagePair got = CodePagesForLocale(locale);
            EXPECT_EQ(got, family.pages) << '"' << locale << "\" gave " << got.Oem << "/" << got.Ansi;
        }
    }
}

// LC_ALL outranks LC_CTYPE, which outranks LANG, and the first one that is set and non-empty
// decides. With all three unset, the result is the 437/1252 also given for an unlisted language.
TEST(CodePageChoice, LocaleVariablesInOrder)
{
    const struct {
        const char* all;
        const char* ctype;
        const char* lang;
        TCodePagePair pages;
    } cases[] = {
        {"ru_RU.UTF-8", "pl_PL.UTF-8", "de_DE.UTF-8", {866, 1251}},
        {"", "pl_PL.UTF-8", "de_DE.UTF-8", {852, 1250}},  // an empty variable counts as unset
        {nullptr, nullptr, "de_DE.UTF-8", {850, 1252}},
        {nullptr, nullptr, nullptr, {437, 1252}},
    };
    // A null value unsets the variable instead of setting it empty, so the table can express both
    // "unset" and "empty".
    const auto set = [](const char* name, const char* value) {
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, value, 1);
    };
    // All three variables are rewritten on each pass, so no case inherits a value from the one
    // before.
    for (const auto& c : cases) {
        set("LC_ALL", c.all);
        set("LC_CTYPE", c.ctype);
        set("LANG", c.lang);
        const TCodePagePair got = CodePagesFromEnvironment();
        EXPECT_EQ(got, c.pages) << got.Oem << "/" << got.Ansi;
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    ::unsetenv("LANG");
}

// A lone page gets its usual partner: "850" gives 850/1252, and "1251" pairs with itself. An
// explicit "oem:ansi" pair is kept even when it is not the usual one. A stray character, a missing
// second page, an unknown page or a refused combination gives nullopt.
TEST(CodePageChoice, NamedPairs)
{
    const struct {
        const char* text;
        std::optional<TCodePagePair> pages;
    } cases[] = {
        {"850", TCodePagePair{850, 1252}},   {"866:1251", TCodePagePair{866, 1251}},
        {"866:1252", TCodePagePair{866, 1252}}, {"862", TCodePagePair{862, 1255}},
        {"1251", TCodePagePair{1251, 1251}}, {"865", TCodePagePair{865, 1252}},
        {"999", std::nullopt},                {"850:437", std::nullopt},
        {"850:", std::nullopt},               {"", std::nullopt},
        {"850x", std::nullopt},               {" 850", std::nullopt},
        {"table", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TCodePagePair> got = ParseCodePagePair(c.text);
        ASSERT_EQ(got.has_value(), c.pages.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.pages);
            // Formatting a parsed pair and parsing the text again must give back the same pair, so
            // CodePagePairText and ParseCodePagePair stay inverse for every accepted input.
            EXPECT_EQ(ParseCodePagePair(CodePagePairText(*got)), got);
        }
    }
    // The text drops the ANSI page when it equals the partner the OEM page would get alone. 866
    // pairs with 1251, so {866,1251} prints as "866", while {866,1250} needs both pages.
    EXPECT_EQ(CodePagePairText({866, 1251}), "866");
    EXPECT_EQ(CodePagePairText({866, 1250}), "866:1250");
}

// CodePageOfLanguageDriver returns 0 for a byte it does not map. CodePagesOfLanguageDriver then
// returns the fallback pair passed as its second argument, and a mapped page comes with its usual
// partner.
TEST(CodePageChoice, LanguageDriverByte)
{
    const struct {
        std::uint8_t driver;
        int page;
        TCodePagePair pages;  ///< with 437/1252 as the fallback
    } cases[] = {
        {0x00, 0, {437, 1252}},    {0x01, 437, {437, 1252}},   {0x02, 850, {850, 1252}},
        {0x03, 1252, {1252, 1252}}, {0x64, 852, {852, 1250}},  {0x65, 866, {866, 1251}},
        {0x26, 866, {866, 1251}},  {0x6A, 737, {737, 1253}},   {0x6B, 857, {857, 1254}},
        {0x66, 865, {865, 1252}},  {0xC8, 1250, {1250, 1250}}, {0xC9, 1251, {1251, 1251}},
        {0x7B, 0, {437, 1252}},    // Japanese: none of ours
        {0x04, 0, {437, 1252}},    // Macintosh
        {0xFF, 0, {437, 1252}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.driver));
        EXPECT_EQ(CodePageOfLanguageDriver(c.driver), c.page);
        EXPECT_EQ(CodePagesOfLanguageDriver(c.driver, {437, 1252}), c.pages);
    }
    // Every page a byte names is in the tables, with a partner.
    for (int driver = 0; driver < 256; ++driver) {
        // The sweep over all 256 byte values checks that no driver byte names a page missing from
        // the pair table or from the script names, so the driver table and the page tables must
        // agree.
        const int page = CodePageOfLanguageDriver(static_cast<std::uint8_t>(driver));
        if (page != 0) {
            EXPECT_TRUE(IsKnownCodePagePair({page, PartnerAnsiCodePage(page)})) << driver;
            EXPECT_FALSE(CodePageScript(page).empty()) << driver;
        }
    }
}

// In this message, the '\r' after "Count," turns into a space and the one after "12" into ", ".
// The whole line gets the prefix "warning: " and ends in a newline.
TEST(PlainMessage, DefaultWritesOneWarningLine)
{
    testing::internal::CaptureStderr();
    ShowPlainMessage("Invalid Record Count,\rRecordCount in Hdr : 12\rexpected : 10");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: Invalid Record Count, RecordCount in Hdr : 12, expected : 10\n");
}

// FieldNo counts from 1, so the second definition gets 2, while IndexOf returns the 0-based
// position. IndexOf matches names regardless of case and gives -1 when none matches.
TEST(FieldDefs, RefusesMissingAndDuplicateNames)
{
    TFieldDefs named("Dbf1");
    named.Add("CALL", TFieldType::ftString, 10, false);
    const TFieldDef& second = named.Add("Date", TFieldType::ftDate, 0, false);
    EXPECT_EQ(second.FieldNo, 2);
    EXPECT_EQ(named.IndexOf("date"), 1);
    EXPECT_EQ(named.IndexOf("nope"), -1);

    const struct {
        const char* owner;
        const char* name;
        const char* message;
    } cases[] = {
        {"Dbf1", "", "Dbf1: Field name missing"},
        {"Dbf1", "call", "Dbf1: Duplicate field name 'call'"},
        {"", "", "Field name missing"},
        {"", "Call", "Duplicate field name 'Call'"},
    };
    // Each case uses a fresh TFieldDefs. The message is prefixed with "owner: " only when the
    // owner name is non-empty, and the duplicate message quotes the refused name as given. The
    // refused Add leaves Count at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TFieldDefs defs(c.owner);
        defs.Add("CALL", TFieldType::ftString, 10, false);
        try {
            defs.Add(c.name, TFieldType::ftString, 10, false);
            FAIL() << "accepted the name";
        } catch (const EDatabaseError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(defs.Count(), 1);
    }
}
