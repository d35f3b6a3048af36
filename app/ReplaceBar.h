// SPDX-License-Identifier: MIT
// ReplaceBar: the Replace part of the find bar (Ctrl+H): what to put in place of the find
// bar's text, whole value or part, and the Replace and Replace all buttons.
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QToolButton;

/// It only asks: the window's edit commands do the work on its signals, with the find
/// bar's text and column.
class ReplaceBar : public QWidget {
    Q_OBJECT
public:
    explicit ReplaceBar(QWidget* parent = nullptr);

    QString replacementText() const;
    bool wholeValue() const;
    /// Enables the buttons for the find bar's text: part of a value needs something to
    /// find; a whole value may be empty (fills empty cells).
    void setFindText(const QString& text);

    QLineEdit* ReplaceEdit = nullptr;
    QCheckBox* WholeValueBox = nullptr;
    QToolButton* ReplaceButton = nullptr;
    QToolButton* ReplaceAllButton = nullptr;

signals:
    void replaceRequested();
    void replaceAllRequested();

private:
    void updateButtons();

    bool m_haveFindText = false;
};
