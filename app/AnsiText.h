// SPDX-License-Identifier: MIT
// Field text in the grid: bytes of the ANSI code page in use shown as Unicode, typed
// Unicode stored in that page.
#pragma once

#include "TextMatch.h"

#include <QString>

#include <string>
#include <string_view>

/// Decodes bytes of Windows code page codePage (bytes the page leaves undefined show as
/// U+FFFD); by default the ANSI page of the pair in use, FormatSettings().CodePages.Ansi.
QString FromAnsi(std::string_view bytes);
QString FromAnsi(std::string_view bytes, int codePage);
/// Encodes text in the ANSI page in use; throws Exception naming the first character the
/// page lacks.
std::string ToAnsi(const QString& text);
/// As ToAnsi in page codePage, without the error: false when a character has no byte there.
bool TryToAnsi(const QString& text, std::string& bytes, int codePage);
/// How the bytes of Windows code page codePage fold when letter case is ignored: each
/// letter to its capital, where the page has both.
CaseFold AnsiCaseFold(int codePage);
