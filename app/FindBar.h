// SPDX-License-Identifier: MIT
// FindBar: the bar under the grid where the user finds text in the log (Ctrl+F).
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QToolButton;

/// The text to find, the column to look in (all columns, or one), Previous / Next, Filter
/// (show only the records that have the text) and a word on how the last search went.
/// It only asks: the window runs the search (in the view, in the text the grid shows)
/// and moves the grid.  Enter finds the next match, Shift+Enter the previous one; F3 and
/// Shift+F3 are the window's; Esc closes the bar, leaving the grid on the match.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    /// The columns offered after "All columns": names with the field index each stands for.
    void setColumns(const QStringList& names, const QList<int>& fieldIndexes);
    QString text() const;
    /// The field index chosen, or -1 for all columns.
    int column() const;
    /// Chooses the column of field index fieldIndex (-1: all columns), when it is offered.
    void setColumn(int fieldIndex);
    /// The word beside the buttons: "not found", a wrap, or nothing.
    void setStatus(const QString& status);
    QString status() const;
    /// Shows the bar with its text selected and the focus in it.
    void activate();

    QLineEdit* textEdit() const { return m_text; }
    QComboBox* columnBox() const { return m_column; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* filterButton() const { return m_filter; }
    QLabel* statusLabel() const { return m_status; }
    /// Where a further part of the bar (Replace) adds its widgets, after the status word.
    QHBoxLayout* row() const { return m_row; }

signals:
    void findRequested(bool backward);
    void filterRequested();
    /// Esc or the close button: the bar hides itself first.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();
    void updateButtons();

    QLineEdit* m_text = nullptr;
    QComboBox* m_column = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_filter = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_status = nullptr;
    QHBoxLayout* m_row = nullptr;
};
