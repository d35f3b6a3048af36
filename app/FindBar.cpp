// SPDX-License-Identifier: MIT
// The find bar: text, column, Previous, Next, Filter and the word on the last search.
#include "FindBar.h"

#include "AppTexts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

// The widgets are added to m_row in a fixed order; EditCommands relies on it when it inserts
// Replace after the status label.
FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FindBar1"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 2, 4, 2);
    m_row->setSpacing(4);

    auto* label = new QLabel(tr("&Find:"), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("findText"));
    m_text->setClearButtonEnabled(true);
    // The filter takes Enter and Esc before the line edit handles them; see eventFilter.
    m_text->installEventFilter(this);
    label->setBuddy(m_text);
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("findColumn"));
    m_column->setToolTip(tr("The column to look in"));
    // Item data -1 stands for all columns, and column() returns this data as the field index.
    m_column->addItem(apptexts::kAllColumns, -1);

    auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    m_previous = button("findPrevious", tr("Previous"), tr("Find the previous match (Shift+F3)"));
    m_next = button("findNext", tr("Next"), tr("Find the next match (Enter, F3)"));
    m_filter = button("findFilter", apptexts::kFilterButton, tr("Show only the records that have this text"));
    m_close = button("findClose", QStringLiteral("\u00D7"), tr("Close the find bar (Esc)"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));

    m_row->addWidget(label);
    m_row->addWidget(m_text, 1);
    m_row->addWidget(m_column);
    m_row->addWidget(m_previous);
    m_row->addWidget(m_next);
    m_row->addWidget(m_filter);
    m_row->addWidget(m_status);
    // The stretch pushes the close button to the right end of the row.
    m_row->addStretch();
    m_row->addWidget(m_close);

    connect(m_previous, &QToolButton::clicked, this, [this] { emit findRequested(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { emit findRequested(false); });
    connect(m_filter, &QToolButton::clicked, this, &FindBar::filterRequested);
    connect(m_close, &QToolButton::clicked, this, &FindBar::close);
    // Editing the text clears the status left by the last search and enables the three buttons
    // only while there is text.
    connect(m_text, &QLineEdit::textChanged, this, [this] {
        setStatus({});
        updateButtons();
    });
    connect(m_column, &QComboBox::currentIndexChanged, this, [this] { setStatus({}); });
    // The text starts empty, so Previous, Next and Filter start disabled.
    updateButtons();
}

void FindBar::setColumns(const QStringList& names, const QList<int>& fieldIndexes)
{
    // The chosen field index is remembered across the rebuild. If it is no longer offered,
    // findData returns -1 and setColumn falls back to All columns; for example, chosen 4 with no
    // column 4 picks index 0.
    const int chosen = column();
    m_column->clear();
    m_column->addItem(apptexts::kAllColumns, -1);
    for (qsizetype i = 0; i < names.size() && i < fieldIndexes.size(); ++i)
        m_column->addItem(names[i], fieldIndexes[i]);
    setColumn(chosen);
}

QString FindBar::text() const { return m_text->text(); }

// currentIndex is negative only while the box is empty, which gives -1 just as All columns does.
int FindBar::column() const { return m_column->currentIndex() < 0 ? -1 : m_column->currentData().toInt(); }

void FindBar::setColumn(int fieldIndex)
{
    const int at = m_column->findData(fieldIndex);
    m_column->setCurrentIndex(at < 0 ? 0 : at);
}

void FindBar::setStatus(const QString& status) { m_status->setText(status); }

QString FindBar::status() const { return m_status->text(); }

void FindBar::activate()
{
    show();
    m_text->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets typing replace it at once.
    m_text->selectAll();
}

void FindBar::updateButtons()
{
    const bool hasText = !m_text->text().isEmpty();
    m_previous->setEnabled(hasText);
    m_next->setEnabled(hasText);
    m_filter->setEnabled(hasText);
}

void FindBar::close()
{
    // The bar is hidden before closed is emitted, so receivers already see it hidden.
    hide();
    emit closed();
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    // Esc reaches here when the focused child does not take the key itself.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift picks a backward search. Enter with empty text is still taken, but asks for
            // nothing.
            if (!m_text->text().isEmpty())
                emit findRequested(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    // Every other event, and every event of other watched objects, goes on to QWidget.
    return QWidget::eventFilter(watched, event);
}
