// SPDX-License-Identifier: MIT
// Which code pages a log's text is in: the user's language, a table's language-driver byte,
// a pair the user names.
#pragma once

#include "CodePages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The pair of the user's language, as the logs' own systems chose it: 437 / 1252 for
/// English in the United States, "C", "POSIX" and any language not listed; 850 / 1252 for
/// Western Europe and English elsewhere; 852 / 1250, 866 / 1251, 737 / 1253, 857 / 1254,
/// 862 / 1255 and 775 / 1257 for Central European, Cyrillic, Greek, Turkish, Hebrew and
/// Baltic languages.  localeName is a locale variable's value: "de_DE.UTF-8", "sr_RS@latin".
TCodePagePair CodePagesForLocale(std::string_view localeName);
/// The locale variable that names the language: LC_ALL, else LC_CTYPE, else LANG (the first
/// one set and not empty), or "" when none is.
std::string LocaleNameFromEnvironment();
/// CodePagesForLocale(LocaleNameFromEnvironment()).
TCodePagePair CodePagesFromEnvironment();

/// The usual Windows partner of a stored page (a Windows page is its own), or 0 for a page
/// outside the tables.
int PartnerAnsiCodePage(int storedPage);
/// The pair for "OEM" or "OEM:ANSI" ("850", "866:1251"); the ANSI page defaults to the
/// OEM page's partner.  Empty when the text is not such a pair of known pages.
std::optional<TCodePagePair> ParseCodePagePair(std::string_view text);
/// "866" when pair is the page with its partner, else "866:1250".
std::string CodePagePairText(TCodePagePair pair);
/// The script a page holds: "Western European", "Cyrillic", ...; "" for a page outside the tables.
std::string_view CodePageScript(int codePage);

/// The page a table's language-driver byte (header offset 29) names, or 0 when it names
/// none of the tables' pages (0 itself, an unknown value, a Macintosh or multi-byte page).
int CodePageOfLanguageDriver(std::uint8_t languageDriver);
/// The pair for a table with that byte: the page it names with its partner, else fallback.
TCodePagePair CodePagesOfLanguageDriver(std::uint8_t languageDriver, TCodePagePair fallback);
