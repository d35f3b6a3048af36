// SPDX-License-Identifier: MIT
// The Replace part's widgets.
#include "ReplaceBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

ReplaceBar::ReplaceBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReplaceBar"));
    auto* label = new QLabel(tr("Replace &with:"), this);
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
    // The & in the label's text marks Alt+W as its shortcut, and the buddy link sends that
    // shortcut's focus to the edit, since a label cannot take focus itself.
    label->setBuddy(ReplaceEdit);
    WholeValueBox = new QCheckBox(tr("W&hole value"), this);
    WholeValueBox->setObjectName(QStringLiteral("WholeValueBox"));
    WholeValueBox->setToolTip(tr("Match the whole value of a cell, not a part of it"));
    ReplaceButton = new QToolButton(this);
    ReplaceButton->setObjectName(QStringLiteral("ReplaceButton"));
    ReplaceButton->setText(tr("&Replace"));
    ReplaceButton->setToolTip(tr("Replace the match in the current cell, then go to the next match"));
    ReplaceAllButton = new QToolButton(this);
    ReplaceAllButton->setObjectName(QStringLiteral("ReplaceAllButton"));
    ReplaceAllButton->setText(tr("Replace &all"));
    ReplaceAllButton->setToolTip(
        tr("Replace every match in the records shown as one change, which Ctrl+Z takes back"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(label);
    // Stretch factor 1 gives the edit all the row's spare width; the check box and buttons keep
    // their size hint.
    row->addWidget(ReplaceEdit, 1);
    row->addWidget(WholeValueBox);
    row->addWidget(ReplaceButton);
    row->addWidget(ReplaceAllButton);

    connect(ReplaceButton, &QToolButton::clicked, this, &ReplaceBar::replaceRequested);
    connect(ReplaceAllButton, &QToolButton::clicked, this, &ReplaceBar::replaceAllRequested);
    // Return in the edit acts like a click on Replace, so a user can replace match after match
    // from the keyboard.
    connect(ReplaceEdit, &QLineEdit::returnPressed, this, &ReplaceBar::replaceRequested);
    // Toggling Whole value changes whether an empty find text is allowed, so the buttons are
    // checked again.
    connect(WholeValueBox, &QCheckBox::toggled, this, &ReplaceBar::updateButtons);
    // At construction m_haveFindText is false and the box unchecked, so both buttons start
    // disabled until setFindText gets text or the box is checked.
    updateButtons();
}

QString ReplaceBar::replacementText() const
{
    return ReplaceEdit->text();
}

bool ReplaceBar::wholeValue() const
{
    return WholeValueBox->isChecked();
}

void ReplaceBar::setFindText(const QString& text)
{
    // Only whether the find bar's text is empty is kept here.
    m_haveFindText = !text.isEmpty();
    updateButtons();
}

void ReplaceBar::updateButtons()
{
    // For example, an empty find text with the box unchecked disables both buttons; checking the
    // box enables them, so an empty whole value can be replaced.
    const bool canFind = wholeValue() || m_haveFindText;
    ReplaceButton->setEnabled(canFind);
    ReplaceAllButton->setEnabled(canFind);
}
