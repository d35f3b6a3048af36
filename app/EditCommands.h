// SPDX-License-Identifier: MIT
// EditCommands: the window's Undo (Ctrl+Z), Redo (Ctrl+Y, Ctrl+Shift+Z) and Replace (Ctrl+H)
// over the open log, with the word that says what each did.
#pragma once

#include "TextReplace.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class DBGrid;
class FindBar;
class IUserPrompts;
class QAction;
class QLabel;
class QMenu;
class QWidget;
class ReplaceBar;
class TDbf;

/// The undo history itself is the table dataset's (TDbf::History, one step per posted
/// change, deletion or Replace all); these commands replay it and say what they did in a
/// line of the window (never a message box).  The actions are the window's: their
/// shortcuts work wherever the focus is in it, except in a cell editor, which keeps
/// Ctrl+Z for the typing it holds.
class EditCommands : public QObject {
    Q_OBJECT
public:
    /// What the window does for Replace: shows its find bar, finds the find bar's text
    /// onwards from the current record (in the view's order), and gives the records of the
    /// view while a sort or filter is on (nothing: the whole log).
    struct FindHooks {
        std::function<void()> showFindBar;
        std::function<void()> findNext;
        std::function<std::optional<std::vector<std::int32_t>>()> viewRecords;
    };
    /// wordParent holds the line that says what was done; window takes the actions; the
    /// Replace part goes into findBar's row.
    EditCommands(TDbf& dbf, DBGrid& grid, IUserPrompts& prompts, QWidget& window, QWidget& wordParent,
                 FindBar& findBar, FindHooks hooks);

    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    QAction* ReplaceAction = nullptr;
    /// The line of the window that says what the last command did.
    QLabel* Word = nullptr;
    /// The Replace part of the find bar (hidden until Ctrl+H).
    ReplaceBar* Replace = nullptr;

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
    /// Replaces the match in the current cell, then finds the next one (only finds it when
    /// the current cell holds none).
    void replaceCurrent();
    /// Replaces every match in the view as one change, after checking every new value.
    void replaceAll();

private:
    void replay(bool undo);
    ReplaceRequest request() const;
    void run(const std::function<void()>& body);

    TDbf& m_dbf;
    DBGrid& m_grid;
    IUserPrompts& m_prompts;
    QWidget& m_window;
    FindBar& m_findBar;
    FindHooks m_hooks;
};
