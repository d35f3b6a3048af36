// SPDX-License-Identifier: MIT
// DBGrid: the data-aware grid that shows and edits a dataset through a data source.
#pragma once

#include "TDataSource.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IUserPrompts;
class QHeaderView;
class QLineEdit;
class QStandardItemModel;
class TField;
class DBGrid;
class FieldValidator;
class LogView;

/// The grid's connection to the data source: turns the dataset's notifications into
/// repaints and scroll-bar updates of the grid.
class DBGridLink : public TDataLink {
public:
    explicit DBGridLink(DBGrid& grid) : m_grid(grid) {}

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;
    void LayoutChanged() override;
    void CheckBrowseMode() override;

private:
    DBGrid& m_grid;
};

/// A grid over a dataset, the way a data-aware grid works: one record buffer of the
/// dataset per visible row, the current row is the dataset's current record, and every
/// movement goes through the dataset's navigation; it never reads the whole table.
///
/// Keys: arrows, Tab/Shift+Tab, PgUp/PgDn, Home/End (columns), Ctrl+Home/Ctrl+End (First/
/// Last), F2 or typing to edit a cell, Enter to end a cell edit, Esc to cancel the cell
/// edit and then the record edit, Insert for a new record, Down on the last row to append,
/// Ctrl+Delete to delete after a question.  Memo cells open a text editor dialog on F2,
/// Enter or a double click.  Errors go to the prompts' error display.
///
/// While a view (sorted, filtered) is on, the rows are the view's: the grid keeps the row
/// of the current record in the view, moves the dataset to the record of the row it goes
/// to, and reads the other shown rows' texts once per move (a screenful of moves, with the
/// links told nothing).  Editing works as in file order; a new record is shown where it was
/// inserted and a deleted one leaves the view; nothing moves until the view is refreshed.
class DBGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    DBGrid(IUserPrompts& prompts, QWidget* parent = nullptr);
    ~DBGrid() override;

    void SetDataSource(TDataSource* source);

    /// Rows that fit in the viewport below the title row (the link's buffer count).
    int visibleRowCount() const { return m_visibleRows; }
    int currentColumn() const { return m_column; }
    void setCurrentColumn(int column);
    /// The displayed text of a cell in the window of shown records (row 0 is the top row).
    QString cellText(int row, int column) const;
    /// The cell's rectangle in viewport coordinates.
    QRect cellRect(int row, int column) const;
    /// Row of the current record within the shown rows, or -1.
    int currentRow() const;

    /// Draws the shown records again from the dataset (their text after a change of the
    /// code pages); a cell editor with no typing in it is closed, as its text is stale.
    void showAgain();

    /// The view whose rows the grid shows while it is on (the window's); nullptr: file order.
    void setView(LogView* view);
    /// The view was sorted, filtered, refreshed or turned off: the grid shows it from the
    /// current record's row, or from its first row when the record is not in it, and the
    /// title row's arrow shows the sort.
    void viewChanged();
    /// The record shown at viewport row (0 is the top row) while a view is on; 0 for none.
    std::int32_t recordAtRow(int row) const;
    enum class CellShown {
        Shown,
        Hidden,  ///< a deleted record the grid does not show: it stops at a neighbour, no editor opens
        Failed,  ///< not in the table, or the move failed (the error display said why)
    };
    /// Moves to record number recNo of the table (deleted ones counted) and to column, and
    /// opens the cell for editing (a memo cell only becomes current).
    CellShown showCell(int recNo, int column);

    /// Ends a cell edit in progress: its text goes into the field (the record stays in
    /// editing until it is posted).  Throws when the field refuses the text.
    void commitPendingEdit();
    /// Makes record recNo of the table current (the column stays), opening no editor.
    void showRecord(int recNo);

    bool isEditorOpen() const;
    QLineEdit* cellEditor() const { return m_editor; }
    QHeaderView* titleRow() const { return m_header; }

    /// The context menu for the current cell: Insert record, Delete record, Edit memo and
    /// Copy, each enabled only where it can act, then whatever contextMenuAboutToShow
    /// adds.  A right click shows it after making the clicked cell current.
    std::unique_ptr<QMenu> createContextMenu();

signals:
    /// The menu is about to be shown with the grid's entries in it: listeners (the main
    /// window) append their own entries, acting on the whole log, at the end.
    void contextMenuAboutToShow(QMenu* menu);
    /// A key the current cell's field cannot hold was refused (after a beep).
    void keyRefused();
    /// A click on a column's title (the window sorts by it).
    void titleClicked(int column);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DBGridLink;

    TDataSet* dataSet() const;
    bool active() const;
    bool guarded(const std::function<void()>& body);

    // Notifications from the link.
    void linkActiveChanged();
    void linkDataChanged();
    void linkRecordChanged(TField* field);
    void linkEditingChanged();
    void linkUpdateData();

    // Layout.
    void rebuildColumns();
    void updateGeometries();
    void scheduleScrollBarRefresh();
    void refreshScrollBar();
    void ensureColumnVisible(int column);
    int columnX(int column) const;
    int rowAt(int y) const;
    int columnAt(int x) const;

    // Keyboard and navigation.
    bool handleKey(QKeyEvent* event);
    void moveDown();
    /// Moves by distance shown rows, in the view's order while it is on; the rows moved.
    int moveBy(int distance);
    void moveFirst();
    void moveLast();

    // The view's rows.
    bool viewOn() const;
    /// Rows of the view, with a new record being inserted counted.
    int viewRows() const;
    /// The record at view row, counting a new record being inserted (0 for that one).
    std::int32_t viewRecord(int viewRow) const;
    /// Makes the record at view row current (posting first) and reads the shown rows.
    void viewMoveTo(int viewRow);
    /// Ends a new record's insertion in the view once the dataset has posted or dropped it.
    void viewResolveInsert();
    /// The dataset and the current view row agree again after a change made elsewhere.
    void viewSync();
    void viewScrollToCurrent();
    /// Reads the texts of the shown view rows (not the current one, which is read live).
    void viewReadRows();
    QString viewText(std::int32_t recNo, int column) const;
    void updateSortArrow();
    void moveToRecordNumber(int recNo);
    void onScrollBarAction(int action);
    /// Makes the cell at pos (viewport coordinates) current; false outside the rows or when
    /// leaving the current cell failed.
    bool selectCellAt(QPoint pos);
    void focusLeft(Qt::FocusReason reason);

    // Editing.
    /// Throws the read-only refusal when the dataset takes no changes.
    void checkCanModify() const;
    void insertRecord();
    /// Deletes the current record after the question (a new record is dropped instead).
    void deleteRecord();
    bool isMemoColumn(int column) const;
    void refuseKey();
    /// Puts the current cell's text on the clipboard (a memo's whole text).
    void copyCell();
    void startEdit(const QString& typed);
    void commitEditor();
    void closeEditor();
    void cancelEditor();
    void placeEditor();
    void editMemo();
    void onEditorTextEdited();

    QString displayText(int column) const;

    IUserPrompts& m_prompts;
    DBGridLink m_link{*this};
    QHeaderView* m_header = nullptr;
    QStandardItemModel* m_headerModel = nullptr;
    QWidget* m_corner = nullptr;
    QLineEdit* m_editor = nullptr;
    FieldValidator* m_validator = nullptr;  ///< the current cell's, owned by the editor
    /// The cell editor: closed; open on the cell's text; open on the user's typing; storing
    /// that typing into the field (a dataset call made from there finds nothing to store).
    enum class EditorState { Closed, Shown, Typed, Storing };
    EditorState m_editorState = EditorState::Closed;
    bool m_destroying = false;
    bool m_inGeometryUpdate = false;
    bool m_geometryDirty = false;
    bool m_scrollBarRefreshQueued = false;
    bool m_updatingScrollBar = false;
    int m_wheelRemainder = 0;
    int m_column = 0;
    int m_visibleRows = 1;
    int m_rowHeight = 18;
    int m_indicatorWidth = 12;
    QString m_lastPaintError;

    LogView* m_view = nullptr;
    int m_viewTop = 0;  ///< the view row shown at the top
    int m_viewRow = 0;  ///< the view row of the current record (a new one's row while inserting)
    bool m_viewInserting = false;  ///< a new record stands at m_viewRow, not yet in the view
    int m_countAtInsert = 0;
    bool m_viewBusy = false;  ///< moving the dataset for the view: its notices are the grid's own
    bool m_viewSyncQueued = false;
    /// The texts of the shown rows, by record, read at the last move (bounded by the viewport).
    std::vector<std::int32_t> m_rowRecords;
    std::vector<QStringList> m_rowTexts;
};
