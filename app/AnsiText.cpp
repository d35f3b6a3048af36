// SPDX-License-Identifier: MIT
// Field text between the ANSI code page in use and Unicode, through the engine's code-page tables.
#include "AnsiText.h"

#include "CodePageChoice.h"
#include "CodePages.h"
#include "SysUtils.h"

#include <QList>

namespace {

// Read by every call that takes no page argument. It starts as a default pair's ANSI page and
// changes only through SetAnsiCodePage.
int g_ansiCodePage = TCodePagePair{}.Ansi;

}  // namespace

int AnsiCodePage()
{
    return g_ansiCodePage;
}

void SetAnsiCodePage(int codePage)
{
    g_ansiCodePage = codePage;
}

QString FromAnsi(std::string_view bytes)
{
    return FromAnsi(bytes, g_ansiCodePage);
}

QString FromAnsi(std::string_view bytes, int codePage)
{
    QString text;
    // Each byte appends exactly one UTF-16 unit, so the byte count is the exact length.
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        // A negative result marks a byte the page leaves undefined.
        const int code = AnsiToUnicode(codePage, static_cast<std::uint8_t>(c));
        text.append(code < 0 ? QChar(QChar::ReplacementCharacter) : QChar(static_cast<char16_t>(code)));
    }
    return text;
}

std::string ToAnsi(const QString& text)
{
    // Read once, so the error names the same page the loop encoded with.
    const int codePage = g_ansiCodePage;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    // toUcs4 joins surrogate pairs, so a character beyond U+FFFF is looked up whole, not as two
    // halves.
    for (const char32_t codePoint : text.toUcs4()) {
        const int byte = UnicodeToAnsi(codePage, codePoint);
        if (byte < 0) {
            const QString shown = QString::fromUcs4(&codePoint, 1);
            // Upper-case hex padded to at least four digits. For example, code point 0x3A9 gives
            // "03A9".
            const QString hex = QString::number(static_cast<uint>(codePoint), 16).toUpper().rightJustified(4, u'0');
            throw Exception(QStringLiteral("The character '%1' (U+%2) cannot be stored in this log, "
                                           "which holds only %3 (Windows-%4) characters")
                                .arg(shown, hex, QString::fromUtf8(CodePageScript(codePage)))
                                .arg(codePage)
                                .toStdString());
        }
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

bool TryToAnsi(const QString& text, std::string& bytes, int codePage)
{
    // Built in a local, so bytes is left as it was when a character fails.
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const char32_t codePoint : text.toUcs4()) {
        const int byte = UnicodeToAnsi(codePage, codePoint);
        if (byte < 0)
            return false;
        out.push_back(static_cast<char>(byte));
    }
    bytes = std::move(out);
    return true;
}

CaseFold AnsiCaseFold(int codePage)
{
    CaseFold fold;
    for (int byte = 0; byte < 256; ++byte) {
        const int code = AnsiToUnicode(codePage, static_cast<std::uint8_t>(byte));
        if (code < 0)
            continue;
        // Full upper-casing may give more than one unit (ß gives "SS"); the test below keeps only
        // one-to-one pairs.
        const QString upper = QString(QChar(static_cast<char16_t>(code))).toUpper();
        std::string bytes;
        // A pair is made only when the capital differs from the letter and encodes back to a
        // single byte of the same page. A letter whose capital the page lacks stays unpaired.
        if (upper.size() == 1 && upper != QChar(static_cast<char16_t>(code)) && TryToAnsi(upper, bytes, codePage) &&
            bytes.size() == 1)
            fold.setPair(static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(byte));
    }
    return fold;
}
