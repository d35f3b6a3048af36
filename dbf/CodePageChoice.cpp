// SPDX-License-Identifier: MIT
// The code pages of a log: from the user's language, from a table's language-driver byte,
// from a pair the user names.
#include "CodePageChoice.h"

#include "CodePages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

namespace {

// Pairs one lowercase language code, as CodePagesForLocale cuts it from a locale name, with the
// pair that language gets.
struct LanguagePages {
    std::string_view language;
    TCodePagePair pages;
};

// The pairs many languages share, each built OEM page first and ANSI page second, as the pairs
// built later in this file are.
constexpr TCodePagePair kWestern{850, 1252};
constexpr TCodePagePair kCentral{852, 1250};
constexpr TCodePagePair kCyrillic{866, 1251};

// Searched front to back, so the first matching code wins. "en" is absent because
// CodePagesForLocale settles English by territory first. Plain "sr" gives the Cyrillic pair; the
// Latin modifier is caught before this search.
constexpr std::array kLanguages{
    LanguagePages{"da", kWestern},  LanguagePages{"de", kWestern},  LanguagePages{"es", kWestern},
    LanguagePages{"fi", kWestern},  LanguagePages{"fr", kWestern},  LanguagePages{"is", kWestern},
    LanguagePages{"it", kWestern},  LanguagePages{"nl", kWestern},  LanguagePages{"no", kWestern},
    LanguagePages{"nb", kWestern},  LanguagePages{"nn", kWestern},  LanguagePages{"pt", kWestern},
    LanguagePages{"sv", kWestern},  LanguagePages{"ca", kWestern},  LanguagePages{"eu", kWestern},
    LanguagePages{"gl", kWestern},  LanguagePages{"ga", kWestern},  LanguagePages{"cs", kCentral},
    LanguagePages{"hr", kCentral},  LanguagePages{"hu", kCentral},  LanguagePages{"pl", kCentral},
    LanguagePages{"ro", kCentral},  LanguagePages{"sk", kCentral},  LanguagePages{"sl", kCentral},
    LanguagePages{"sq", kCentral},  LanguagePages{"bs", kCentral},  LanguagePages{"ru", kCyrillic},
    LanguagePages{"uk", kCyrillic}, LanguagePages{"be", kCyrillic}, LanguagePages{"bg", kCyrillic},
    LanguagePages{"mk", kCyrillic}, LanguagePages{"sr", kCyrillic}, LanguagePages{"el", {737, 1253}},
    LanguagePages{"tr", {857, 1254}}, LanguagePages{"he", {862, 1255}}, LanguagePages{"iw", {862, 1255}},
    LanguagePages{"lt", {775, 1257}}, LanguagePages{"lv", {775, 1257}}, LanguagePages{"et", {775, 1257}},
};

// One known page: partner is the ANSI page it is paired with by default, and every Windows page
// here is its own partner, so {1251, 1251} counts as page and partner.
struct PageFacts {
    int page;
    int partner;
    std::string_view script;
};

constexpr std::array kPages{
    PageFacts{437, 1252, "United States"},      PageFacts{737, 1253, "Greek"},
    PageFacts{775, 1257, "Baltic"},             PageFacts{850, 1252, "Western European"},
    PageFacts{852, 1250, "Central European"},   PageFacts{857, 1254, "Turkish"},
    PageFacts{860, 1252, "Portuguese"},         PageFacts{861, 1252, "Icelandic"},
    PageFacts{862, 1255, "Hebrew"},             PageFacts{863, 1252, "French Canadian"},
    PageFacts{865, 1252, "Nordic"},             PageFacts{866, 1251, "Cyrillic"},
    PageFacts{1250, 1250, "Central European"},  PageFacts{1251, 1251, "Cyrillic"},
    PageFacts{1252, 1252, "Western European"},  PageFacts{1253, 1253, "Greek"},
    PageFacts{1254, 1254, "Turkish"},           PageFacts{1255, 1255, "Hebrew"},
    PageFacts{1257, 1257, "Baltic"},
};

// Linear search of kPages; nullptr for a page the table lacks, which callers turn into 0 or "".
const PageFacts* FactsOf(int page)
{
    const auto found = std::find_if(kPages.begin(), kPages.end(), [page](const PageFacts& f) { return f.page == page; });
    return found == kPages.end() ? nullptr : &*found;
}

// One language-driver byte and the page it names. Several bytes name the same page (0x01, 0x09 and
// 0x0B all give 437), so the mapping only runs one way.
struct DriverPage {
    std::uint8_t driver;
    int page;
};

// Language-driver bytes of the DOS and Windows pages in the tables.  Drivers of other pages
// (Macintosh, the multi-byte Asian pages, Arabic, Thai, Kamenicky, Mazovia) name none.
constexpr std::array kDrivers{
    DriverPage{0x01, 437},  DriverPage{0x02, 850},  DriverPage{0x03, 1252}, DriverPage{0x08, 865},
    DriverPage{0x09, 437},  DriverPage{0x0A, 850},  DriverPage{0x0B, 437},  DriverPage{0x0D, 437},
    DriverPage{0x0E, 850},  DriverPage{0x0F, 437},  DriverPage{0x10, 850},  DriverPage{0x11, 437},
    DriverPage{0x12, 850},  DriverPage{0x14, 850},  DriverPage{0x15, 437},  DriverPage{0x16, 850},
    DriverPage{0x17, 865},  DriverPage{0x18, 437},  DriverPage{0x19, 437},  DriverPage{0x1A, 850},
    DriverPage{0x1B, 437},  DriverPage{0x1C, 863},  DriverPage{0x1D, 850},  DriverPage{0x1F, 852},
    DriverPage{0x22, 852},  DriverPage{0x23, 852},  DriverPage{0x24, 860},  DriverPage{0x25, 850},
    DriverPage{0x26, 866},  DriverPage{0x37, 850},  DriverPage{0x40, 852},  DriverPage{0x57, 1252},
    DriverPage{0x58, 1252}, DriverPage{0x59, 1252}, DriverPage{0x64, 852},  DriverPage{0x65, 866},
    DriverPage{0x66, 865},  DriverPage{0x67, 861},  DriverPage{0x6A, 737},  DriverPage{0x6B, 857},
    DriverPage{0x6C, 863},  DriverPage{0x7D, 1255}, DriverPage{0x86, 737},  DriverPage{0x87, 852},
    DriverPage{0x88, 857},  DriverPage{0xC8, 1250}, DriverPage{0xC9, 1251}, DriverPage{0xCA, 1254},
    DriverPage{0xCB, 1253}, DriverPage{0xCC, 1257},
};

// Lowers ASCII letters only, independent of the process locale; other bytes pass through
// unchanged.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Accepts only text that is wholly a decimal int: empty text, a leading blank or '+', trailing
// characters ("850x") and values beyond int range give nullopt. A leading '-' still parses.
std::optional<int> ParsePage(std::string_view text)
{
    int page = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return page;
}

}  // namespace

// Example: "sr_RS@latin" lowers and splits into language "sr", territory "rs" and modifier
// "latin", giving kCentral. "en_GB.UTF-8" gives kWestern, and "C" becomes "c", finds no entry and
// gives the default-constructed pair.
TCodePagePair CodePagesForLocale(std::string_view localeName)
{
    // language[_territory][.codeset][@modifier]
    const std::string name = Lower(localeName);
    // find_first_of returns npos when there is no separator; min clamps that to the length, so the
    // whole name is the language.
    const std::size_t languageEnd = std::min(name.find_first_of("_.@"), name.size());
    const std::string_view language = std::string_view(name).substr(0, languageEnd);
    std::string_view territory;
    if (languageEnd < name.size() && name[languageEnd] == '_') {
        // The territory runs from after the '_' to the next '.' or '@', or to the end of the name.
        const std::size_t end = std::min(name.find_first_of(".@", languageEnd), name.size());
        territory = std::string_view(name).substr(languageEnd + 1, end - languageEnd - 1);
    }
    // The modifier is everything after the first '@', whether or not a codeset precedes it.
    const std::size_t at = name.find('@');
    const std::string_view modifier = at == std::string::npos ? std::string_view() : std::string_view(name).substr(at + 1);

    // A bare "en" or "en_US" gets the default pair; English with any other territory gets the
    // Western pair.
    if (language == "en")
        return territory.empty() || territory == "us" ? TCodePagePair{} : kWestern;
    // Serbian in Latin letters (č, ć, đ) was written on Central European systems.
    if (language == "sr" && modifier == "latin")
        return kCentral;
    for (const LanguagePages& entry : kLanguages)
        if (entry.language == language)
            return entry.pages;
    return TCodePagePair{};
}

std::string LocaleNameFromEnvironment()
{
    // Precedence is LC_ALL, LC_CTYPE, then LANG. A variable set to "" is skipped, so an empty
    // LC_ALL falls through to LC_CTYPE.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

TCodePagePair CodePagesFromEnvironment()
{
    return CodePagesForLocale(LocaleNameFromEnvironment());
}

int PartnerAnsiCodePage(int storedPage)
{
    const PageFacts* facts = FactsOf(storedPage);
    // 0 means the page is outside kPages; ParseCodePagePair stores this 0 as the ANSI half when no
    // ANSI page is given.
    return facts == nullptr ? 0 : facts->partner;
}

std::optional<TCodePagePair> ParseCodePagePair(std::string_view text)
{
    // Without a colon, substr(0, npos) takes the whole text as the OEM page. "866:" fails because
    // ParsePage rejects the empty ANSI part, and a second colon ("866:1251:1") fails as trailing
    // characters.
    const std::size_t colon = text.find(':');
    const std::optional<int> oem = ParsePage(text.substr(0, colon));
    if (!oem || !IsStoredCodePage(*oem))
        return std::nullopt;
    // The ANSI half starts as the partner and is replaced only when an ANSI page follows the
    // colon: "866" gives {866, 1251}, "866:1250" gives {866, 1250}.
    TCodePagePair pair{*oem, PartnerAnsiCodePage(*oem)};
    if (colon != std::string_view::npos) {
        const std::optional<int> ansi = ParsePage(text.substr(colon + 1));
        if (!ansi || !IsAnsiCodePage(*ansi))
            return std::nullopt;
        pair.Ansi = *ansi;
    }
    return pair;
}

std::string CodePagePairText(TCodePagePair pair)
{
    // Omits the ANSI page when it is the partner, so the text parses back to the same pair: {866,
    // 1251} gives "866" and {866, 1250} gives "866:1250".
    if (PartnerAnsiCodePage(pair.Oem) == pair.Ansi)
        return std::to_string(pair.Oem);
    return std::to_string(pair.Oem) + ":" + std::to_string(pair.Ansi);
}

std::string_view CodePageScript(int codePage)
{
    const PageFacts* facts = FactsOf(codePage);
    return facts == nullptr ? std::string_view() : facts->script;
}

int CodePageOfLanguageDriver(std::uint8_t languageDriver)
{
    // First match in kDrivers; the byte 0 and any byte not listed fall through to 0.
    for (const DriverPage& entry : kDrivers)
        if (entry.driver == languageDriver)
            return entry.page;
    return 0;
}

TCodePagePair CodePagesOfLanguageDriver(std::uint8_t languageDriver, TCodePagePair fallback)
{
    const int page = CodePageOfLanguageDriver(languageDriver);
    // An unnamed page keeps the caller's fallback unchanged; otherwise the page takes its partner,
    // for example 0x26 gives 866 and so {866, 1251}.
    if (page == 0)
        return fallback;
    return {page, PartnerAnsiCodePage(page)};
}
