// SPDX-License-Identifier: MIT
// The log's text as Unicode, and in its nearest plain-ASCII form.
#include "AsciiText.h"

#include "CodePages.h"
#include "SysUtils.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <bit>
#include <cstdint>

namespace adif {

namespace {

/// How many words are remembered at most: the slots of the table.
constexpr std::size_t kRememberedSlots = 1 << 13;

/// The slot of a word.
std::size_t slotOf(std::string_view word)
{
    return static_cast<std::size_t>(shortTextHash(word) >> 40) & (kRememberedSlots - 1);
}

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

void appendUtf8(std::string& out, std::string_view text, int ansiCodePage)
{
    std::size_t plain = 0;  // the start of the ASCII bytes not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight ASCII bytes at a time.
        for (std::uint64_t word; i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), !(word & 0x8080808080808080u));)
            i += 8;
        if (i == text.size())
            break;
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 0x80)
            continue;
        out.append(text.substr(plain, i - plain));
        const int codePoint = AnsiToUnicode(ansiCodePage, byte);
        appendCodePoint(out, codePoint < 0 ? 0xFFFDu : static_cast<std::uint32_t>(codePoint));
        plain = i + 1;
    }
    out.append(text.substr(plain));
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
    return convert(utf8, 0, multiline, m_result);
}

std::string_view AsciiTransliterator::toAscii(std::string_view text, int ansiCodePage, bool multiline)
{
    return convert(text, ansiCodePage, multiline, m_result);
}

std::string_view AsciiTransliterator::toAscii(std::string_view text, int ansiCodePage, bool multiline,
                                              std::string& storage)
{
    return convert(text, ansiCodePage, multiline, storage);
}

namespace {

/// What ends a word: a blank, a control character, DEL.
bool endsWord(unsigned char byte)
{
    return byte <= 0x20 || byte == 0x7F;
}

}  // namespace

std::string_view AsciiTransliterator::convert(std::string_view text, int codePage, bool multiline, std::string& out)
{
    // One pass: the printable ASCII (and in a multiline text its CR LF line breaks) goes
    // as it is, in runs; a word with a byte beyond ASCII goes through the rules (once per
    // word: they look no further than a word); any other control character is formed
    // one by one.  A text with nothing to change is text itself.
    std::size_t copied = 0;  // the start of the bytes not yet passed on
    const std::size_t size = text.size();
    bool changed = false;
    const auto begin = [&] {
        if (!changed) {
            out.clear();
            changed = true;
        }
    };
    for (std::size_t i = 0; i < size;) {
        // Eight bytes at a time, straight to the first that is not printable: in a memo
        // that is a line break every few dozen bytes.
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (const std::uint64_t found = unprintableBytes(word)) {
                i += static_cast<std::size_t>(std::countr_zero(found) >> 3);
                break;
            }
        }
        if (i == size)
            break;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte - 0x20u < 0x5Fu) {
            ++i;
            continue;
        }
        if (multiline && byte == '\r' && i + 1 < size && text[i + 1] == '\n') {
            i += 2;
            continue;
        }
        begin();
        if (byte >= 0x80) {
            std::size_t start = i;
            while (start > copied && !endsWord(static_cast<unsigned char>(text[start - 1])))
                --start;
            std::size_t end = i + 1;
            while (end < size && !endsWord(static_cast<unsigned char>(text[end])))
                ++end;
            out.append(text.substr(copied, start - copied));
            out += word(text.substr(start, end - start), codePage);
            copied = i = end;
            continue;
        }
        out.append(text.substr(copied, i - copied));
        appendAsciiCharacter(out, byte, multiline, i + 1 < size && text[i + 1] == '\n', i);
        copied = ++i;
    }
    if (!changed)
        return text;
    out.append(text.substr(copied));
    return out;
}

std::string_view AsciiTransliterator::word(std::string_view text, int codePage)
{
    if (codePage != m_wordsCodePage || m_words.empty()) {
        m_words.assign(kRememberedSlots, {});
        m_wordsCodePage = codePage;
    }
    Remembered& slot = m_words[slotOf(text)];
    if (slot.used && slot.word == text)
        return slot.ascii;
    std::string_view utf8 = text;
    if (codePage != 0) {
        m_utf8.clear();
        appendUtf8(m_utf8, text, codePage);
        utf8 = m_utf8;
    }
    slot.ascii.assign(transliterate(utf8));
    slot.word.assign(text);
    slot.used = true;
    return slot.ascii;
}

std::string_view AsciiTransliterator::transliterate(std::string_view utf8)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    m_rules->cyrillic->transliterate(text);
    m_rules->latin->transliterate(text);
    m_word.clear();
    const std::int32_t length = text.length();
    for (std::int32_t i = 0; i < length;) {
        const UChar32 c = text.char32At(i);
        std::size_t next = static_cast<std::size_t>(i + U16_LENGTH(c));
        appendAsciiCharacter(m_word, static_cast<std::uint32_t>(c), false, false, next);
        i = static_cast<std::int32_t>(next);
    }
    return m_word;
}

}  // namespace adif
