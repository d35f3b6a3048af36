// SPDX-License-Identifier: MIT
// Undo, Redo and Replace in the window: the keys, the context menu, the Replace window,
// the word on the tool bar, and the log as it was after everything is undone.
#include "AppTestSupport.h"
#include "DBGrid.h"
#include "DbfPlatform.h"
#include "EditCommands.h"
#include "FakePrompts.h"
#include "FindBar.h"
#include "ReplaceBar.h"
#include "SpeedButton.h"
#include "Unit1.h"

#include <QCheckBox>
#include "AppTexts.h"

#include <QComboBox>
#include <QToolButton>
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
    void replaceAllUnderAFilterChangesOnlyTheRecordsShown();
    void contextMenuNamesTheChange();

private:
    QString word() const { return m_form->Edits->Word->text(); }
    QString cell(int column) { return m_form->DBGrid1->cellText(m_form->DBGrid1->currentRow(), column); }
    ReplaceBar* openReplace(const QString& find, const QString& replacement, int column, bool whole);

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

ReplaceBar* UndoTest::openReplace(const QString& find, const QString& replacement, int column, bool whole)
{
    QTest::keyClick(m_form->DBGrid1, Qt::Key_H, Qt::ControlModifier);
    ReplaceBar* bar = m_form->Edits->Replace;
    if (!bar->isVisible() || !m_form->FindBar1->isVisible())
        return nullptr;
    m_form->FindBar1->textEdit()->setText(find);
    m_form->FindBar1->setColumn(column);
    bar->ReplaceEdit->setText(replacement);
    bar->WholeValueBox->setChecked(whole);
    return bar;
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

    ReplaceBar* bar = openReplace(QStringLiteral("fm"), QStringLiteral("FM-N"), kMode, true);
    QVERIFY(bar);
    QTest::mouseClick(bar->ReplaceAllButton, Qt::LeftButton);
    QCOMPARE(m_prompts->errors, QStringList{});
    QCOMPARE(word(), QStringLiteral("Replace all changed 5 records."));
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
// and nothing is written.
void UndoTest::replaceAllRefusesValuesItsFieldCannotHold()
{
    const QByteArray before = FileBytes(m_table);
    ReplaceBar* bar = openReplace(QStringLiteral("ssb"), QStringLiteral("SSB-WIDE"), kMode, true);
    QVERIFY(bar);
    QTest::mouseClick(bar->ReplaceAllButton, Qt::LeftButton);
    QCOMPARE(word(), QStringLiteral("Replace all changed nothing: 2 values would not fit their fields."));
    QCOMPARE(m_prompts->plainMessages.size(), 1);
    const QStringList lines = m_prompts->plainMessages.constFirst().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[2].startsWith(QStringLiteral("Record 2, mode: \"SSB-WIDE\": ")));
    QVERIFY(lines[3].startsWith(QStringLiteral("Record 7, mode: ")));
    QCOMPARE(FileBytes(m_table), before);
    QVERIFY(!m_form->Dbf1.History().CanUndo());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("QUILLON.BAK"))));  // no change, no backup
}

// Replace finds the next match when the current cell holds none, replaces it on the next
// press and finds on; each replacement is one step of its own.
void UndoTest::replaceGoesFromMatchToMatch()
{
    ReplaceBar* bar = openReplace(QStringLiteral("ssb"), QStringLiteral("USB"), kMode, true);
    QVERIFY(bar);
    QTest::mouseClick(bar->ReplaceButton, Qt::LeftButton);
    QCOMPARE(m_form->Dbf1.RecNo(), 2);
    QCOMPARE(m_form->DBGrid1->currentColumn(), kMode);
    QTest::mouseClick(bar->ReplaceButton, Qt::LeftButton);
    QCOMPARE(word(), QStringLiteral("Replaced in record 2."));
    QCOMPARE(m_form->Dbf1.RecNo(), 7);
    QTest::mouseClick(bar->ReplaceButton, Qt::LeftButton);
    QCOMPARE(word(), QStringLiteral("Replaced in record 7."));
    QCOMPARE(m_form->FindBar1->status(), apptexts::kNotFound);
    QCOMPARE(m_form->Dbf1.History().UndoCount(), 2u);
    QCOMPARE(m_prompts->errors, QStringList{});
}

// Under a filter, Replace all changes the records the filter shows and no other.
void UndoTest::replaceAllUnderAFilterChangesOnlyTheRecordsShown()
{
    ReplaceBar* bar = openReplace(QStringLiteral("fm"), QString(), kMode, false);
    QVERIFY(bar);
    QTest::mouseClick(m_form->FindBar1->filterButton(), Qt::LeftButton);
    QVERIFY(m_form->view().isFiltered());
    QCOMPARE(m_form->view().rowCount(), 5);
    // Among the FM records only EA8/PA0ZD has a slash; YU1TBF/P (PSK31) is not shown.
    m_form->FindBar1->textEdit()->setText(QStringLiteral("/"));
    m_form->FindBar1->setColumn(kCall);
    bar->ReplaceEdit->setText(QStringLiteral("-"));
    QTest::mouseClick(bar->ReplaceAllButton, Qt::LeftButton);
    QCOMPARE(m_prompts->errors, QStringList{});
    QCOMPARE(word(), QStringLiteral("Replace all changed 1 record."));
    m_form->Dbf1.MoveToRecordNumber(6);
    QCOMPARE(m_form->Dbf1.FieldByName("call").AsString(), std::string("EA8-PA0ZD"));
    m_form->Dbf1.MoveToRecordNumber(8);
    QCOMPARE(m_form->Dbf1.FieldByName("call").AsString(), std::string("YU1TBF/P"));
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
