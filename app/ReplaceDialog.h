// SPDX-License-Identifier: MIT
// ReplaceDialog: the Replace part (Ctrl+H): what to find, what to put in its place, in which
// column, whole value or part; Replace and Replace all; what the last Replace all refused.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

/// A tool window beside the main window (not modal: the grid stays usable).  It only
/// gathers the request and shows outcomes; the window does the work on its signals.
class ReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReplaceDialog(QWidget* parent = nullptr);

    /// The columns to offer after "All columns": name and the dataset's field index.
    void setColumns(const QList<QPair<QString, int>>& columns);
    QString findText() const;
    QString replacementText() const;
    /// The field index of the chosen column, -1 for all columns.
    int field() const;
    bool wholeValue() const;
    /// Shows what the last command did, below the buttons.
    void setOutcome(const QString& text);
    /// Lists the records a Replace all refused (empty: hides the list).
    void setRefusals(const QStringList& lines);

    QLineEdit* FindEdit = nullptr;
    QLineEdit* ReplaceEdit = nullptr;
    QComboBox* ColumnBox = nullptr;
    QCheckBox* WholeValueBox = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;
    QLabel* OutcomeLabel = nullptr;
    QListWidget* RefusalList = nullptr;

signals:
    void replaceRequested();
    void replaceAllRequested();

private:
    void updateButtons();
};
