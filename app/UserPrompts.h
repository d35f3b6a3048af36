// SPDX-License-Identifier: MIT
// The seams behind which every prompt of the program sits: dialogs in production, fakes in tests.
#pragma once

#include <QString>

class QWidget;

/// Every question, message and editor dialog the window and the grid put to the user.
class IUserPrompts {
public:
    virtual ~IUserPrompts() = default;
    /// The file chosen in the open dialog, which starts in folder (its own choice when
    /// empty), or an empty string when the user cancelled.
    virtual QString openFileName(QWidget* parent, const QString& folder) = 0;
    /// The file chosen in a save dialog that starts at suggestedPath (folder and name) with
    /// the given title, or an empty string when the user cancelled.  Replacing an existing
    /// file is confirmed in the dialog.
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& suggestedPath) = 0;
    /// The error display: the error icon, the application title and an OK button.
    /// text is final (ShowError adds the full stop).
    virtual void showError(QWidget* parent, const QString& text) = 0;
    /// The engine's plain message box (text and an OK button), used for header repairs.
    virtual void showPlainMessage(QWidget* parent, const QString& text) = 0;
    /// A yes/no question; true for yes.
    virtual bool askYesNo(QWidget* parent, const QString& question) = 0;
    /// Lets the user edit a memo's text; false when cancelled, text unchanged then.
    virtual bool editMemo(QWidget* parent, const QString& title, QString& text) = 0;
};

/// Opens the help at its contents page.
class IHelpLauncher {
public:
    virtual ~IHelpLauncher() = default;
    virtual void showHelpContents(QWidget* parent) = 0;
};

/// The production prompts: QFileDialog, QMessageBox and a plain-text editor dialog.
class QtUserPrompts : public IUserPrompts {
public:
    QString openFileName(QWidget* parent, const QString& folder) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& suggestedPath) override;
    void showError(QWidget* parent, const QString& text) override;
    void showPlainMessage(QWidget* parent, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& question) override;
    bool editMemo(QWidget* parent, const QString& title, QString& text) override;
};
