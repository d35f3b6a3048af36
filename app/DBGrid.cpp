// SPDX-License-Identifier: MIT
// The data-aware grid: painting the dataset's buffer window, keyboard and mouse
// navigation through the dataset, cell and memo editing.
#include "DBGrid.h"

#include "AppTexts.h"
#include "AnsiText.h"
#include "ErrorDisplay.h"
#include "FieldValidator.h"
#include "FormatSettings.h"
#include "LogView.h"
#include "MemoText.h"
#include "SysUtils.h"
#include "TDataSet.h"
#include "TField.h"
#include "UserPrompts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

/// The blank title cell above the record indicator column.
class GridCorner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Draws itself as the first section of a header so that it matches the column titles beside
    // it; `updateGeometries` sizes it to the indicator column's width and the header's height.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = rect();
        option.position = QStyleOptionHeader::Beginning;
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
};

// Only these four kinds are right-aligned when cells are painted; every other kind, dates
// included, is left-aligned.
bool IsNumeric(TFieldType type)
{
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger ||
           type == TFieldType::ftLargeint || type == TFieldType::ftFloat;
}

/// Characters a column shows by default, by kind.
int DefaultColumnChars(const TField& field)
{
    // A string column uses its declared size, but at least 1. `rebuildColumns` caps every result
    // at 30 characters, so a string of size 80 gets the width of 30 digits.
    switch (field.DataType()) {
    case TFieldType::ftString:
        return std::max(field.Size(), 1);
    case TFieldType::ftSmallint:
        return 6;
    case TFieldType::ftInteger:
        return 11;
    case TFieldType::ftLargeint:
        return 12;
    case TFieldType::ftBoolean:
        return 5;
    case TFieldType::ftFloat:
        return 12;
    case TFieldType::ftDate:
        return 11;
    case TFieldType::ftMemo:
        return 24;
    default:
        return 10;
    }
}

/// Puts the dataset's active record back to the current row when drawing is done.
class ActiveRecordRestorer {
public:
    // Takes the link's active record when it is constructed and puts it back in the destructor.
    // The record is restored even when `displayText` throws while a cell is read or painted.
    explicit ActiveRecordRestorer(TDataLink& link) : m_link(link), m_row(link.ActiveRecord()) {}
    ~ActiveRecordRestorer() { m_link.SetActiveRecord(m_row); }
    ActiveRecordRestorer(const ActiveRecordRestorer&) = delete;
    ActiveRecordRestorer& operator=(const ActiveRecordRestorer&) = delete;

private:
    // Held by reference, so the restorer must not outlive the link it was made for.
    TDataLink& m_link;
    int m_row;
};

}  // namespace

// --- the link -------------------------------------------------------------

void DBGridLink::ActiveChanged() { m_grid.linkActiveChanged(); }
// A reload and a scroll are handled the same way: the grid repaints its window and asks for a view
// sync and a scroll bar refresh.
void DBGridLink::DataSetChanged() { m_grid.linkDataChanged(); }
void DBGridLink::DataSetScrolled(int) { m_grid.linkDataChanged(); }
void DBGridLink::RecordChanged(TField* field) { m_grid.linkRecordChanged(field); }
void DBGridLink::EditingChanged() { m_grid.linkEditingChanged(); }
void DBGridLink::UpdateData() { m_grid.linkUpdateData(); }
// A layout change can add or drop fields, so the columns are rebuilt just as they are for an open
// or a close.
void DBGridLink::LayoutChanged() { m_grid.linkActiveChanged(); }
// Leaving edit mode takes the editor's pending text first, by the same path a post uses.
void DBGridLink::CheckBrowseMode() { m_grid.linkUpdateData(); }

// --- construction ---------------------------------------------------------

DBGrid::DBGrid(IUserPrompts& prompts, QWidget* parent) : QAbstractScrollArea(parent), m_prompts(prompts)
{
    // Strong focus lets the grid take the keyboard from both a click and Tab, which `handleKey`
    // needs.
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_headerModel = new QStandardItemModel(this);
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setModel(m_headerModel);
    m_header->setFocusPolicy(Qt::NoFocus);
    m_header->setSectionsClickable(true);
    m_header->setSortIndicatorShown(false);
    // A title click is reported only when there are fields. A click on a closed or fieldless
    // dataset's empty header is dropped.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (active())
            emit titleClicked(column);
    });
    m_header->setSectionsMovable(false);
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(false);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setMinimumSectionSize(8);
    // A dragged column width changes the header's total length, so the horizontal scroll range and
    // the editor's place are computed again.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    m_corner = new GridCorner(this);

    // The editor is a child of the viewport, so the rectangles from `cellRect`, which are in
    // viewport coordinates, place it directly.
    m_editor = new QLineEdit(viewport());
    m_editor->setFrame(false);
    m_editor->hide();
    // The filter sends navigation keys typed into the editor to `handleKey`, and lets the line
    // edit keep keys that only move inside its text.
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::textEdited, this, &DBGrid::onEditorTextEdited);
    // The validator set in `startEdit` refuses characters the field cannot hold; each refusal
    // beeps and emits `keyRefused`.
    connect(m_editor, &QLineEdit::inputRejected, this, &DBGrid::refuseKey);

    // One step of the vertical bar is one record, because its range is a record or view-row number
    // rather than pixels.
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &DBGrid::onScrollBarAction);

    const QFontMetrics metrics(font());
    // The row height is the font height plus 4 pixels. The indicator column is three quarters of
    // the font height, but at least 12 pixels; for a 20-pixel font that gives 24-pixel rows and a
    // 15-pixel indicator.
    m_rowHeight = metrics.height() + 4;
    m_indicatorWidth = std::max(12, metrics.height() * 3 / 4);
    updateGeometries();
}

DBGrid::~DBGrid()
{
    // Set before the link is detached, because detaching can call back into `linkActiveChanged`
    // and the other handlers. The flag makes them return before they touch widgets that are being
    // torn down.
    m_destroying = true;
    m_link.SetDataSource(nullptr);
}

void DBGrid::SetDataSource(TDataSource* source)
{
    // The link keeps one record buffer for each visible row. `updateGeometries` changes that count
    // whenever the number of rows that fit changes.
    m_link.SetDataSource(source);
    m_link.SetBufferCount(m_visibleRows);
    linkActiveChanged();
}

TDataSet* DBGrid::dataSet() const { return m_link.DataSet(); }

// A dataset that is open but has no fields counts as inactive, so every later `Fields(column)`
// call has at least one column to refer to.
bool DBGrid::active() const { return m_link.Active() && dataSet() && dataSet()->FieldCount() > 0; }

bool DBGrid::guarded(const std::function<void()>& body)
{
    // Whatever happens in the body, the scroll bar, the editor's place and the painting follow the
    // dataset's new position afterwards. This happens even when the body failed part way.
    const bool ok = RunGuarded(m_prompts, window(), body);
    refreshScrollBar();
    placeEditor();
    viewport()->update();
    return ok;
}

// --- notifications from the dataset -----------------------------------------

void DBGrid::linkActiveChanged()
{
    if (m_destroying)
        return;
    // The editor is closed before the columns change, because its column index and validator
    // belong to the old fields.
    closeEditor();
    rebuildColumns();
    updateGeometries();
    scheduleScrollBarRefresh();
    viewport()->update();
}

void DBGrid::linkDataChanged()
{
    if (m_destroying)
        return;
    // Only one sync is queued at a time. Moves the grid makes itself, with `m_viewBusy` set, start
    // none.
    if (viewOn() && !m_viewBusy && !m_viewSyncQueued) {
        // Moves made elsewhere (Convert, the check) and posts: the view's row and the
        // dataset agree again once the dataset's work is done.
        m_viewSyncQueued = true;
        QMetaObject::invokeMethod(this, [this] { viewSync(); }, Qt::QueuedConnection);
    }
    // An editor opened without typing is closed when the dataset is back in browse mode. An editor
    // the user has typed into stays open with its text.
    if (m_editorState == EditorState::Shown && dataSet() && dataSet()->State() == TDataSetState::dsBrowse)
        closeEditor();
    placeEditor();
    scheduleScrollBarRefresh();
    viewport()->update();
}

void DBGrid::showAgain()
{
    // A shown editor holds the old display text, so it is closed before the rows and titles are
    // read again.
    if (m_editorState == EditorState::Shown)
        closeEditor();
    if (viewOn())
        RunGuarded(m_prompts, window(), [this] { viewReadRows(); });
    if (active())
        for (int column = 0; column < m_headerModel->columnCount(); ++column)
            if (QStandardItem* title = m_headerModel->horizontalHeaderItem(column))
                title->setText(FromAnsi(dataSet()->Fields(column).FieldName()));
    viewport()->update();
}

void DBGrid::linkRecordChanged(TField* field)
{
    if (m_destroying)
        return;
    // Only an editor the user has not typed into is refreshed from the field; typed text is never
    // overwritten. A null field means the whole record changed.
    if (m_editorState == EditorState::Shown && active() && m_column < dataSet()->FieldCount() &&
        (field == nullptr || field == &dataSet()->Fields(m_column)))
        m_editor->setText(displayText(m_column));
    viewport()->update();
}

void DBGrid::linkEditingChanged()
{
    if (m_destroying)
        return;
    if (viewOn() && !m_viewBusy && !m_viewSyncQueued) {
        m_viewSyncQueued = true;
        QMetaObject::invokeMethod(this, [this] { viewSync(); }, Qt::QueuedConnection);
    }
    if (m_editorState == EditorState::Shown && dataSet() && dataSet()->State() == TDataSetState::dsBrowse)
        closeEditor();
    viewport()->update();
}

void DBGrid::linkUpdateData()
{
    // Before a post or a move the dataset asks for pending text; a failure (a character
    // the ANSI code page lacks, a value too long) stops that post or move and keeps the editor open.
    // Outside editing there is no record to take the text (a delete has just cancelled).
    if (!m_destroying && dataSet() && (dataSet()->State() == TDataSetState::dsEdit ||
                                       dataSet()->State() == TDataSetState::dsInsert))
        commitEditor();
}

// --- layout ---------------------------------------------------------------

void DBGrid::rebuildColumns()
{
    // Clearing the model also removes the titles and section sizes, and column 0 becomes current
    // again.
    m_headerModel->clear();
    m_column = 0;
    if (!active())
        return;
    TDataSet* ds = dataSet();
    const int count = ds->FieldCount();
    m_headerModel->setColumnCount(count);
    const QFontMetrics metrics(font());
    // The width of the digit '0' is the unit for a column's character count.
    const int charWidth = metrics.horizontalAdvance(u'0');
    for (int column = 0; column < count; ++column) {
        const TField& field = ds->Fields(column);
        const QString title = FromAnsi(field.FieldName());
        m_headerModel->setHorizontalHeaderItem(column, new QStandardItem(title));
        const int titleWidth = metrics.horizontalAdvance(title) + 12;
        // For example, an integer column with a 7-pixel digit is min(11, 30) × 7 + 8 = 85 pixels,
        // unless its title plus 12 pixels is wider.
        const int dataWidth = std::min(DefaultColumnChars(field), 30) * charWidth + 8;
        m_header->resizeSection(column, std::max(titleWidth, dataWidth));
    }
    updateSortArrow();
}

void DBGrid::updateGeometries()
{
    // Moving the header or setting margins can cause a resize that re-enters here. The nested call
    // only marks the layout dirty, and the outer loop runs another pass.
    if (m_inGeometryUpdate) {
        m_geometryDirty = true;
        return;
    }
    m_inGeometryUpdate = true;
    // At most three passes. A scroll bar that appears or disappears changes the viewport, and so
    // the row count and the horizontal range.
    for (int pass = 0; pass < 3; ++pass) {
        m_geometryDirty = false;
        // The header is never lower than a data row.
        const int headerHeight = std::max(m_header->sizeHint().height(), m_rowHeight);
        setViewportMargins(0, headerHeight, 0, 0);
        const QRect area = viewport()->geometry();
        m_corner->setGeometry(area.left(), area.top() - headerHeight, m_indicatorWidth, headerHeight);
        m_header->setGeometry(area.left() + m_indicatorWidth, area.top() - headerHeight,
                              std::max(0, area.width() - m_indicatorWidth), headerHeight);

        const int available = std::max(0, area.width() - m_indicatorWidth);
        QScrollBar* horizontal = horizontalScrollBar();
        // The range is the part of the columns that does not fit. With 900 pixels of columns and
        // 700 pixels available, the bar runs from 0 to 200.
        horizontal->setRange(0, std::max(0, m_header->length() - available));
        horizontal->setPageStep(std::max(1, available));
        horizontal->setSingleStep(20);
        m_header->setOffset(horizontal->value());

        // Only whole rows count, and at least one. A 205-pixel viewport with 20-pixel rows gives
        // 10 rows; painting also draws the eleventh, partly visible row.
        const int rows = std::max(1, area.height() / m_rowHeight);
        if (rows != m_visibleRows) {
            m_visibleRows = rows;
            verticalScrollBar()->setPageStep(rows);
            // More buffers mean the dataset fetches more rows (or releases some).
            RunGuarded(m_prompts, window(), [this] { m_link.SetBufferCount(m_visibleRows); });
            scheduleScrollBarRefresh();
        }
        if (!m_geometryDirty)
            break;
    }
    m_inGeometryUpdate = false;
    placeEditor();
}

void DBGrid::scheduleScrollBarRefresh()
{
    // The dataset notifies in the middle of its own work; reading RecNo there would move
    // its cursor, so the scroll bar follows once the work is done.
    if (m_scrollBarRefreshQueued)
        return;
    // Several notifications in a row queue only one refresh. The flag is cleared when the refresh
    // runs.
    m_scrollBarRefreshQueued = true;
    QMetaObject::invokeMethod(this, [this] { refreshScrollBar(); }, Qt::QueuedConnection);
}

void DBGrid::refreshScrollBar()
{
    m_scrollBarRefreshQueued = false;
    QScrollBar* bar = verticalScrollBar();
    // When all the rows fit, the range stays 0 to 0, so the bar offers no scrolling.
    int maximum = 0;
    int position = 0;
    if (active()) {
        RunGuarded(m_prompts, window(), [&] {
            TDataSet* ds = dataSet();
            if (viewOn()) {
                const int rows = viewRows();
                if (rows > m_visibleRows) {
                    // In the view, the bar's value is the current view row. With 40 rows and 10
                    // visible, the range is 0 to 39.
                    maximum = rows - 1;
                    position = std::clamp(m_viewRow, 0, maximum);
                }
                return;
            }
            const int count = ds->RecordCount();
            // The count includes deleted records, so when it fits, every shown record fits.
            if (count > m_visibleRows) {
                maximum = count - 1;
                // Outside the view the value is the record number less one, so record 1 is at the
                // top of the bar.
                position = std::clamp(ds->RecNo() - 1, 0, maximum);
            }
        });
    }
    // setValue, unlike setSliderPosition, runs no slider action, so following the record
    // never moves it.  Inside a slider action the value set here is the one the bar keeps.
    const QScopedValueRollback<bool> updating(m_updatingScrollBar, true);
    bar->setRange(0, maximum);
    bar->setPageStep(m_visibleRows);
    bar->setValue(position);
}

void DBGrid::ensureColumnVisible(int column)
{
    // An invalid column leaves the scroll position as it is.
    if (column < 0 || column >= m_header->count())
        return;
    const int available = std::max(0, viewport()->width() - m_indicatorWidth);
    const int left = m_header->sectionPosition(column);
    const int right = left + m_header->sectionSize(column);
    QScrollBar* horizontal = horizontalScrollBar();
    if (left < horizontal->value())
        horizontal->setValue(left);
    else if (right > horizontal->value() + available)
        horizontal->setValue(std::min(left, right - available));
}

// `sectionViewportPosition` already subtracts the header's horizontal offset, so the result is in
// viewport coordinates.
int DBGrid::columnX(int column) const { return m_indicatorWidth + m_header->sectionViewportPosition(column); }

QRect DBGrid::cellRect(int row, int column) const
{
    if (column < 0 || column >= m_header->count())
        return {};
    // Rows start at the top of the viewport; the header lies outside it, in the viewport margin.
    return {columnX(column), row * m_rowHeight, m_header->sectionSize(column), m_rowHeight};
}

// The result is not bounded by the number of rows. Callers compare it with the record or view-row
// count.
int DBGrid::rowAt(int y) const { return y < 0 ? -1 : y / m_rowHeight; }

int DBGrid::columnAt(int x) const
{
    if (x < m_indicatorWidth)
        return -1;
    // Returns -1 for a point in the indicator column or to the right of the last column.
    return m_header->logicalIndexAt(x - m_indicatorWidth);
}

int DBGrid::currentRow() const
{
    if (viewOn()) {
        const int row = m_viewRow - m_viewTop;
        // Row `m_visibleRows` is still accepted because it is the partly visible extra row that
        // painting draws. For example, with `m_viewTop` 5 and `m_viewRow` 8 the row is 3; if the
        // current row has scrolled above `m_viewTop`, the result is -1.
        return m_viewRow < viewRows() && row >= 0 && row <= m_visibleRows ? row : -1;
    }
    // Outside the view, the link's active record is already an index into the visible buffer
    // window.
    return active() && m_link.RecordCount() > 0 ? m_link.ActiveRecord() : -1;
}

void DBGrid::setCurrentColumn(int column)
{
    if (!active())
        return;
    // The column is clamped to the fields, so Left on column 0 and Right on the last column stay
    // where they are.
    m_column = std::clamp(column, 0, dataSet()->FieldCount() - 1);
    ensureColumnVisible(m_column);
    viewport()->update();
}

void DBGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes how many rows fit, and so the link's buffer count.
    updateGeometries();
}

void DBGrid::scrollContentsBy(int dx, int)
{
    // Only the horizontal bar scrolls pixels; the vertical one stands for the record number.
    if (dx != 0) {
        // The vertical bar's value is handled by `onScrollBarAction` and moves the dataset, not
        // pixels, so vertical deltas are ignored here.
        m_header->setOffset(horizontalScrollBar()->value());
        placeEditor();
        viewport()->update();
    }
}

// --- drawing --------------------------------------------------------------

QString DBGrid::displayText(int column) const
{
    const TField& field = dataSet()->Fields(column);
    QString text = FromAnsi(field.DisplayText());
    if (field.DataType() == TFieldType::ftMemo) {
        // A memo cell shows only its text up to the first CR or LF; `copyCell` and `editMemo` use
        // the whole text.
        const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        if (end >= 0)
            text.truncate(end);
    }
    return text;
}

QString DBGrid::cellText(int row, int column) const
{
    if (viewOn()) {
        // Rows past the end of the view, including the inserted row's slot when it is missing,
        // show as empty.
        if (row < 0 || m_viewTop + row >= viewRows() || column < 0 || column >= dataSet()->FieldCount())
            return {};
        // The current row shows the dataset's live field values, so edits show before they are
        // posted. Other rows come from the cache `viewReadRows` filled.
        if (m_viewTop + row == m_viewRow)
            return displayText(column);
        return viewText(viewRecord(m_viewTop + row), column);
    }
    if (!active() || row < 0 || row >= m_link.RecordCount() || column < 0 || column >= dataSet()->FieldCount())
        return {};
    // The method is const, but it borrows the link's active record to read a buffered row; the
    // restorer puts it back before returning.
    auto& link = const_cast<DBGridLink&>(m_link);
    ActiveRecordRestorer restore(link);
    link.SetActiveRecord(row);
    return displayText(column);
}

void DBGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    // The background is filled even when inactive, so a closed grid paints empty.
    painter.fillRect(event->rect(), colours.base());
    if (!active())
        return;

    TDataSet* ds = dataSet();
    const bool inView = viewOn();
    // Rows to paint: the visible rows plus the partly shown one, limited by the rows that exist.
    // With 12 view rows, `m_viewTop` 5 and 10 visible rows, that is clamp(7, 0, 11) = 7.
    const int rows = inView ? std::clamp(viewRows() - m_viewTop, 0, m_visibleRows + 1)
                            : std::min(m_link.RecordCount(), m_visibleRows + 1);
    const int current = inView ? m_viewRow - m_viewTop : m_link.ActiveRecord();
    const int columns = std::min(ds->FieldCount(), m_header->count());
    // The highlight uses the active colours while either the grid or its editor has focus.
    const bool focused = hasFocus() || m_editor->hasFocus();
    const QColor lineColour = colours.color(QPalette::Mid);
    const int right = columns > 0 ? columnX(columns - 1) + m_header->sectionSize(columns - 1) : m_indicatorWidth;
    QString paintError;

    painter.save();
    // The clip keeps horizontally scrolled cells out of the indicator column, which is painted
    // after `restore`.
    painter.setClipRect(QRect(m_indicatorWidth, 0, viewport()->width() - m_indicatorWidth, viewport()->height()));
    {
        ActiveRecordRestorer restore(m_link);
        for (int row = 0; row < rows; ++row) {
            // In the view the current row is the dataset's record; the others were read at the move.
            const bool live = !inView || row == current;
            // Record 0 marks the live row; `viewText` is not asked for it.
            const std::int32_t record = live ? 0 : viewRecord(m_viewTop + row);
            if (!inView)
                m_link.SetActiveRecord(row);
            for (int column = 0; column < columns; ++column) {
                const QRect cell = cellRect(row, column);
                // Only cells inside the damaged region are read, which keeps small repaints from
                // reading every field.
                if (!cell.intersects(event->rect()))
                    continue;
                QString text;
                try {
                    text = live ? displayText(column) : viewText(record, column);
                } catch (const std::exception& error) {
                    // Painting must not throw; the error is shown once, after painting.
                    paintError = EngineText(error.what());
                    // A cell whose text could not be read shows '#', and painting goes on with the
                    // other cells.
                    text = QStringLiteral("#");
                }
                const bool isCurrent = row == current && column == m_column;
                QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
                if (isCurrent) {
                    painter.fillRect(cell, colours.brush(group, QPalette::Highlight));
                    painter.setPen(colours.color(group, QPalette::HighlightedText));
                } else {
                    painter.setPen(colours.color(QPalette::Text));
                }
                const TField& field = ds->Fields(column);
                const QRect textRect = cell.adjusted(3, 0, -3, 0);
                const Qt::Alignment align =
                    (IsNumeric(field.DataType()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
                // Text too wide for its cell ends with an ellipsis; 3 pixels of padding are kept
                // on each side.
                painter.drawText(textRect, align, painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
            }
        }
    }
    // Column and row lines.
    painter.setPen(lineColour);
    for (int column = 0; column < columns; ++column) {
        const int x = columnX(column) + m_header->sectionSize(column) - 1;
        // The vertical lines stop at the last painted row rather than running to the bottom of the
        // viewport.
        painter.drawLine(x, 0, x, rows * m_rowHeight - 1);
    }
    for (int row = 1; row <= rows; ++row)
        painter.drawLine(m_indicatorWidth, row * m_rowHeight - 1, right - 1, row * m_rowHeight - 1);
    painter.restore();

    // The record indicator column: the current record, editing, inserting.
    QStyleOptionHeader option;
    option.initFrom(this);
    for (int row = 0; row < rows; ++row) {
        option.rect = QRect(0, row * m_rowHeight, m_indicatorWidth, m_rowHeight);
        option.position = QStyleOptionHeader::Middle;
        // Every painted row gets a header-styled cell, and only the current row also gets a mark.
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
        if (row != current)
            continue;
        const QPointF centre = QRectF(option.rect).center();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colours.color(QPalette::WindowText), 1.2));
        painter.setBrush(colours.color(QPalette::WindowText));
        // The mark follows the dataset's state: an I-beam while a record is edited, an asterisk
        // while one is inserted, and otherwise a triangle.
        switch (ds->State()) {
        case TDataSetState::dsEdit: {  // an I-beam
            const qreal h = m_rowHeight * 0.28;
            painter.drawLine(QPointF(centre.x(), centre.y() - h), QPointF(centre.x(), centre.y() + h));
            painter.drawLine(QPointF(centre.x() - 2.5, centre.y() - h), QPointF(centre.x() + 2.5, centre.y() - h));
            painter.drawLine(QPointF(centre.x() - 2.5, centre.y() + h), QPointF(centre.x() + 2.5, centre.y() + h));
            break;
        }
        case TDataSetState::dsInsert: {  // an asterisk
            const qreal r = m_rowHeight * 0.22;
            for (int i = 0; i < 3; ++i) {
                // Three lines at 60° steps, starting upright at 90°, cross at the centre and form
                // a six-pointed asterisk.
                const qreal angle = 3.14159265358979 / 3 * i + 3.14159265358979 / 2;
                const QPointF d(r * std::cos(angle), r * std::sin(angle));
                painter.drawLine(centre - d, centre + d);
            }
            break;
        }
        default: {  // a triangle pointing at the current record
            const qreal h = m_rowHeight * 0.22;
            QPainterPath triangle;
            triangle.moveTo(centre.x() - h * 0.6, centre.y() - h);
            triangle.lineTo(centre.x() + h * 0.8, centre.y());
            triangle.lineTo(centre.x() - h * 0.6, centre.y() + h);
            triangle.closeSubpath();
            painter.drawPath(triangle);
            break;
        }
        }
        painter.restore();
    }

    // An error is reported once: repeats of the same message on later paints are not shown again.
    // A paint without errors clears the memory, so the same error can be shown again later.
    if (!paintError.isEmpty() && paintError != m_lastPaintError) {
        m_lastPaintError = paintError;
        // The dialog is shown from the event loop after this paint event is done, never from
        // inside it.
        QTimer::singleShot(0, this, [this, paintError] { m_prompts.showError(window(), ErrorDisplayText(paintError)); });
    } else if (paintError.isEmpty()) {
        m_lastPaintError.clear();
    }
}

// --- keyboard and mouse ---------------------------------------------------

bool DBGrid::event(QEvent* event)
{
    // A new font changes the row height and the indicator width, and so how many rows fit.
    if (event->type() == QEvent::FontChange) {
        const QFontMetrics metrics(font());
        m_rowHeight = metrics.height() + 4;
        m_indicatorWidth = std::max(12, metrics.height() * 3 / 4);
        updateGeometries();
    }
    return QAbstractScrollArea::event(event);
}

bool DBGrid::focusNextPrevChild(bool next)
{
    // Tab moves between cells while there is data to move in.
    if (active())
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QAbstractScrollArea::keyPressEvent(event);
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Only the editor is filtered; events for anything else go to the base class.
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Delete:
                // Cursor keys edit the text; Ctrl+Home/End/Delete are the grid's.
                if (!(key->modifiers() & Qt::ControlModifier))
                    return false;
                break;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_Insert:
            case Qt::Key_F2:
                break;
            default:
                return false;
            }
            // The grid's result decides whether the editor still sees the key. A key the grid does
            // not use, such as Escape on a browsing record, reaches the line edit.
            return handleKey(key);
        }
        if (event->type() == QEvent::FocusOut) {
            // The editor losing focus changes the highlight colours and may end the edit through
            // `focusLeft`.
            viewport()->update();
            focusLeft(static_cast<QFocusEvent*>(event)->reason());
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool DBGrid::handleKey(QKeyEvent* event)
{
    if (!active())
        return false;
    // A filter that shows no record leaves no row to move in or type into; Insert adds one.
    if (viewOn() && viewRows() == 0 && event->key() != Qt::Key_Insert)
        return false;
    TDataSet* ds = dataSet();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool editorOpen = isEditorOpen();
    const int lastColumn = ds->FieldCount() - 1;
    // Leaving a cell stores the typed text and then closes the editor. If storing throws, the
    // editor stays open and the move in the same guarded block does not happen.
    auto leaveCell = [this] {
        commitEditor();
        closeEditor();
    };
    switch (event->key()) {
    case Qt::Key_Up:
        // Every move runs under `guarded`, so an error from a post or from storing text is
        // reported, and the scroll bar and editor follow wherever the dataset ended.
        guarded([&] { leaveCell(); moveBy(-1); });
        return true;
    case Qt::Key_Down:
        guarded([&] { leaveCell(); moveDown(); });
        return true;
    case Qt::Key_PageUp:
        guarded([&] { leaveCell(); moveBy(-m_visibleRows); });
        return true;
    case Qt::Key_PageDown:
        guarded([&] { leaveCell(); moveBy(m_visibleRows); });
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = event->key() == Qt::Key_Home;
        if (ctrl) {
            guarded([&] {
                leaveCell();
                if (home)
                    moveFirst();
                else
                    moveLast();  // sets the end-of-data flag
            });
            return true;
        }
        // Without Ctrl, Home and End move the cursor inside an open editor; otherwise they go to
        // the first or last column.
        if (editorOpen)
            return false;
        setCurrentColumn(home ? 0 : lastColumn);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        // With the editor open, Left and Right move inside the text; Ctrl+Left and Ctrl+Right are
        // not used by the grid.
        if (editorOpen || ctrl)
            return false;
        setCurrentColumn(m_column + (event->key() == Qt::Key_Left ? -1 : 1));
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool back = event->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        guarded([&] {
            leaveCell();
            // Tab past the last column goes on to the next record's first column, which can append
            // a new record through `moveDown`.
            if (!back && m_column >= lastColumn) {
                moveDown();
                m_column = 0;
            } else if (back && m_column <= 0) {
                // Shift+Tab from the first column goes to the previous record's last column, but
                // only if there was a record to move to.
                if (moveBy(-1) != 0)
                    m_column = lastColumn;
            } else {
                m_column += back ? -1 : 1;
            }
            ensureColumnVisible(m_column);
        });
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a memo column opens the memo dialog. Otherwise it closes an open editor after
        // storing its text, or opens the editor on the current value.
        if (isMemoColumn(m_column))
            guarded([&] { leaveCell(); editMemo(); });
        else if (editorOpen)
            guarded(leaveCell);
        else
            guarded([&] { startEdit(QString()); });
        return true;
    case Qt::Key_F2:
        // F2 never closes the editor; it only opens it, or the memo dialog.
        if (isMemoColumn(m_column))
            guarded([&] { leaveCell(); editMemo(); });
        else if (!editorOpen)
            guarded([&] { startEdit(QString()); });
        return true;
    case Qt::Key_Escape:
        // The first Escape drops the editor's text. A second Escape, with no editor, cancels the
        // record's edit or insert. Escape on a browsing record is left unhandled.
        if (editorOpen)
            cancelEditor();
        else if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)
            guarded([&] { ds->Cancel(); });
        else
            return false;
        return true;
    case Qt::Key_C:
        // Only the platform's copy shortcut copies, and not while the editor is open, where the
        // line edit copies its own selection.
        if (!event->matches(QKeySequence::Copy) || editorOpen)
            break;
        copyCell();
        return true;
    case Qt::Key_Insert:
        // Only the bare Insert key adds a record; modified Insert is left to other handlers.
        if (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            return false;
        guarded([&] { insertRecord(); });
        return true;
    case Qt::Key_Delete:
        // Plain Delete is not a record command; only Ctrl+Delete deletes.
        if (!ctrl)
            return false;
        guarded([&] { deleteRecord(); });
        return true;
    default:
        break;
    }
    const QString text = event->text();
    // A printable key with no Ctrl or Alt starts editing with that character as the new text. On a
    // memo column it opens the dialog instead, and the character is not used.
    if (!editorOpen && !text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        if (isMemoColumn(m_column))
            guarded([&] { editMemo(); });
        else
            guarded([&] { startEdit(text); });
        return true;
    }
    return false;
}

void DBGrid::insertRecord()
{
    // Pending text is stored before any check, so a refused insert still keeps what was typed.
    commitEditor();
    closeEditor();
    checkCanModify();
    TDataSet* ds = dataSet();
    if (!viewOn()) {
        ds->Insert();
        return;
    }
    // A new record stands at the current row of the view until it is posted (at the end
    // of the table), and stays there.
    ds->CheckBrowseMode();
    viewResolveInsert();
    // The row may equal the row count, which means the new record stands after the last view row.
    m_viewRow = std::clamp(m_viewRow, 0, m_view->rowCount());
    // The count before the insert is what `viewResolveInsert` compares with later to tell whether
    // the new record was posted.
    m_countAtInsert = ds->RecordCount();
    ds->Insert();
    m_viewInserting = true;
    viewScrollToCurrent();
}

void DBGrid::deleteRecord()
{
    TDataSet* ds = dataSet();
    const bool inserting = ds->State() == TDataSetState::dsInsert;
    // A new record that has not been posted can be deleted, and so dropped, even in an empty log.
    if (ds->IsEmpty() && !inserting)
        return;  // nothing to delete
    checkCanModify();
    // Saying no leaves the record and the editor as they are.
    if (!m_prompts.askYesNo(window(), apptexts::kDeleteQuestion))
        return;
    closeEditor();
    if (inserting) {
        // Deleting an unposted record only cancels it; the view then takes its rows and position
        // from the dataset again.
        ds->Cancel();
        if (viewOn())
            viewSync();
        return;
    }
    if (!viewOn()) {
        ds->Delete();
        return;
    }
    // The record number is taken before the delete, because afterwards the dataset's current
    // record is a neighbour.
    const std::int32_t record = viewRecord(m_viewRow);
    ds->Delete();
    // The deleted record leaves the view; the row below it (or above, at the end) is current.
    m_view->recordRemoved(m_view->rowOf(record));
    // After deleting row 4 of 10, row 4 is the old row 5. After deleting the last row, the new
    // last row is current.
    if (m_view->rowCount() > 0)
        viewMoveTo(std::min(m_viewRow, m_view->rowCount() - 1));
    else
        viewReadRows();
}

void DBGrid::moveDown()
{
    TDataSet* ds = dataSet();
    if (viewOn()) {
        // Down on a new record that nothing was typed into does nothing, so the user cannot pile
        // up empty records.
        if (ds->State() == TDataSetState::dsInsert && !ds->Modified())
            return;  // an untouched new row has nothing below it
        ds->CheckBrowseMode();
        viewResolveInsert();
        // For example, with 5 view rows and the current row at 4, nothing is below, so a new
        // record is appended as row 5. In a read-only log, Down does nothing there.
        if (m_viewRow + 1 < m_view->rowCount()) {
            viewMoveTo(m_viewRow + 1);
        } else if (ds->CanModify()) {
            // Down on the last row of the view appends a new record there.
            m_viewRow = m_view->rowCount();
            m_countAtInsert = ds->RecordCount();
            ds->Append();
            m_viewInserting = true;
            viewScrollToCurrent();
        }
        return;
    }
    if (ds->State() == TDataSetState::dsInsert) {
        // An untouched new row has nothing below it.  A changed one is saved at the end of
        // the table, where it stays current: going on from there appends the next new row.
        if (!ds->Modified())
            return;
        // Posting puts the record at the end of the table; the following Next then finds end of
        // data and appends again.
        ds->Post();
    }
    // At the last record, Next sets end of data; Append then adds a new row, but only if the
    // dataset allows changes.
    ds->Next();
    if (ds->Eof() && ds->CanModify())
        ds->Append();
}

void DBGrid::moveToRecordNumber(int recNo)
{
    TDataSet* ds = dataSet();
    const int count = ds->RecordCount();
    // The slider's ends go to First and Last, so a value past the count, or 0, still reaches a
    // real record.
    if (recNo <= 1) {
        ds->First();
    } else if (recNo >= count) {
        ds->Last();
    } else {
        // Record numbers count deleted records too; on a deleted record the dataset goes on
        // to the next shown one.
        ds->MoveToRecordNumber(recNo);
    }
}

DBGrid::CellShown DBGrid::showCell(int recNo, int column)
{
    // A record number outside 1 to `RecordCount` is refused before any move. Failed also covers an
    // inactive grid or a bad column.
    if (!active() || column < 0 || column >= dataSet()->FieldCount() || recNo < 1 ||
        recNo > dataSet()->RecordCount())
        return CellShown::Failed;
    bool shown = false;
    if (viewOn()) {
        // `guarded` returns false if storing, posting or moving threw; that is reported as Failed.
        const bool moved = guarded([&] {
            commitEditor();
            closeEditor();
            dataSet()->CheckBrowseMode();
            viewResolveInsert();
            // A record the view does not show (deleted, or left out by the filter) is not
            // gone to; the window decides what to do.
            const int row = m_view->rowOf(recNo);
            if (row < 0)
                return;
            viewMoveTo(row);
            setCurrentColumn(column);
            setFocus(Qt::OtherFocusReason);
            // Shown means the dataset stands on the record asked for. The editor opens on that
            // cell only if the log can be changed and the column is not a memo.
            shown = dataSet()->RecNo() == recNo;
            if (shown && !isMemoColumn(column) && dataSet()->CanModify())
                startEdit(QString());
        });
        // A record the view does not show returns Hidden, and the dataset stays where it was.
        return !moved ? CellShown::Failed : shown ? CellShown::Shown : CellShown::Hidden;
    }
    const bool moved = guarded([&] {
        TDataSet* ds = dataSet();
        commitEditor();
        closeEditor();
        // Straight to the record wherever it lies, also the first and the last.
        ds->MoveToRecordNumber(recNo);
        setCurrentColumn(column);
        setFocus(Qt::OtherFocusReason);
        // A deleted record is not shown: the move ends on a neighbour, which is not
        // the record asked for, so no editor opens on it.
        shown = ds->RecNo() == recNo;
        if (shown && !isMemoColumn(column) && ds->CanModify())
            startEdit(QString());
    });
    return !moved ? CellShown::Failed : shown ? CellShown::Shown : CellShown::Hidden;
}

void DBGrid::commitPendingEdit()
{
    if (!active())
        return;
    // Storing can throw to the caller, and then the editor stays open.
    commitEditor();
    closeEditor();
}

void DBGrid::showRecord(int recNo)
{
    if (!active())
        return;
    guarded([&] {
        commitEditor();
        closeEditor();
        if (!viewOn()) {
            // Outside the view the record number is gone to directly, even when it is the first or
            // the last.
            dataSet()->MoveToRecordNumber(recNo);
            return;
        }
        dataSet()->CheckBrowseMode();
        viewResolveInsert();
        // A record the view does not show leaves the position unchanged.
        const int row = m_view->rowOf(recNo);
        if (row >= 0)
            viewMoveTo(row);
    });
}

void DBGrid::onScrollBarAction(int action)
{
    // Changes made by `refreshScrollBar` are ignored, so they never move the dataset back.
    if (!active() || m_updatingScrollBar)
        return;
    QScrollBar* bar = verticalScrollBar();
    // The slider's position is read before `guarded`, because `guarded` resets the bar to the
    // record actually reached.
    const int position = bar->sliderPosition();
    TDataSet* ds = dataSet();
    guarded([&] {
        commitEditor();
        closeEditor();
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            moveBy(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            moveBy(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            moveBy(m_visibleRows);
            break;
        case QAbstractSlider::SliderPageStepSub:
            moveBy(-m_visibleRows);
            break;
        case QAbstractSlider::SliderToMinimum:
            moveFirst();
            break;
        case QAbstractSlider::SliderToMaximum:
            moveLast();
            break;
        case QAbstractSlider::SliderMove:
            // In the view the slider's value is a view row. Outside it, the value plus one is a
            // record number, so a drag to 49 goes to record 50.
            if (viewOn()) {
                ds->CheckBrowseMode();
                viewResolveInsert();
                viewMoveTo(position);
            } else {
                moveToRecordNumber(position + 1);
            }
            break;
        default:
            break;
        }
    });
    // guarded() put the slider where the record is; the slider applies that position.
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    // Other buttons and an inactive grid get the base class's handling.
    if (!active() || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    selectCellAt(event->position().toPoint());
}

bool DBGrid::selectCellAt(QPoint pos)
{
    const int row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    if (viewOn()) {
        // A click below the last view row selects nothing and returns false, which also suppresses
        // the context menu.
        if (row < 0 || m_viewTop + row >= viewRows())
            return false;
        return guarded([&] {
            const int current = currentRow();
            // The editor closes only when another row, or another data column, is clicked. A click
            // in the indicator column on the current row keeps it open.
            if (row != current || (column >= 0 && column != m_column)) {
                commitEditor();
                closeEditor();
            }
            if (row != current) {
                // The record clicked, wherever the post of a new record puts the rows.
                const std::int32_t record = viewRecord(m_viewTop + row);
                dataSet()->CheckBrowseMode();
                viewResolveInsert();
                const int target = m_view->rowOf(record);
                if (target >= 0)
                    viewMoveTo(target);
            }
            // A click in the indicator column (-1) changes only the row.
            if (column >= 0)
                m_column = column;
        });
    }
    // Outside the view, rows past the link's buffered records select nothing.
    if (row < 0 || row >= m_link.RecordCount())
        return false;
    return guarded([&] {
        const int current = m_link.ActiveRecord();
        if (row != current || (column >= 0 && column != m_column)) {
            commitEditor();
            closeEditor();
        }
        if (row != current)
            m_link.MoveBy(row - current);
        if (column >= 0)
            m_column = column;
    });
}

// --- context menu ---------------------------------------------------------

void DBGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (!active())
        return;
    setFocus(Qt::MouseFocusReason);
    // A right click makes the cell under the mouse current first, as a left click does;
    // the menu key acts on the current cell.  Outside the rows there is no menu.
    if (event->reason() == QContextMenuEvent::Mouse && !selectCellAt(event->pos()))
        return;
    QPoint at = event->globalPos();
    // From the keyboard, the menu opens at the centre of the current cell. When that row is not on
    // screen, it opens at the event's own position.
    if (event->reason() != QContextMenuEvent::Mouse && currentRow() >= 0)
        at = viewport()->mapToGlobal(cellRect(currentRow(), m_column).center());
    const std::unique_ptr<QMenu> menu = createContextMenu();
    menu->exec(at);
    event->accept();
}

std::unique_ptr<QMenu> DBGrid::createContextMenu()
{
    // Every entry acts on the current record and column, and is enabled only where it can
    // act: in a read-only log Copy, and Edit memo, which opens the memo to read as F2 does.
    auto menu = std::make_unique<QMenu>(this);
    TDataSet* ds = dataSet();
    // Each entry's enabled state is taken once, when the menu is built.
    const bool writable = active() && ds->CanModify();
    const bool inserting = active() && ds->State() == TDataSetState::dsInsert;
    // There is a record when the dataset is not empty, or when a new record is being inserted.
    const bool hasRecord = active() && (!ds->IsEmpty() || inserting);

    auto add = [&](const char* name, const QString& text, const QKeySequence& keys, bool enabled,
                   std::function<void()> command) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        action->setEnabled(enabled);
        // The dataset may have closed while the menu was open, so each command checks `active`
        // again and runs under the error guard.
        connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
            if (active())
                guarded(command);
        });
        return action;
    };
    // The shortcut shown in the menu is the key `handleKey` handles for the same command.
    add("insertRecordAction", tr("&Insert record"), QKeySequence(Qt::Key_Insert), writable,
        [this] { insertRecord(); });
    add("deleteRecordAction", tr("&Delete record..."), QKeySequence(Qt::CTRL | Qt::Key_Delete), writable && hasRecord,
        [this] { deleteRecord(); });
    add("editMemoAction", tr("Edit &memo..."), QKeySequence(Qt::Key_F2), hasRecord && isMemoColumn(m_column),
        [this] {
            commitEditor();
            closeEditor();
            editMemo();
        });
    menu->addSeparator();
    add("copyAction", tr("&Copy"), QKeySequence(QKeySequence::Copy), hasRecord, [this] { copyCell(); });

    // Entries of the window (commands on the whole log) follow the grid's own.
    emit contextMenuAboutToShow(menu.get());
    return menu;
}

void DBGrid::copyCell()
{
    // Nothing is copied when there is no data or the current column is past the fields.
    if (!active() || m_column >= dataSet()->FieldCount())
        return;
    // The text as the cell shows it; a memo's whole text rather than its first line.
    const TField& field = dataSet()->Fields(m_column);
    const QString text = field.DataType() == TFieldType::ftMemo ? FromAnsi(field.AsString()) : displayText(m_column);
    QGuiApplication::clipboard()->setText(text);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!active() || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    // A double click on any row but the current one does nothing. The first click of the pair has
    // already made that row current.
    if (row < 0 || column < 0 || row != currentRow())
        return;
    m_column = column;
    if (isMemoColumn(column))
        guarded([&] { editMemo(); });
    else if (!isEditorOpen())
        guarded([&] { startEdit(QString()); });
}

void DBGrid::wheelEvent(QWheelEvent* event)
{
    if (!active())
        return;
    m_wheelRemainder += event->angleDelta().y();
    // One notch of 120 gives -3 rows, moving up. A 50-unit step gives -50/40 = -1 row and keeps 10
    // for the next event, so high-resolution wheels add up.
    const int rows = -m_wheelRemainder / 40;  // three rows per notch
    m_wheelRemainder += rows * 40;
    if (rows != 0)
        guarded([&] {
            commitEditor();
            closeEditor();
            moveBy(rows);
        });
    // The event is accepted even when it moved nothing, so the wheel never scrolls a parent.
    event->accept();
}

void DBGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
    // Both the grid and its editor report focus loss here, through the event filter.
    focusLeft(event->reason());
}

void DBGrid::focusLeft(Qt::FocusReason reason)
{
    // A dialog of our own (a question, the memo editor) or another window taking the
    // focus does not leave the grid; the user moving the focus elsewhere does.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    // The check waits until the focus has settled, because while the event is delivered the new
    // focus widget is not yet known. A move between the grid and its own editor is not a leave.
    QTimer::singleShot(0, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        if (focus == this || (focus && isAncestorOf(focus)) || !active())
            return;
        TDataSet* ds = dataSet();
        guarded([&] {
            commitEditor();
            closeEditor();
            // A new record left without changes is dropped.
            if (ds->State() == TDataSetState::dsInsert && !ds->Modified())
                ds->Cancel();
        });
    });
}

// --- editing --------------------------------------------------------------

bool DBGrid::isEditorOpen() const { return m_editorState != EditorState::Closed; }

bool DBGrid::isMemoColumn(int column) const
{
    // A column outside the fields is never a memo column, so callers can pass -1 or a stale index.
    return active() && column >= 0 && column < dataSet()->FieldCount() &&
           dataSet()->Fields(column).DataType() == TFieldType::ftMemo;
}

void DBGrid::checkCanModify() const
{
    // The exception's text is the refusal message that `guarded` reports.
    if (!dataSet()->CanModify())
        throw Exception(apptexts::kReadOnlyRefusal.toStdString());
}

void DBGrid::refuseKey()
{
    // The beep and the signal come both from the validator's refusals and from a first key that
    // `startEdit` refuses.
    QApplication::beep();
    emit keyRefused();
}

void DBGrid::startEdit(const QString& typed)
{
    TDataSet* ds = dataSet();
    // In an empty filtered view there is no row for the editor to stand on.
    if (viewOn() && viewRows() == 0)
        return;
    checkCanModify();
    // The editor takes only what the field can hold, key by key; a first key that it could
    // not take opens no editor.
    delete m_validator;
    // A new validator is made for each edit, because the current column and its field may differ
    // each time.
    m_validator = new FieldValidator(ds->Fields(m_column), FormatSettings(), m_editor);
    if (!typed.isNull()) {
        // The typed key is tested as the whole text, with the cursor at its end. A letter in a
        // numeric column opens no editor and beeps.
        QString probe = typed;
        int position = static_cast<int>(probe.size());
        if (m_validator->validate(probe, position) == QValidator::Invalid) {
            refuseKey();
            return;
        }
    }
    m_editor->setValidator(m_validator);
    // Typing into an empty log starts its first record.
    if (ds->IsEmpty() && ds->State() != TDataSetState::dsInsert)
        ds->Append();
    // A typed key puts the record into editing at once. An editor opened with F2 or Enter leaves
    // the dataset in browse mode until the text changes.
    if (!typed.isNull() && ds->State() == TDataSetState::dsBrowse)
        ds->Edit();
    ensureColumnVisible(m_column);
    m_editor->setText(typed.isNull() ? displayText(m_column) : typed);
    // A null text means "show the value": the editor is Shown and is refreshed by
    // `linkRecordChanged`. Typed text makes it Typed, so `commitEditor` will store it.
    m_editorState = typed.isNull() ? EditorState::Shown : EditorState::Typed;
    placeEditor();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editor->deselect();
    // The cursor goes to the end of the text with nothing selected, so a typed first character is
    // followed rather than replaced.
    m_editor->end(false);
}

void DBGrid::onEditorTextEdited()
{
    // Programmatic `setText` does not emit `textEdited`; this handler only reacts to the user
    // changing a Shown editor.
    if (m_editorState != EditorState::Shown)
        return;
    TDataSet* ds = dataSet();
    // The first change puts the record into editing; a read-only log says no here.
    if (ds && ds->State() == TDataSetState::dsBrowse && !RunGuarded(m_prompts, window(), [ds] { ds->Edit(); })) {
        cancelEditor();
        return;
    }
    // The state is checked again because `Edit` can notify the grid, and the grid may have closed
    // the editor meanwhile.
    if (m_editorState == EditorState::Shown)
        m_editorState = EditorState::Typed;
    viewport()->update();
}

void DBGrid::commitEditor()
{
    // Only typed text is stored. A Shown editor holds the field's own display text, and writing it
    // back would change nothing.
    if (m_editorState != EditorState::Typed || !active() || m_column >= dataSet()->FieldCount())
        return;
    TDataSet* ds = dataSet();
    TField& field = ds->Fields(m_column);
    // This runs before the state changes, so an exception here leaves the editor Typed with the
    // user's text.
    const std::string bytes = ToAnsi(m_editor->text());  // refuses; the editor stays open
    // Typing put the dataset into editing; storing keeps a dataset call made from here (an
    // empty log's edit turns into an insert, which checks browse mode) from coming back.
    // Unless that closed the editor, it is left on the typing after a failure and on the
    // stored text after success.
    m_editorState = EditorState::Storing;
    const auto leave = [this](EditorState next) {
        // If a notification during the store closed the editor, it stays Closed and is not
        // reopened.
        if (m_editorState == EditorState::Storing)
            m_editorState = next;
    };
    try {
        if (ds->State() == TDataSetState::dsBrowse)
            ds->Edit();
        // On success the editor becomes Shown: later notifications refresh it from the field, and
        // a second commit writes nothing.
        field.SetAsString(bytes);  // a value too long or not a number: the editor stays open
    } catch (...) {
        leave(EditorState::Typed);
        throw;
    }
    leave(EditorState::Shown);
}

void DBGrid::closeEditor()
{
    if (!isEditorOpen())
        return;
    // If the editor had focus, the focus returns to the grid, so the keyboard keeps working after
    // Enter or Escape.
    const bool hadFocus = m_editor->hasFocus();
    m_editorState = EditorState::Closed;
    // The validator asks its field, which a closing log has already destroyed: the editor
    // losing the focus as it hides must not consult it.
    m_editor->setValidator(nullptr);
    m_editor->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

// Dropping the edit only closes the editor: text that was never stored is discarded, and values
// already stored stay in the record until the dataset cancels.
void DBGrid::cancelEditor() { closeEditor(); }

void DBGrid::placeEditor()
{
    if (!isEditorOpen())
        return;
    const int row = currentRow();
    // When the current row scrolls out of sight, the editor is hidden but stays open, and it shows
    // again when the row returns.
    if (row < 0) {
        m_editor->hide();
        return;
    }
    QRect cell = cellRect(row, m_column).adjusted(0, 0, -1, -1);
    // When the columns are scrolled left, the editor's left edge is held at the indicator column,
    // so it never covers that column.
    cell.setLeft(std::max(cell.left(), m_indicatorWidth));
    m_editor->setGeometry(cell);
    if (!m_editor->isVisible())
        m_editor->show();
}

void DBGrid::editMemo()
{
    TDataSet* ds = dataSet();
    // Memo editing needs a current record, or a new one being inserted.
    if (!isMemoColumn(m_column) || (ds->IsEmpty() && ds->State() != TDataSetState::dsInsert))
        return;
    TField& field = ds->Fields(m_column);
    // Line breaks show as lines; OK without a change leaves the record alone, and what
    // the user did not change keeps its bytes (CR LF, bare LF, control bytes).
    const std::string stored = field.AsString();
    // The shown text and the original bytes are kept together, so `memoFromEditor` can restore
    // line ends and control bytes in unchanged parts.
    const MemoEditorText view = memoForEditor(stored);
    QString text = view.shown;
    const QString title = QStringLiteral("%1 - %2").arg(FromAnsi(field.FieldName()), apptexts::kApplicationTitle);
    // The dialog comes back with the user's text after a refusal, so nothing typed is lost.
    while (m_prompts.editMemo(window(), title, text)) {
        if (text == view.shown)
            return;
        try {
            const std::string bytes = memoFromEditor(stored, view, text);
            // An edit that produces the stored bytes again, such as typing a change and undoing
            // it, leaves the record in browse mode.
            if (bytes == stored)
                return;
            checkCanModify();
            if (ds->State() == TDataSetState::dsBrowse)
                ds->Edit();
            field.SetAsString(bytes);  // held by the dataset until the record is posted
            return;
        } catch (const std::exception& error) {
            ShowError(m_prompts, window(), error);
            // In a read-only log a retry cannot succeed, so the dialog is not reopened.
            if (!ds->CanModify())
                return;
        }
    }
}

// --- the view's rows --------------------------------------------------------

void DBGrid::setView(LogView* view)
{
    // The view is not owned. A null pointer turns the view off, and the grid then follows the
    // dataset's own record order.
    m_view = view;
    viewChanged();
}

// The view counts only while it is switched on and the grid has data; otherwise the grid follows
// the dataset's order.
bool DBGrid::viewOn() const { return m_view != nullptr && m_view->isOn() && active(); }

// A new record that has not been posted adds one row to the view's own rows.
int DBGrid::viewRows() const { return m_view->rowCount() + (m_viewInserting ? 1 : 0); }

std::int32_t DBGrid::viewRecord(int viewRow) const
{
    // While inserting, the new row's slot has no record (0), and later rows shift down one. With
    // `m_viewRow` 3, row 5 shows the view's row 4.
    if (m_viewInserting) {
        if (viewRow == m_viewRow)
            return 0;
        if (viewRow > m_viewRow)
            --viewRow;
    }
    return viewRow >= 0 && viewRow < m_view->rowCount() ? m_view->recordAt(viewRow) : 0;
}

std::int32_t DBGrid::recordAtRow(int row) const
{
    if (!viewOn() || row < 0)
        return 0;
    // The current row answers with the dataset's live record number; a new unposted record gives
    // 0.
    return m_viewTop + row == m_viewRow && !m_viewInserting ? dataSet()->RecNo() : viewRecord(m_viewTop + row);
}

void DBGrid::viewChanged()
{
    // A new view (filter or sort) drops the inserted slot and the cached rows, because their
    // positions belong to the old view.
    m_viewInserting = false;
    m_rowRecords.clear();
    m_rowTexts.clear();
    updateSortArrow();
    if (!active())
        return;
    if (viewOn()) {
        RunGuarded(m_prompts, window(), [this] {
            TDataSet* ds = dataSet();
            // Posting comes first, so the record number looked up is one the new view can know.
            ds->CheckBrowseMode();
            // The dataset's current record stays current if the new view shows it; otherwise the
            // first row becomes current.
            const int row = m_view->rowOf(ds->RecNo());
            m_viewTop = 0;
            if (m_view->rowCount() == 0) {
                m_viewRow = 0;
                return;
            }
            viewMoveTo(row >= 0 ? row : 0);
        });
    }
    refreshScrollBar();
    placeEditor();
    viewport()->update();
}

void DBGrid::updateSortArrow()
{
    // File order shows no arrow; column -1 clears any arrow left from an earlier sort.
    const bool sorted = m_view != nullptr && m_view->sortOrder() != SortOrder::FileOrder && active();
    m_header->setSortIndicatorShown(sorted);
    if (sorted)
        m_header->setSortIndicator(m_view->sortColumn(), m_view->sortOrder() == SortOrder::Ascending
                                                              ? Qt::AscendingOrder
                                                              : Qt::DescendingOrder);
    else
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
}

int DBGrid::moveBy(int distance)
{
    TDataSet* ds = dataSet();
    // Outside the view, the dataset's own MoveBy decides, and its return value is used in the same
    // way.
    if (!viewOn())
        return ds->MoveBy(distance);
    ds->CheckBrowseMode();
    viewResolveInsert();
    if (m_view->rowCount() == 0)
        return 0;
    const int from = std::clamp(m_viewRow, 0, m_view->rowCount() - 1);
    // The return value is the distance actually moved: from row 2 with 5 rows, moving by -10
    // reaches row 0 and returns -2. Tab uses a 0 result to see that there was no previous row.
    const int target = std::clamp(from + distance, 0, m_view->rowCount() - 1);
    viewMoveTo(target);
    return target - from;
}

void DBGrid::moveFirst()
{
    if (!viewOn()) {
        dataSet()->First();
        return;
    }
    // Moving by the whole row count always reaches the first or last row, because `moveBy` clamps.
    moveBy(-viewRows());
}

void DBGrid::moveLast()
{
    if (!viewOn()) {
        dataSet()->Last();
        return;
    }
    moveBy(viewRows());
}

void DBGrid::viewScrollToCurrent()
{
    // With 10 visible rows, the top at 20 and the current row at 35, the top becomes 26 so that
    // the current row is the last whole row.
    const int rows = std::max(1, m_visibleRows);
    if (m_viewRow < m_viewTop)
        m_viewTop = m_viewRow;
    else if (m_viewRow >= m_viewTop + rows)
        m_viewTop = m_viewRow - rows + 1;
    // The top never passes the last row, and is 0 when the view is empty.
    m_viewTop = std::clamp(m_viewTop, 0, std::max(0, viewRows() - 1));
}

void DBGrid::viewMoveTo(int viewRow)
{
    TDataSet* ds = dataSet();
    if (m_view->rowCount() == 0)
        return;
    viewRow = std::clamp(viewRow, 0, m_view->rowCount() - 1);
    {
        // While the dataset moves, its notifications queue no view sync, because the grid's own
        // row is being set here.
        const QScopedValueRollback<bool> busy(m_viewBusy, true);
        ds->MoveToRecordNumber(m_view->recordAt(viewRow));
    }
    m_viewRow = viewRow;
    viewScrollToCurrent();
    // The cached texts of the other rows are read again, because the top row may have changed.
    viewReadRows();
}

void DBGrid::viewResolveInsert()
{
    // Nothing happens while the new record is still being inserted; this runs only after it was
    // posted or cancelled.
    if (!m_viewInserting || dataSet()->State() == TDataSetState::dsInsert)
        return;
    m_viewInserting = false;
    // A table puts a new record at its end: the posted one has the last record number.
    const int count = dataSet()->RecordCount();
    if (count > m_countAtInsert)
        m_view->recordInserted(m_viewRow, count);
    // The current row is brought back inside the view's rows, because the slot after the last row
    // is gone.
    m_viewRow = std::clamp(m_viewRow, 0, std::max(0, m_view->rowCount() - 1));
}

void DBGrid::viewSync()
{
    m_viewSyncQueued = false;
    if (!viewOn() || m_destroying)
        return;
    TDataSet* ds = dataSet();
    // During an edit or insert the rows are not read again: a move would post the record.
    if (ds->State() != TDataSetState::dsBrowse)
        return;  // the rows stay as read while a record is edited
    RunGuarded(m_prompts, window(), [&] {
        viewResolveInsert();
        if (m_view->rowCount() == 0)
            return;
        // The grid's row wins over a move made elsewhere (Convert ends on the last record).
        m_viewRow = std::clamp(m_viewRow, 0, m_view->rowCount() - 1);
        // The dataset is moved back only when it stands on another record, or when no rows have
        // been cached yet.
        if (ds->RecNo() != m_view->recordAt(m_viewRow) || m_rowRecords.empty())
            viewMoveTo(m_viewRow);
    });
    refreshScrollBar();
    placeEditor();
    viewport()->update();
}

void DBGrid::viewReadRows()
{
    m_rowRecords.clear();
    m_rowTexts.clear();
    TDataSet* ds = dataSet();
    // Nothing is cached while a record is edited; those rows then paint empty until the next read.
    if (!viewOn() || ds->State() != TDataSetState::dsBrowse || m_view->rowCount() == 0)
        return;
    const std::int32_t current = m_view->recordAt(std::clamp(m_viewRow, 0, m_view->rowCount() - 1));
    const int columns = ds->FieldCount();
    const QScopedValueRollback<bool> busy(m_viewBusy, true);
    // Disabling controls keeps the grid's own link from notifying and repainting for every record
    // read.
    ds->DisableControls();
    try {
        for (int row = 0; row <= m_visibleRows && m_viewTop + row < m_view->rowCount(); ++row) {
            const std::int32_t record = m_view->recordAt(m_viewTop + row);
            // The current record is skipped because painting reads it live from the dataset.
            if (record == current)
                continue;
            ds->MoveToRecordNumber(record);
            QStringList texts;
            for (int column = 0; column < columns; ++column)
                texts << displayText(column);
            m_rowRecords.push_back(record);
            m_rowTexts.push_back(std::move(texts));
        }
        // The dataset returns to the current record, so the grid, its editor and the other
        // controls see no change. On an exception, the controls are enabled again before the error
        // goes on.
        ds->MoveToRecordNumber(current);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

QString DBGrid::viewText(std::int32_t recNo, int column) const
{
    // The search is linear over the cached rows, at most the visible rows plus one. A record not
    // cached, or a column past its texts, gives an empty string.
    for (std::size_t i = 0; i < m_rowRecords.size(); ++i)
        if (m_rowRecords[i] == recNo)
            return column < m_rowTexts[i].size() ? m_rowTexts[i][column] : QString();
    return {};
}
