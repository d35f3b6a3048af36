// SPDX-License-Identifier: MIT
// The log's text as Unicode, and in its nearest plain-ASCII form.
#include "AsciiText.h"

#include "CodePages.h"
#include "SysUtils.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdint>

namespace adif {

namespace {

/// Texts longer than this (memos) are transliterated each time rather than remembered.
constexpr std::size_t kLongestRemembered = 256;
/// The remembered texts are forgotten when they grow this many.
constexpr std::size_t kMostRemembered = 1 << 14;

void appendCodePoint(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// Appends the ASCII form of one character left after the transliteration: itself when
/// printable, a line break as CR LF in a multiline text, "?" otherwise.  A CR followed by
/// LF (lfFollows) is one line break: position then skips the LF.
void appendAsciiCharacter(std::string& out, std::uint32_t c, bool multiline, bool lfFollows, std::size_t& position)
{
    if (c >= 0x20 && c <= 0x7E) {
        out += static_cast<char>(c);
    } else if (multiline && (c == '\r' || c == '\n')) {
        if (c == '\r' && lfFollows)
            ++position;
        out += "\r\n";
    } else {
        out += '?';
    }
}

std::unique_ptr<icu::Transliterator> createTransliterator(const char* id)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::Transliterator> created(
        icu::Transliterator::createInstance(icu::UnicodeString(id, -1, US_INV), UTRANS_FORWARD, where, status));
    if (U_FAILURE(status) || !created)
        throw Exception(std::string("The transliteration \"") + id + "\" is not available: " + u_errorName(status));
    return created;
}

}  // namespace

bool isPrintableAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

void appendUtf8(std::string& out, std::string_view text, int ansiCodePage)
{
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out += c;
            continue;
        }
        const int codePoint = AnsiToUnicode(ansiCodePage, byte);
        appendCodePoint(out, codePoint < 0 ? 0xFFFDu : static_cast<std::uint32_t>(codePoint));
    }
}

class AsciiTransliterator::Rules {
public:
    // A filter on a compound ID applies to every step, so the Cyrillic step is one of its own.
    Rules() : cyrillic(createTransliterator("[:Cyrillic:] Russian-Latin/BGN")),
              latin(createTransliterator("Any-Latin; Latin-ASCII")) {}

    std::unique_ptr<icu::Transliterator> cyrillic, latin;
};

AsciiTransliterator::AsciiTransliterator() : m_rules(std::make_unique<Rules>()) {}

AsciiTransliterator::~AsciiTransliterator() = default;

std::string_view AsciiTransliterator::toAscii(std::string_view utf8, bool multiline)
{
    if (isPrintableAscii(utf8))
        return utf8;
    if (utf8.size() > kLongestRemembered)
        return transliterate(utf8, multiline);
    std::string key(utf8);
    key += multiline ? '\1' : '\0';
    if (const auto found = m_known.find(key); found != m_known.end())
        return found->second;
    if (m_known.size() >= kMostRemembered)
        m_known.clear();
    const std::string_view result = transliterate(utf8, multiline);
    return m_known.emplace(std::move(key), std::string(result)).first->second;
}

std::string_view AsciiTransliterator::transliterate(std::string_view utf8, bool multiline)
{
    m_result.clear();
    bool sevenBit = true;
    for (const char c : utf8)
        sevenBit = sevenBit && static_cast<unsigned char>(c) < 0x80;
    if (sevenBit) {  // only control characters to mend: no need for ICU
        for (std::size_t i = 0; i < utf8.size(); ++i)
            appendAsciiCharacter(m_result, static_cast<unsigned char>(utf8[i]), multiline,
                                 i + 1 < utf8.size() && utf8[i + 1] == '\n', i);
        return m_result;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    m_rules->cyrillic->transliterate(text);
    m_rules->latin->transliterate(text);
    const std::int32_t length = text.length();
    for (std::int32_t i = 0; i < length;) {
        const UChar32 c = text.char32At(i);
        const std::int32_t next = i + U16_LENGTH(c);
        auto at = static_cast<std::size_t>(next);
        appendAsciiCharacter(m_result, static_cast<std::uint32_t>(c), multiline, next < length && text.charAt(next) == '\n', at);
        i = static_cast<std::int32_t>(at);
    }
    return m_result;
}

}  // namespace adif
