// SPDX-License-Identifier: MIT
// Field text in the window: bytes of the ANSI code page of the window's table shown as
// Unicode, typed Unicode stored in that page.
#pragma once

#include "TextMatch.h"

#include <QString>

#include <string>
#include <string_view>

/// The ANSI page the window shows text in: that of its table's pair, set with the pair
/// (CodePageMenu::apply); 1252 until then.
int AnsiCodePage();
void SetAnsiCodePage(int codePage);

/// Decodes bytes of Windows code page codePage (bytes the page leaves undefined show as
/// U+FFFD); by default AnsiCodePage().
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
