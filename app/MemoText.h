// SPDX-License-Identifier: MIT
// Memo text between the file and the memo editor: line breaks shown as lines and stored as
// CR LF, and what the user did not change kept byte for byte.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

/// A memo as the editor shows it: every CR LF, and a CR or LF alone, is one line break
/// ("\n").  from[i] is the byte of the memo that shown character i comes from, and
/// from[shown.size()] the memo's length.
struct MemoEditorText {
    QString shown;
    std::vector<std::size_t> from;
};

/// The editor's view of the memo's bytes (in the ANSI page in use).
MemoEditorText memoForEditor(const std::string& stored);

/// The memo's bytes after the editor returned edited: the stretch the user changed is
/// encoded with CR LF line breaks, the text before and after it keeps the memo's bytes
/// (bare LF and control bytes included).  Throws as ToAnsi for a character that the ANSI
/// page lacks.
std::string memoFromEditor(const std::string& stored, const MemoEditorText& view, const QString& edited);
