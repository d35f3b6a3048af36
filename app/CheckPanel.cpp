// SPDX-License-Identifier: MIT
// CheckPanel: the problems the import check found, listed beside the grid.
#include "CheckPanel.h"

#include "AnsiText.h"
#include "AppTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

// --- the store ------------------------------------------------------------------------

void CheckProblemStore::clear()
{
    // Give the memory back: the last check may have listed a million problems.
    std::deque<Entry>().swap(m_entries);
    // The blocks go with the entries, and m_blockUsed counts the last block as full, so the next
    // value that needs room opens a fresh block.
    m_blocks.clear();
    m_blockUsed = kBlockSize;
    std::vector<std::uint32_t>().swap(m_order);
    // Each field's remembered value pointed into the blocks just freed, so none of them may be
    // reused by the next check.
    for (Last& last : m_last)
        last = {};
    m_errors = m_warnings = 0;
}

void CheckProblemStore::Problem(const adif::CheckProblem& problem, std::string_view value)
{
    // The longest value the export forms is NAME's three fields joined, far below this.
    value = value.substr(0, std::numeric_limits<std::uint16_t>::max());
    // Each part of NAME gets a slot of its own (the field's slot plus its part); every other field
    // uses its own number. m_last has 16 slots.
    const std::size_t slot = problem.field == adif::CheckedField::Name
                                 ? static_cast<std::size_t>(problem.field) + problem.part
                                 : static_cast<std::size_t>(problem.field);
    Last& last = m_last[slot];
    // Only the offset and length of this made-up Entry matter to value(). When the field's last
    // stored value is the same text, its bytes are shared and nothing new is written.
    if (!last.set || this->value({0, last.offset, last.length, 0, {}, {}, 0, 0}) != value) {
        // A value never runs across two blocks. When it does not fit in the rest of the last
        // block, a new block is started and that tail stays unused. For example, with 3 bytes
        // left, a 5-byte value goes to a new block.
        if (m_blockUsed + value.size() > kBlockSize) {
            // The block's bytes are left uninitialised; only the bytes copied in below are ever
            // read back.
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
            m_blockUsed = 0;
        }
        // The offset packs the block's index above the low 20 bits and the position within the
        // block below them; value() splits it again with >> and &. For example, block 2 at
        // position 100 gives (2 << 20) + 100 = 2097252.
        last.offset = static_cast<std::uint32_t>((m_blocks.size() - 1) << kBlockBits) + m_blockUsed;
        last.length = static_cast<std::uint16_t>(value.size());
        last.set = true;
        std::copy(value.begin(), value.end(), m_blocks.back().get() + m_blockUsed);
        m_blockUsed += static_cast<std::uint32_t>(value.size());
    }
    // The braces fill Entry's members in their declared order, so this list must follow that
    // order.
    m_entries.push_back({problem.record, last.offset, last.length, problem.submode, problem.field, problem.kind,
                         problem.part, problem.byte});
    // Every kind that is not an error counts as a warning.
    if (adif::severityOf(problem.kind) == adif::Severity::Error)
        ++m_errors;
    else
        ++m_warnings;
}

adif::CheckProblem CheckProblemStore::problemOf(const Entry& entry)
{
    adif::CheckProblem problem;
    problem.record = entry.record;
    problem.field = entry.field;
    problem.kind = entry.kind;
    problem.part = entry.part;
    problem.byte = entry.byte;
    problem.submode = entry.submode;
    return problem;
}

void CheckProblemStore::setOrder(bool errorsFirst, bool hideWarnings)
{
    m_errorsFirst = errorsFirst;
    m_hideWarnings = hideWarnings;
    std::vector<std::uint32_t>().swap(m_order);
    // With neither option set, row() reads the entries directly and no index list is kept.
    m_ordered = errorsFirst || hideWarnings;
    if (!m_ordered)
        return;
    // Errors by record, then (unless hidden) warnings by record; or both by record.
    m_order.reserve(hideWarnings ? static_cast<std::size_t>(m_errors) : m_entries.size());
    const auto isError = [this](std::size_t i) {
        return adif::severityOf(m_entries[i].kind) == adif::Severity::Error;
    };
    if (errorsFirst) {
        // Two passes over the entries: first the errors, then the warnings. Each pass keeps the
        // order in which the entries were stored.
        for (const bool wantErrors : {true, false}) {
            // With warnings hidden, the second pass is skipped.
            if (!wantErrors && hideWarnings)
                break;
            for (std::size_t i = 0; i < m_entries.size(); ++i)
                if (isError(i) == wantErrors)
                    m_order.push_back(static_cast<std::uint32_t>(i));
        }
    } else {
        // Being here means hideWarnings alone is set, so only the errors are kept, in stored
        // order.
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (isError(i))
                m_order.push_back(static_cast<std::uint32_t>(i));
    }
}

std::vector<std::int32_t> CheckProblemStore::records() const
{
    std::vector<std::int32_t> records;
    // Only the rows shown count, so warnings' records are left out while warnings are hidden.
    for (std::size_t i = 0; i < rows(); ++i)
        records.push_back(row(i).record);
    std::sort(records.begin(), records.end());
    // Sorting puts repeats side by side for unique to drop. For example, rows of records 7, 3, 7
    // give 3, 7.
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

// --- the model ------------------------------------------------------------------------

int CheckProblemModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no item has children.
    return parent.isValid() ? 0 : static_cast<int>(m_store.rows());
}

int CheckProblemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CheckProblemModel::data(const QModelIndex& index, int role) const
{
    // A stale index from before a reset may point past the rows now shown.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Every text is made when a row is drawn: only the visible rows cost anything.
    const CheckProblemStore::Entry& entry = m_store.row(static_cast<std::size_t>(index.row()));
    const bool error = adif::severityOf(entry.kind) == adif::Severity::Error;
    if (role == Qt::DecorationRole && index.column() == RecordColumn)
        return QApplication::style()->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning);
    if (role == Qt::TextAlignmentRole && index.column() == RecordColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Display and tooltip share the same texts, so a tooltip shows in full a value the column cuts
    // off.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case RecordColumn:
        return entry.record;
    case FieldColumn:
        return QString::fromLatin1(adif::tagOf(entry.field));
    case ValueColumn:
        // Decoded in the ANSI page in use at drawing time, so a change of code page shows on the
        // next redraw without a new check.
        return FromAnsi(m_store.value(entry));
    case ProblemColumn: {
        const QString value = FromAnsi(m_store.value(entry));
        const QString text = QString::fromStdString(
            adif::describeProblem(CheckProblemStore::problemOf(entry), value.toUtf8().toStdString()));
        return (error ? tr("Error: ") : tr("Warning: ")) + text;
    }
    default:
        return {};
    }
}

QVariant CheckProblemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case RecordColumn:
        return tr("Record");
    case FieldColumn:
        return tr("Field");
    case ValueColumn:
        return tr("Value");
    case ProblemColumn:
        return tr("Problem");
    default:
        return {};
    }
}

// --- the panel ------------------------------------------------------------------------

CheckPanel::CheckPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CheckPanel"));
    // The model is a child of the panel and goes with it.
    m_model = new CheckProblemModel(this);

    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("checkCounts"));
    m_counts->setWordWrap(true);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("checkClose"));
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(tr("Close the problem list"));
    connect(close, &QToolButton::clicked, this, &CheckPanel::closeRequested);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("checkProblems"));
    m_view->setModel(m_model);
    // A million rows of one fixed height: the view never measures them one by one, and a
    // table view keeps no item of its own per row.
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is one line of the view's font plus 4 pixels.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(CheckProblemModel::RecordColumn, 72);
    m_view->setColumnWidth(CheckProblemModel::FieldColumn, 72);
    m_view->setColumnWidth(CheckProblemModel::ValueColumn, 80);
    // activated is the view's signal for a double click or Enter, depending on the platform.
    connect(m_view, &QAbstractItemView::activated, this, &CheckPanel::activate);

    m_order = new QComboBox(this);
    m_order->setObjectName(QStringLiteral("checkOrder"));
    m_order->addItem(tr("By record"));
    m_order->addItem(tr("Errors first"));
    // Both the order box and the check box rebuild the rows through reorder.
    connect(m_order, &QComboBox::currentIndexChanged, this, &CheckPanel::reorder);
    m_hideWarnings = new QCheckBox(apptexts::kHideWarnings, this);
    m_hideWarnings->setObjectName(QStringLiteral("checkHideWarnings"));
    connect(m_hideWarnings, &QCheckBox::toggled, this, &CheckPanel::reorder);
    m_showOnly = new QPushButton(apptexts::kShowOnlyProblems, this);
    m_showOnly->setObjectName(QStringLiteral("checkShowOnly"));
    m_showOnly->setToolTip(tr("Show in the grid only the records listed here; \"Show all records\" shows the rest again"));
    connect(m_showOnly, &QPushButton::clicked, this, &CheckPanel::showOnlyProblemsRequested);

    m_checkAgain = new QPushButton(tr("Check &again"), this);
    m_checkAgain->setObjectName(QStringLiteral("checkAgain"));
    m_checkAgain->setToolTip(tr("Check the log again, with the changes made in the grid"));
    connect(m_checkAgain, &QPushButton::clicked, this, &CheckPanel::checkAgainRequested);

    auto* top = new QHBoxLayout;
    top->addWidget(m_counts, 1);
    top->addWidget(close, 0, Qt::AlignTop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_order);
    bottom->addWidget(m_hideWarnings);
    bottom->addStretch(1);
    bottom->addWidget(m_checkAgain);
    auto* filter = new QHBoxLayout;
    filter->addWidget(m_showOnly);
    filter->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    layout->addLayout(filter);
}

void CheckPanel::beginResult()
{
    // Taken before the reset, which clears the view's current index. A row of -1 means none was
    // current.
    m_rowBefore = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    m_scrollBefore = m_view->verticalScrollBar()->value();
    m_model->beginChange();
    // Cleared inside the reset bracket, so the view never draws entries whose bytes are already
    // freed.
    m_model->store().clear();
}

void CheckPanel::endResult(const adif::CheckSummary& summary)
{
    // The order is built only now, because setOrder indexes the entries the check has just stored.
    m_model->store().setOrder(m_order->currentIndex() == 1, m_hideWarnings->isChecked());
    m_model->endChange();
    const QLocale locale;
    QString text = summary.errors == 0 ? tr("No errors") : tr("%1 error(s) in %2 record(s)")
                                                               .arg(locale.toString(summary.errors))
                                                               .arg(locale.toString(summary.recordsWithErrors));
    text += tr(", %1 warning(s); %2 record(s) checked").arg(locale.toString(summary.warnings)).arg(locale.toString(summary.records));
    if (summary.stopped)
        text += tr(" (stopped before the end of the log)");
    m_counts->setText(text);
    // Filtering to the problems is offered only while at least one row is listed.
    m_showOnly->setEnabled(m_model->rowCount() > 0);
    // Check again keeps the list where it was: the same row current, scrolled as it was.
    if (m_model->rowCount() > 0) {
        // A row of -1 becomes 0, and a row past the new end becomes the last. For example, row 50
        // with 20 rows now gives 19.
        const int row = std::clamp(m_rowBefore, 0, m_model->rowCount() - 1);
        m_view->setCurrentIndex(m_model->index(row, 0));
        // Set after setCurrentIndex, which may scroll to show the row, so the earlier scroll
        // position wins.
        m_view->verticalScrollBar()->setValue(m_scrollBefore);
    }
}

void CheckPanel::reorder()
{
    m_model->beginChange();
    m_model->store().setOrder(m_order->currentIndex() == 1, m_hideWarnings->isChecked());
    m_model->endChange();
    // Hiding warnings can leave no rows, so the button's state is checked again.
    m_showOnly->setEnabled(m_model->rowCount() > 0);
}

void CheckPanel::activate(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const CheckProblemStore::Entry& entry = m_model->store().row(static_cast<std::size_t>(index.row()));
    // The table field behind the checked field and part, so the window can find the cell the value
    // came from.
    emit problemActivated(entry.record, QString::fromLatin1(adif::sourceFieldOf(entry.field, entry.part)));
}
