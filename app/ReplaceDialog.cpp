// SPDX-License-Identifier: MIT
// The Replace part's widgets.
#include "ReplaceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Qt::Tool makes a tool window above its parent, and setModal(false) leaves the grid usable while
// it is open.
ReplaceDialog::ReplaceDialog(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("ReplaceDialog"));
    setWindowTitle(tr("Replace"));
    setModal(false);

    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
    ColumnBox = new QComboBox(this);
    ColumnBox->setObjectName(QStringLiteral("ColumnBox"));
    WholeValueBox = new QCheckBox(tr("&Whole value"), this);
    WholeValueBox->setObjectName(QStringLiteral("WholeValueBox"));
    WholeValueBox->setToolTip(tr("Match the whole value of a cell, not a part of it"));

    auto* form = new QFormLayout;
    form->addRow(tr("&Find:"), FindEdit);
    form->addRow(tr("Replace &with:"), ReplaceEdit);
    form->addRow(tr("In &column:"), ColumnBox);
    // An empty label puts the check box in the field column, in line with the edits above it.
    form->addRow(QString(), WholeValueBox);

    ReplaceButton = new QPushButton(tr("&Replace"), this);
    ReplaceButton->setObjectName(QStringLiteral("ReplaceButton"));
    ReplaceButton->setToolTip(tr("Replace the match in the current cell, then go to the next match"));
    ReplaceAllButton = new QPushButton(tr("Replace &all"), this);
    ReplaceAllButton->setObjectName(QStringLiteral("ReplaceAllButton"));
    ReplaceAllButton->setToolTip(tr("Replace every match in the log as one change, which Ctrl+Z takes back"));
    auto* buttons = new QDialogButtonBox(this);
    // ActionRole buttons only emit clicked and do not close the dialog, so Replace can be pressed
    // again and again; Close has the reject role.
    buttons->addButton(ReplaceButton, QDialogButtonBox::ActionRole);
    buttons->addButton(ReplaceAllButton, QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);

    OutcomeLabel = new QLabel(this);
    OutcomeLabel->setObjectName(QStringLiteral("OutcomeLabel"));
    OutcomeLabel->setWordWrap(true);
    RefusalList = new QListWidget(this);
    RefusalList->setObjectName(QStringLiteral("RefusalList"));
    // Hidden until setRefusals gets at least one line.
    RefusalList->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->addWidget(OutcomeLabel);
    layout->addWidget(RefusalList);

    connect(ReplaceButton, &QPushButton::clicked, this, &ReplaceDialog::replaceRequested);
    connect(ReplaceAllButton, &QPushButton::clicked, this, &ReplaceDialog::replaceAllRequested);
    // Close hides the dialog rather than ending it, so its fields and outcome are still there when
    // it is shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    connect(FindEdit, &QLineEdit::textChanged, this, &ReplaceDialog::updateButtons);
    connect(WholeValueBox, &QCheckBox::toggled, this, &ReplaceDialog::updateButtons);
    // With no columns the box holds only "All columns" with data -1; during this first call
    // field() sees an empty box and returns -1, which findData then matches at index 0.
    setColumns({});
}

void ReplaceDialog::setColumns(const QList<QPair<QString, int>>& columns)
{
    // The choice is read before clear() drops it. If the chosen field index is missing from the
    // new list, findData returns -1 and the box falls back to All columns.
    const int chosen = field();
    ColumnBox->clear();
    ColumnBox->addItem(tr("All columns"), -1);
    for (const auto& [name, index] : columns)
        ColumnBox->addItem(name, index);
    const int at = ColumnBox->findData(chosen);
    ColumnBox->setCurrentIndex(at >= 0 ? at : 0);
    updateButtons();
}

QString ReplaceDialog::findText() const
{
    return FindEdit->text();
}

QString ReplaceDialog::replacementText() const
{
    return ReplaceEdit->text();
}

int ReplaceDialog::field() const
{
    // An empty box has no current data; it then yields -1, the same as All columns. This matters
    // only inside setColumns, before the first item is added.
    return ColumnBox->count() > 0 ? ColumnBox->currentData().toInt() : -1;
}

bool ReplaceDialog::wholeValue() const
{
    return WholeValueBox->isChecked();
}

void ReplaceDialog::setOutcome(const QString& text)
{
    OutcomeLabel->setText(text);
}

void ReplaceDialog::setRefusals(const QStringList& lines)
{
    RefusalList->clear();
    RefusalList->addItems(lines);
    // An empty list hides the widget, so a Replace all with no refusals leaves no empty box below
    // the outcome.
    RefusalList->setVisible(!lines.isEmpty());
}

void ReplaceDialog::updateButtons()
{
    // Part of a value needs something to find; a whole value may be empty (fills blanks).
    const bool canFind = wholeValue() || !FindEdit->text().isEmpty();
    ReplaceButton->setEnabled(canFind);
    ReplaceAllButton->setEnabled(canFind);
}
