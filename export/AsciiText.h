// SPDX-License-Identifier: MIT
// The log's text as Unicode, and in its nearest plain-ASCII form for the ADIF 3 file's
// String fields (é -> e, ß -> ss, Жук -> Zhuk, Ω -> O).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace adif {

/// True when every byte of text is printable ASCII (0x20..0x7E).
bool isPrintableAscii(std::string_view text);

/// Appends the UTF-8 form of text, whose bytes are characters of the Windows code page
/// ansiCodePage (the page the log's text is delivered in); a byte the page leaves undefined
/// becomes U+FFFD.  Throws std::invalid_argument for a page outside the tables.
void appendUtf8(std::string& out, std::string_view text, int ansiCodePage);

/// Writes any text in plain printable ASCII: each letter in its nearest ASCII form, by
/// ICU's transliterators (Russian-Latin/BGN for Cyrillic, then "Any-Latin; Latin-ASCII" for
/// every script), and "?" for a character that has none.  Not to be shared between threads.
class AsciiTransliterator {
public:
    /// Throws Exception when ICU lacks the transliterators.
    AsciiTransliterator();
    ~AsciiTransliterator();
    AsciiTransliterator(const AsciiTransliterator&) = delete;
    AsciiTransliterator& operator=(const AsciiTransliterator&) = delete;

    /// The ASCII form of a UTF-8 text.  Control characters become "?", except that with
    /// multiline every line break (CR LF, a lone LF or a lone CR) becomes CR LF.  The view
    /// is utf8 itself when that is already plain ASCII, else it lies in the transliterator
    /// and holds until the next call.
    std::string_view toAscii(std::string_view utf8, bool multiline = false);

private:
    std::string_view transliterate(std::string_view utf8, bool multiline);

    class Rules;
    std::unique_ptr<Rules> m_rules;
    // Logs repeat their names and places: each text is transliterated once.
    std::unordered_map<std::string, std::string> m_known;
    std::string m_result;
};

}  // namespace adif
