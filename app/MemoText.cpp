// SPDX-License-Identifier: MIT
// Memo text between the file and the memo editor: line breaks shown as lines and stored as
// CR LF, and what the user did not change kept byte for byte.
#include "MemoText.h"

#include "AnsiText.h"

#include <algorithm>

MemoEditorText memoForEditor(const std::string& stored)
{
    MemoEditorText view;
    std::string shown;
    shown.reserve(stored.size());
    view.from.reserve(stored.size() + 1);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        view.from.push_back(i);
        if (stored[i] == '\r') {
            shown += '\n';
            if (i + 1 < stored.size() && stored[i + 1] == '\n')
                ++i;
        } else {
            shown += stored[i];
        }
    }
    view.from.push_back(stored.size());
    // The ANSI pages are one byte per character, so shown character i is shown byte i.
    view.shown = FromAnsi(shown);
    return view;
}

std::string memoFromEditor(const std::string& stored, const MemoEditorText& view, const QString& edited)
{
    const QString& shown = view.shown;
    const qsizetype common = std::min(shown.size(), edited.size());
    qsizetype prefix = 0;
    while (prefix < common && shown[prefix] == edited[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < common - prefix && shown[shown.size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
        ++suffix;

    // The changed stretch in the file's convention: every line break a CR LF.
    QString changed = edited.mid(prefix, edited.size() - prefix - suffix);
    changed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    changed.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    changed.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    const std::size_t head = view.from[static_cast<std::size_t>(prefix)];
    const std::size_t tail = view.from[static_cast<std::size_t>(shown.size() - suffix)];
    return stored.substr(0, head) + ToAnsi(changed) + stored.substr(tail);
}
