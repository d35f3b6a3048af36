// SPDX-License-Identifier: MIT
// Text in the ADX file, escaped for XML 1.0.
#include "XmlText.h"

#include <cstdint>
#include <cstring>

namespace adif {

namespace {

/// What each byte becomes: 0 when it stays as it is, else its entry in kReplacements.
struct Escapes {
    std::uint8_t text[256] = {};
    std::uint8_t attribute[256] = {};
};

constexpr std::string_view kReplacements[] = {{}, "&amp;", "&lt;", "&gt;", "&quot;", "&#13;", "&#9;", "&#10;", "?"};

constexpr Escapes kEscapes = [] {
    Escapes escapes;
    for (int byte = 0; byte < 0x20; ++byte)
        escapes.text[byte] = escapes.attribute[byte] = 8;  // a control byte XML 1.0 forbids
    escapes.text['&'] = escapes.attribute['&'] = 1;
    escapes.text['<'] = escapes.attribute['<'] = 2;
    escapes.text['>'] = escapes.attribute['>'] = 3;
    escapes.attribute['"'] = 4;
    escapes.text['\r'] = escapes.attribute['\r'] = 5;
    // An attribute's value turns TAB and LF into blanks unless they are references.
    escapes.text['\t'] = escapes.text['\n'] = 0;
    escapes.attribute['\t'] = 6;
    escapes.attribute['\n'] = 7;
    return escapes;
}();

/// Whether any of the eight bytes of word may need escaping as text: below 0x20, "&",
/// "<" or ">".
bool mayNeedEscape(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    return (((word - 0x20 * kOnes) & ~word & kHigh) | hasZero(word ^ ('&' * kOnes)) | hasZero(word ^ ('<' * kOnes)) |
            hasZero(word ^ ('>' * kOnes))) != 0;
}

}  // namespace

char* writeXmlText(char* out, std::string_view utf8, bool attribute)
{
    const std::uint8_t* const escape = attribute ? kEscapes.attribute : kEscapes.text;
    const char* const text = utf8.data();
    const std::size_t size = utf8.size();
    if (size == 0)
        return out;
    std::size_t plain = 0;  // the start of the bytes not yet written
    for (std::size_t i = 0; i < size; ++i) {
        // Text is mostly letters: eight at a time while none may need escaping.
        if (!attribute) {
            std::uint64_t word;
            while (i + 8 <= size && (std::memcpy(&word, text + i, 8), !mayNeedEscape(word)))
                i += 8;
            if (i == size)
                break;
        }
        const std::uint8_t which = escape[static_cast<unsigned char>(text[i])];
        if (which == 0)
            continue;
        std::memcpy(out, text + plain, i - plain);
        out += i - plain;
        const std::string_view replacement = kReplacements[which];
        std::memcpy(out, replacement.data(), replacement.size());
        out += replacement.size();
        plain = i + 1;
    }
    std::memcpy(out, text + plain, size - plain);
    return out + (size - plain);
}

void appendXmlText(std::string& out, std::string_view utf8, bool attribute)
{
    const std::size_t start = out.size();
    out.resize(start + kXmlTextGrowth * utf8.size());
    char* const end = writeXmlText(out.data() + start, utf8, attribute);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace adif
