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

/// The memo's bytes after the editor returned edited: what the user typed is encoded with
/// CR LF line breaks, and every character of the memo that the edited text still holds (the
/// most there are, in order, as a shortest edit script keeps them) keeps its bytes: CR LF,
/// bare LF, lone CR, control bytes and bytes the page leaves undefined, before, between and
/// after the user's changes.  Should a deletion bring a lone CR right before a bare LF, the
/// CR becomes a CR LF, so that both stay line breaks.  Throws as ToAnsi for a typed
/// character that the ANSI page lacks.
std::string memoFromEditor(const std::string& stored, const MemoEditorText& view, const QString& edited);
