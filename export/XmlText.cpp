// SPDX-License-Identifier: MIT
// Text in the ADX file, escaped for XML 1.0.
#include "XmlText.h"

#include "AsciiText.h"
#include "ShortCopy.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/// The eight bytes of word that may need escaping as text (below 0x20, "&", "<", ">"),
/// each as its high bit; the lowest one set is exact, those above it may be false alarms.
[[gnu::always_inline]] inline std::uint64_t mayNeedEscape(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    return ((word - 0x20 * kOnes) & ~word & kHigh) | markupBytes(word);
}

/// Each replacement padded to eight bytes, so that it is written with one move.
struct Padded {
    char bytes[8];
    std::uint8_t size;
};

/// A CR LF line break in text, in one piece.
constexpr std::string_view kLineBreak = "&#13;\n";

constexpr Padded padded(std::string_view text)
{
    Padded padded{};
    for (std::size_t k = 0; k < text.size(); ++k)
        padded.bytes[k] = text[k];
    padded.size = static_cast<std::uint8_t>(text.size());
    return padded;
}

constexpr auto kPadded = [] {
    std::array<Padded, std::size(kReplacements)> all{};
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = padded(kReplacements[i]);
    return all;
}();
constexpr Padded kPaddedLineBreak = padded(kLineBreak);

}  // namespace

char* writeXmlText(char* out, std::string_view utf8, bool attribute)
{
    const std::uint8_t* const escape = attribute ? kEscapes.attribute : kEscapes.text;
    const char* const text = utf8.data();
    const std::size_t size = utf8.size();
    if (!attribute && size - 1 < 7) {
        // A short text (most values) as one word: first, middle and last bytes or the first
        // four and the last four, the rest printable letters.
        if (!mayNeedEscape(shortTextWord(text, size, 0x4141414141000000u))) {
            CopyShort(out, text, size);
            return out + size;
        }
    }
    std::size_t i = 0;
    for (;;) {
        // Eight bytes at a time, each word written out whole: the bytes up to the first
        // that may need escaping are right, the others are written over.  An attribute
        // (a name) goes byte by byte.
        if (!attribute) {
            bool stopped = false;
#if defined(__SSE2__)
            // Sixteen at a time where there are as many: a memo's lines run a few dozen bytes.
            for (; i + 16 <= size; i += 16, out += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
                const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
                const __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                                                    _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')),
                                                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))));
                if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, markup)))) {
                    const auto skip = static_cast<std::size_t>(std::countr_zero(found));
                    i += skip;
                    out += skip;
                    stopped = true;
                    break;
                }
            }
#endif
            for (; !stopped && i + 8 <= size; i += 8, out += 8) {
                std::uint64_t word;
                std::memcpy(&word, text + i, 8);
                std::memcpy(out, &word, 8);
                if (const std::uint64_t found = mayNeedEscape(word)) {
                    const auto skip = static_cast<std::size_t>(std::countr_zero(found) >> 3);
                    i += skip;
                    out += skip;
                    break;
                }
            }
        }
        if (i == size)
            return out;
        const auto byte = static_cast<unsigned char>(text[i++]);
        if (byte == '\r' && !attribute && i < size && text[i] == '\n') {
            std::memcpy(out, kPaddedLineBreak.bytes, 8);
            out += kPaddedLineBreak.size;
            ++i;
            continue;
        }
        const Padded& replacement = kPadded[escape[byte]];
        if (replacement.size == 0) {
            *out++ = static_cast<char>(byte);
            continue;
        }
        std::memcpy(out, replacement.bytes, 8);
        out += replacement.size;
    }
}

void appendXmlText(std::string& out, std::string_view utf8, bool attribute)
{
    const std::size_t start = out.size();
    out.resize(start + kXmlTextGrowth * utf8.size() + kXmlTextSlack);
    char* const end = writeXmlText(out.data() + start, utf8, attribute);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace adif
