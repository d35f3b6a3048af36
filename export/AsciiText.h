// SPDX-License-Identifier: MIT
// The log's text as Unicode, and in its nearest plain-ASCII form for the ADIF 3 file's
// String fields (é -> e, ß -> ss, Жук -> Zhuk, Ω -> O).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace adif {

/// The bytes of word (eight) that are not printable ASCII, each as its high bit: a high
/// bit in the byte, one that adding 1 sets (0x7F), or one that taking 0x20 from the byte
/// with its high bit set clears (below 0x20).  Zero when all eight are printable.
inline std::uint64_t unprintableBytes(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    return (word | (word + kOnes) | ~((word | kHigh) - 0x20 * kOnes)) & kHigh;
}

/// The bytes of a text of one to eight bytes in one word, without a call to copy a length
/// not known: the first four and the last four, overlapping; of a text below four bytes its
/// first, middle and last byte, with filler in the bytes above them.  Together with its
/// length the word tells such texts apart, and it holds no byte the text does not hold
/// (besides filler's).
[[gnu::always_inline]] inline std::uint64_t shortTextWord(const char* at, std::size_t size, std::uint64_t filler = 0)
{
    if (size >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, at, 4);
        std::memcpy(&high, at + size - 4, 4);
        return low | static_cast<std::uint64_t>(high) << 32;
    }
    return static_cast<unsigned char>(at[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(at[size / 2])) << 8 |
           static_cast<std::uint64_t>(static_cast<unsigned char>(at[size - 1])) << 16 | filler;
}

/// True when badBytes (eight bytes to a mask of those that do not belong, as
/// unprintableBytes) finds none in text.  Eight bytes at a time: it is asked of every
/// value of every record.  A text below four bytes is looked at with printable letters
/// filling the word.
template <class BadBytes>
[[gnu::always_inline]] inline bool noByteOf(std::string_view text, BadBytes badBytes)
{
    const char* at = text.data();
    std::size_t left = text.size();
    std::uint64_t bad = 0;
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        bad |= badBytes(word);
    }
    if (left == 0)
        return bad == 0;
    std::uint64_t word;
    if (text.size() >= 8)
        std::memcpy(&word, text.data() + text.size() - 8, 8);  // the last eight, some seen already
    else
        word = shortTextWord(at, left, 0x4141414141000000u);  // printable letters for the rest
    bad |= badBytes(word);
    return bad == 0;
}

/// A hash of a short text from its first and last eight bytes (fewer of a shorter one)
/// and its length, with a few multiplies and no loop: the slot of a remembered text.
/// Its high bits are the better ones.
inline std::uint64_t shortTextHash(std::string_view text)
{
    std::uint64_t first = 0, last = 0;
    const std::size_t size = text.size();
    if (size >= 8) {
        std::memcpy(&first, text.data(), 8);
        std::memcpy(&last, text.data() + size - 8, 8);
    } else if (size > 0) {
        first = shortTextWord(text.data(), size);
    }
    return ((first * 0x9E3779B97F4A7C15u) ^ last ^ size) * 0xC2B2AE3D27D4EB4Fu;
}

/// True when every byte of text is printable ASCII (0x20..0x7E).
[[gnu::always_inline]] inline bool isPrintableAscii(std::string_view text)
{
    return noByteOf(text, [](std::uint64_t word) { return unprintableBytes(word); });
}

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
    /// The same for a text whose bytes are characters of the Windows code page
    /// ansiCodePage (see appendUtf8).
    std::string_view toAscii(std::string_view text, int ansiCodePage, bool multiline = false);
    /// The same, formed in storage (which it replaces) when it is not text itself: it
    /// holds as long as storage does.
    std::string_view toAscii(std::string_view text, int ansiCodePage, bool multiline, std::string& storage);

private:
    std::string_view convert(std::string_view text, int codePage, bool multiline, std::string& out);
    /// The ASCII form of one word (no blank, no control character) in codePage (0: UTF-8),
    /// remembered.
    std::string_view word(std::string_view text, int codePage);
    std::string_view transliterate(std::string_view utf8);

    class Rules;
    std::unique_ptr<Rules> m_rules;
    // Logs repeat their names, places and the words of their memos: a word is
    // transliterated once and remembered, in the slot its bytes choose (a word that
    // chooses a taken slot takes it over).  Words, not whole texts: the rules look no
    // further than a word.
    struct Remembered {
        std::string word, ascii;
        bool used = false;
    };
    std::vector<Remembered> m_words;
    int m_wordsCodePage = 0;  ///< the code page of m_words' words (0: UTF-8)
    std::string m_result, m_word, m_utf8;
};

}  // namespace adif
