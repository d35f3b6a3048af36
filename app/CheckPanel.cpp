// SPDX-License-Identifier: MIT
// CheckPanel: the problems the import check found, listed beside the grid.
#include "CheckPanel.h"

#include "AnsiText.h"

#include <QApplication>
#include <QComboBox>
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
    m_blocks.clear();
    m_blockUsed = kBlockSize;
    std::vector<std::uint32_t>().swap(m_order);
    for (Last& last : m_last)
        last = {};
    m_errors = m_warnings = m_notes = 0;
}

void CheckProblemStore::Problem(const adif::CheckProblem& problem, std::string_view value)
{
    // The longest value the export forms is NAME's three fields joined, far below this.
    value = value.substr(0, std::numeric_limits<std::uint16_t>::max());
    // NAME's three fields each have a slot of their own; the fields after it follow them.
    const auto field = static_cast<std::size_t>(problem.field);
    const auto name = static_cast<std::size_t>(adif::CheckedField::Name);
    const std::size_t slot = field < name ? field : field == name ? field + problem.part : field + 2;
    Last& last = m_last[slot];
    if (!last.set || this->value({0, last.offset, last.length, 0, {}, {}, 0, 0, 0}) != value) {
        if (m_blockUsed + value.size() > kBlockSize) {
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
            m_blockUsed = 0;
        }
        last.offset = static_cast<std::uint32_t>((m_blocks.size() - 1) << kBlockBits) + m_blockUsed;
        last.length = static_cast<std::uint16_t>(value.size());
        last.set = true;
        std::copy(value.begin(), value.end(), m_blocks.back().get() + m_blockUsed);
        m_blockUsed += static_cast<std::uint32_t>(value.size());
    }
    m_entries.push_back({problem.record, last.offset, last.length, problem.submode, problem.field, problem.kind,
                         problem.part, problem.byte, problem.other});
    switch (adif::severityOf(problem.kind)) {
    case adif::Severity::Error:
        ++m_errors;
        break;
    case adif::Severity::Warning:
        ++m_warnings;
        break;
    case adif::Severity::Note:
        ++m_notes;
        break;
    }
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
    problem.other = entry.other;
    return problem;
}

void CheckProblemStore::setErrorsFirst(bool errorsFirst)
{
    m_errorsFirst = errorsFirst;
    std::vector<std::uint32_t>().swap(m_order);
    if (!errorsFirst)
        return;
    // Errors by record, then warnings by record.
    m_order.reserve(m_entries.size());
    for (const bool wantErrors : {true, false})
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if ((adif::severityOf(m_entries[i].kind) == adif::Severity::Error) == wantErrors)
                m_order.push_back(static_cast<std::uint32_t>(i));
}

// --- the model ------------------------------------------------------------------------

int CheckProblemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_store.size());
}

int CheckProblemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CheckProblemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Every text is made when a row is drawn: only the visible rows cost anything.
    const CheckProblemStore::Entry& entry = m_store.row(static_cast<std::size_t>(index.row()));
    const adif::Severity severity = adif::severityOf(entry.kind);
    if (role == Qt::DecorationRole && index.column() == RecordColumn)
        return QApplication::style()->standardIcon(severity == adif::Severity::Error     ? QStyle::SP_MessageBoxCritical
                                                   : severity == adif::Severity::Warning ? QStyle::SP_MessageBoxWarning
                                                                                         : QStyle::SP_MessageBoxInformation);
    if (role == Qt::TextAlignmentRole && index.column() == RecordColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case RecordColumn:
        return entry.record;
    case FieldColumn:
        return QString::fromLatin1(adif::tagOf(entry.field));
    case ValueColumn:
        return FromAnsi(m_store.value(entry));
    case ProblemColumn: {
        const QString value = FromAnsi(m_store.value(entry));
        std::string_view ascii;
        if (entry.kind == adif::ProblemKind::NotAscii) {
            if (!m_ascii)
                m_ascii = std::make_unique<adif::AsciiTransliterator>();
            ascii = m_ascii->toAscii(m_store.value(entry), AnsiCodePage());
        }
        const QString text = QString::fromStdString(
            adif::describeProblem(CheckProblemStore::problemOf(entry), value.toUtf8().toStdString(), ascii));
        return (severity == adif::Severity::Error     ? tr("Error: ")
                : severity == adif::Severity::Warning ? tr("Warning: ")
                                                      : tr("Note: ")) +
               text;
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
    connect(m_view, &QAbstractItemView::activated, this, &CheckPanel::activate);

    m_order = new QComboBox(this);
    m_order->setObjectName(QStringLiteral("checkOrder"));
    m_order->addItem(tr("By record"));
    m_order->addItem(tr("Errors first"));
    connect(m_order, &QComboBox::currentIndexChanged, this, [this](int index) { setErrorsFirst(index == 1); });

    m_checkAgain = new QPushButton(tr("Check &again"), this);
    m_checkAgain->setObjectName(QStringLiteral("checkAgain"));
    m_checkAgain->setToolTip(tr("Check the log again, with the changes made in the grid"));
    connect(m_checkAgain, &QPushButton::clicked, this, &CheckPanel::checkAgainRequested);

    auto* top = new QHBoxLayout;
    top->addWidget(m_counts, 1);
    top->addWidget(close, 0, Qt::AlignTop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_order);
    bottom->addStretch(1);
    bottom->addWidget(m_checkAgain);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
}

void CheckPanel::beginResult()
{
    m_model->beginChange();
    m_model->store().clear();
}

void CheckPanel::endResult(const adif::CheckSummary& summary)
{
    m_model->store().setErrorsFirst(m_order->currentIndex() == 1);
    m_model->endChange();
    const QLocale locale;
    QString text = summary.errors == 0 ? tr("No errors") : tr("%1 error(s) in %2 record(s)")
                                                               .arg(locale.toString(summary.errors))
                                                               .arg(locale.toString(summary.recordsWithErrors));
    text += tr(", %1 warning(s)").arg(locale.toString(summary.warnings));
    if (summary.notes > 0)
        text += tr(", %1 note(s)").arg(locale.toString(summary.notes));
    text += tr("; %1 record(s) checked").arg(locale.toString(summary.records));
    if (summary.stopped)
        text += tr(" (stopped before the end of the log)");
    m_counts->setText(text);
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0, 0));
}

void CheckPanel::setErrorsFirst(bool errorsFirst)
{
    m_model->beginChange();
    m_model->store().setErrorsFirst(errorsFirst);
    m_model->endChange();
}

void CheckPanel::activate(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const CheckProblemStore::Entry& entry = m_model->store().row(static_cast<std::size_t>(index.row()));
    emit problemActivated(entry.record, QString::fromLatin1(adif::sourceFieldOf(entry.field, entry.part)));
}
