// SPDX-License-Identifier: MIT
// Undo, Redo and Replace in the window: the keys, the context menu, the Replace window,
// the word on the tool bar, and the log as it was after everything is undone.
#include "AppTestSupport.h"
#include "DBGrid.h"
#include "DbfPlatform.h"
#include "EditCommands.h"
#include "FakePrompts.h"
#include "ReplaceDialog.h"
#include "SpeedButton.h"
#include "Unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

constexpr int kCall = 2;
constexpr int kMode = 4;

}  // namespace

class UndoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void keysUndoAndRedoEveryKindOfChange();
    void replaceAllRefusesValuesItsFieldCannotHold();
    void replaceGoesFromMatchToMatch();
    void contextMenuNamesTheChange();

private:
    QString word() const { return m_form->Edits->Word->text(); }
    QString cell(int column) { return m_form->DBGrid1->cellText(m_form->DBGrid1->currentRow(), column); }
    ReplaceDialog* openReplace(const QString& find, const QString& replacement, int column, bool whole);

    std::function<TLocalDate()> m_previousDate;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompts> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    std::unique_ptr<TForm1> m_form;
    QString m_table;
};

void UndoTest::initTestCase()
{
    // The sample's own header date: a closed table is the sample again, byte for byte.
    m_previousDate = SetLocalDateSource([] { return TLocalDate{2000, 11, 19}; });
}

void UndoTest::cleanupTestCase() { SetLocalDateSource(m_previousDate); }

void UndoTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_table = CopySample(*m_dir);
    QVERIFY(!m_table.isEmpty());
    m_prompts = std::make_unique<FakePrompts>();
    m_help = std::make_unique<FakeHelp>();
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
    OpenLogForTyping(*m_form, *m_prompts, m_table);
}

void UndoTest::cleanup()
{
    m_form.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
}

ReplaceDialog* UndoTest::openReplace(const QString& find, const QString& replacement, int column, bool whole)
{
    QTest::keyClick(m_form->DBGrid1, Qt::Key_H, Qt::ControlModifier);
    ReplaceDialog* dialog = m_form->Edits->replaceDialog();
    if (!dialog->isVisible())
        return nullptr;
    dialog->FindEdit->setText(find);
    dialog->ReplaceEdit->setText(replacement);
    dialog->ColumnBox->setCurrentIndex(dialog->ColumnBox->findData(column));
    dialog->WholeValueBox->setChecked(whole);
    return dialog;
}

// A typed cell, a deleted record and a Replace all each come back with Ctrl+Z and go again
// with Ctrl+Y and Ctrl+Shift+Z; the tool bar says what was done.  Undoing everything leaves
// the table as it was (its header date being today's), and the first change kept a backup.
void UndoTest::keysUndoAndRedoEveryKindOfChange()
{
    const QByteArray original = FileBytes(m_table);
    DBGrid* grid = m_form->DBGrid1;
    grid->setCurrentColumn(kCall);
    const QString firstCall = cell(kCall);
    TypeText(grid, QStringLiteral("DL1ABC"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Down);  // leaves the row: the change is posted
    QCOMPARE(m_prompts->errors, QStringList{});
    QCOMPARE(FileBytes(m_dir->filePath(QStringLiteral("QUILLON.BAK"))), original);
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("QUILLON.TBK"))));

    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(word(), QStringLiteral("Undone: change to record 1."));
    QCOMPARE(m_form->Dbf1.RecNo(), 1);
    QCOMPARE(cell(kCall), firstCall);
    QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(word(), QStringLiteral("Redone: change to record 1."));
    QCOMPARE(cell(kCall), QStringLiteral("DL1ABC"));

    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);  // the question is answered yes
    QCOMPARE(m_form->Dbf1.RecordCount(), 16);
    QCOMPARE(cell(kCall), QStringLiteral("ON7Z"));
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(word(), QStringLiteral("Undone: deletion of record 1."));
    QCOMPARE(cell(kCall), QStringLiteral("DL1ABC"));

    ReplaceDialog* dialog = openReplace(QStringLiteral("fm"), QStringLiteral("FM-N"), kMode, true);
    QVERIFY(dialog);
    QTest::mouseClick(dialog->ReplaceAllButton, Qt::LeftButton);
    QCOMPARE(m_prompts->errors, QStringList{});
    QCOMPARE(word(), QStringLiteral("Replace all changed 5 records."));
    QCOMPARE(dialog->OutcomeLabel->text(), word());
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(word(), QStringLiteral("Undone: Replace all (5 records)."));
    QTest::keyClick(grid, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(word(), QStringLiteral("Redone: Replace all (5 records)."));

    for (int i = 0; i < 4; ++i)
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(word(), QStringLiteral("Nothing to undo."));
    QCOMPARE(m_prompts->errors, QStringList{});
    QTest::mouseClick(m_form->SpeedButton5, Qt::LeftButton);
    QCOMPARE(FileBytes(m_table), original);
}

// A value too wide for the column refuses the whole Replace all: the records are listed
// in the Replace window and nothing is written.
void UndoTest::replaceAllRefusesValuesItsFieldCannotHold()
{
    const QByteArray before = FileBytes(m_table);
    ReplaceDialog* dialog = openReplace(QStringLiteral("ssb"), QStringLiteral("SSB-WIDE"), kMode, true);
    QVERIFY(dialog);
    QTest::mouseClick(dialog->ReplaceAllButton, Qt::LeftButton);
    QCOMPARE(word(), QStringLiteral("Replace all changed nothing: 2 values would not fit their fields."));
    QCOMPARE(dialog->RefusalList->count(), 2);
    QVERIFY(dialog->RefusalList->item(0)->text().startsWith(QStringLiteral("Record 2, mode: \"SSB-WIDE\": ")));
    QVERIFY(dialog->RefusalList->item(1)->text().startsWith(QStringLiteral("Record 7, mode: ")));
    QCOMPARE(FileBytes(m_table), before);
    QVERIFY(!m_form->Dbf1.History().CanUndo());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("QUILLON.BAK"))));  // no change, no backup
}

// Replace goes to the next match when the current cell holds none, replaces it on the
// next press and goes on; each replacement is one step of its own.
void UndoTest::replaceGoesFromMatchToMatch()
{
    ReplaceDialog* dialog = openReplace(QStringLiteral("ssb"), QStringLiteral("USB"), kMode, true);
    QVERIFY(dialog);
    QTest::mouseClick(dialog->ReplaceButton, Qt::LeftButton);
    QCOMPARE(dialog->OutcomeLabel->text(), QStringLiteral("Next match: record 2, mode."));
    QCOMPARE(m_form->Dbf1.RecNo(), 2);
    QCOMPARE(m_form->DBGrid1->currentColumn(), kMode);
    QTest::mouseClick(dialog->ReplaceButton, Qt::LeftButton);
    QCOMPARE(dialog->OutcomeLabel->text(), QStringLiteral("Replaced in record 2. Next match: record 7, mode."));
    QTest::mouseClick(dialog->ReplaceButton, Qt::LeftButton);
    QCOMPARE(dialog->OutcomeLabel->text(), QStringLiteral("Replaced in record 7. No match."));
    QCOMPARE(m_form->Dbf1.History().UndoCount(), 2u);
    QCOMPARE(m_prompts->errors, QStringList{});
}

// The grid's menu offers Undo and Redo naming the step they would take, and Replace.
void UndoTest::contextMenuNamesTheChange()
{
    std::unique_ptr<QMenu> menu = m_form->DBGrid1->createContextMenu();
    auto* undo = menu->findChild<QAction*>(QStringLiteral("undoEntry"));
    QVERIFY(undo);
    QVERIFY(!undo->isEnabled());
    m_form->Dbf1.Edit();
    m_form->Dbf1.FieldByName("state").SetAsString("NY");
    m_form->Dbf1.Post();
    menu = m_form->DBGrid1->createContextMenu();
    undo = menu->findChild<QAction*>(QStringLiteral("undoEntry"));
    QCOMPARE(undo->text(), QStringLiteral("&Undo change to record 1\tCtrl+Z"));
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(word(), QStringLiteral("Undone: change to record 1."));
    menu = m_form->DBGrid1->createContextMenu();
    auto* redo = menu->findChild<QAction*>(QStringLiteral("redoEntry"));
    QCOMPARE(redo->text(), QStringLiteral("&Redo change to record 1\tCtrl+Y"));
    QVERIFY(menu->findChild<QAction*>(QStringLiteral("replaceEntry")));
}

QTEST_MAIN(UndoTest)
#include "tst_undo.moc"
