// SPDX-License-Identifier: MIT
// EditCommands: the window's Undo (Ctrl+Z), Redo (Ctrl+Y, Ctrl+Shift+Z) and Replace (Ctrl+H)
// over the open log, with the word that says what each did.
#pragma once

#include "TextReplace.h"

#include <QObject>
#include <QPointer>
#include <QString>

class DBGrid;
class IUserPrompts;
class QAction;
class QLabel;
class QMenu;
class QWidget;
class ReplaceDialog;
class TDbf;

/// The undo history itself is the table dataset's (TDbf::History, one step per posted
/// change, deletion or Replace all); these commands replay it and say what they did in a
/// line of the window (never a message box).  The actions are the window's: their
/// shortcuts work wherever the focus is in it, except in a cell editor, which keeps
/// Ctrl+Z for the typing it holds.
class EditCommands : public QObject {
    Q_OBJECT
public:
    /// wordParent holds the line that says what was done (window wants the actions).
    EditCommands(TDbf& dbf, DBGrid& grid, IUserPrompts& prompts, QWidget& window, QWidget& wordParent);

    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    QAction* ReplaceAction = nullptr;
    /// The line of the window that says what the last command did.
    QLabel* Word = nullptr;
    /// The Replace part (created on first use).
    ReplaceDialog* replaceDialog();

    /// The grid menu's entries: Undo and Redo with what they would take back, and Replace.
    void addMenuEntries(QMenu* menu);
    /// A log was opened or closed: the commands follow, the word is cleared.
    void logOpened();
    void logClosed();
    /// Shows text in the window's line.
    void say(const QString& text);

public slots:
    void undo();
    void redo();
    void showReplace();
    /// Replaces the match in the current cell, then goes to the next match (or only goes
    /// there when the current cell holds none).
    void replaceCurrent();
    /// Replaces every match as one change, after checking every new value.
    void replaceAll();

private:
    void replay(bool undo);
    ReplaceRequest request() const;
    void run(const std::function<void()>& body);

    TDbf& m_dbf;
    DBGrid& m_grid;
    IUserPrompts& m_prompts;
    QWidget& m_window;
    QPointer<ReplaceDialog> m_dialog;
};
