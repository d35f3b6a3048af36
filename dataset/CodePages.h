// SPDX-License-Identifier: MIT
// Byte-for-byte conversion of character field text between the code page a table stores it
// in (a DOS page such as CP437 or CP866, or a Windows page) and the Windows (ANSI) page it
// is delivered in, and the Unicode of the Windows pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// The code pages of character field text: the one a table stores it in (a DOS page as a
/// rule, hence the name) and the Windows page it is delivered in.
struct TCodePagePair {
    int Oem = 437;
    int Ansi = 1252;
    friend bool operator==(const TCodePagePair&, const TCodePagePair&) = default;
};

/// True for the pages a table's text may be stored in: DOS 437, 737, 775, 850, 852, 857,
/// 860, 861, 862, 863, 865, 866 and the Windows pages.
bool IsStoredCodePage(int codePage);
/// True for the Windows pages text is delivered in: 1250 to 1255 and 1257.
bool IsAnsiCodePage(int codePage);
/// True when both pages of pair are in the tables.
bool IsKnownCodePagePair(TCodePagePair pair);
/// The stored pages, DOS pages first, in ascending order.
std::vector<int> StoredCodePages();

/// The byte maps of one pair, looked up once: a table keeps those of its own pair and
/// converts every text with them.  Each is the upper half (bytes 0x80..0xFF); the lower
/// half maps to itself.
struct CodePageMaps {
    const std::uint8_t* ToAnsi = nullptr;    ///< stored byte to delivered byte
    const std::uint8_t* FromAnsi = nullptr;  ///< delivered byte to stored byte
};
/// The maps of pair.  Throws std::invalid_argument for a pair outside the tables.
CodePageMaps MapsOfCodePages(TCodePagePair pair);
/// Converts count bytes in place through upperHalf (one of a CodePageMaps).
void ConvertUpperHalf(const std::uint8_t* upperHalf, char* text, std::size_t count);

/// Converts count bytes from pair.Oem to pair.Ansi in place (best fit: an accented letter
/// the other page lacks loses its accent, anything else without a counterpart becomes '?').
/// Throws std::invalid_argument for a pair outside the tables.
void OemToAnsi(char* text, std::size_t count, TCodePagePair pair);
/// Converts count bytes from pair.Ansi to pair.Oem in place (best fit).
void AnsiToOem(char* text, std::size_t count, TCodePagePair pair);

/// Unicode code point of a byte of Windows page codePage, or -1 for a byte the page leaves
/// undefined.  Throws std::invalid_argument for a page that is not a Windows page here.
int AnsiToUnicode(int codePage, std::uint8_t byte);
/// The byte of Windows page codePage for a Unicode code point, or -1 when the page has no
/// such character.
int UnicodeToAnsi(int codePage, std::uint32_t codePoint);
/// CP1252 shorthands.
int Cp1252ToUnicode(std::uint8_t byte);
int UnicodeToCp1252(std::uint32_t codePoint);
