// SPDX-License-Identifier: MIT
// "Check log..." in the window: the problem list beside the grid, its order and counts,
// the jump to the cell a problem comes from, and checking again after an edit.
#include "CheckPanel.h"
#include "DBGrid.h"
#include "FakePrompts.h"
#include "LogTable.h"
#include "Unit1.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// Starts from the worked example and overwrites only the named fields, so each record differs from
// record 1 just where changes says; a name the example lacks is added to values. deleted sets the
// record's deletion mark, which the check leaves out.
testlog::Record contact(std::map<std::string, std::string> changes, bool deleted = false)
{
    testlog::Record r = testlog::workedExample();
    for (auto& [name, value] : changes)
        r.values[name] = value;
    r.deleted = deleted;
    return r;
}

}  // namespace

// Every test gets a new temporary folder, prompts, help and window from init(), and cleanup()
// drops them all, so nothing a test opens, answers or edits reaches the next one.
class CheckTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandIsInTheGridMenuWhileALogIsOpen();
    void listsTheProblemsBesideTheGrid();
    void ordersErrorsFirst();
    void doubleClickOpensTheCellTheValueComesFrom_data();
    void doubleClickOpensTheCellTheValueComesFrom();
    void checkAgainSeesTheEdit();
    void problemOfARecordDeletedSinceSaysSo();
    void stopEndsTheCheckAndSaysSo();
    void missingFieldIsShownAndListsNothing();

private:
    /// Writes the known log and opens it in the window: record 1 clean, 2 a bad call and a
    /// submode, 3 deleted, 4 a bad time and a frequency in no band, 5 a character outside
    /// ASCII in qmgr.
    void openKnownLog();
    // Returns the texts of the columns left of ProblemColumn for one list row, which the
    // expectations show as record number, ADIF field and value; the problem's message is read on
    // its own where a test needs it.
    QStringList row(int row) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompts> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    std::unique_ptr<TForm1> m_form;
};

void CheckTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The prompts and help must exist before the window, which is built on references to them.
    m_prompts = std::make_unique<FakePrompts>();
    m_help = std::make_unique<FakeHelp>();
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
}

void CheckTest::cleanup()
{
    // The window goes first because it refers to the prompts and help, and the folder last so the
    // table's files are removed only after the window has let them go.
    m_form.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
}

void CheckTest::openKnownLog()
{
    const QString table = m_dir->filePath(QStringLiteral("LOG.DBF"));
    testlog::writeTable(table.toStdString(), testlog::logFields(),
                        {testlog::workedExample(), contact({{"call", "N0 CALL"}, {"mode", "PSK31"}}),
                         contact({{"call", ""}}, true), contact({{"Time", "24:00"}, {"freq", "29.800"}}),
                         contact({{"qmgr", "DL1\x8E"}})});
    // Opened as from the command line, which asks no prompt; the QVERIFY stops the test here if
    // the table does not open, before any check runs.
    m_form->openFromCommandLine(table);
    QVERIFY(m_form->Dbf1.Active());
    m_form->show();
}

QStringList CheckTest::row(int row) const
{
    const QAbstractItemModel* model = m_form->CheckPanel1->model();
    QStringList texts;
    for (int column = 0; column < CheckProblemModel::ProblemColumn; ++column)
        texts << model->index(row, column).data().toString();
    return texts;
}

// The action is disabled until a log is open, is then the last entry of the grid's context menu,
// and is disabled again once Close (SpeedButton5Click) shuts the log.
void CheckTest::commandIsInTheGridMenuWhileALogIsOpen()
{
    QAction* check = m_form->CheckLogAction;
    QCOMPARE(check->text(), QStringLiteral("Check &log..."));
    QVERIFY(!check->isEnabled());
    openKnownLog();
    QVERIFY(check->isEnabled());
    const std::unique_ptr<QMenu> menu = m_form->DBGrid1->createContextMenu();
    QVERIFY(menu->actions().contains(check));
    QCOMPARE(menu->actions().constLast(), check);
    m_form->SpeedButton5Click();
    QVERIFY(!check->isEnabled());
}

void CheckTest::listsTheProblemsBesideTheGrid()
{
    openKnownLog();
    // Standing on record 2, column 3 before the check lets the end of the test show that the check
    // puts the grid back there.
    m_form->Dbf1.Next();  // the user stands on record 2
    m_form->DBGrid1->setCurrentColumn(3);
    m_form->CheckLogAction->trigger();

    CheckPanel* panel = m_form->CheckPanel1;
    QVERIFY(panel->isVisible());
    QVERIFY(panel->geometry().left() >= m_form->DBGrid1->geometry().right());
    // Six rows: two each for records 2, 4 and 5. Record 1 is clean, and deleted record 3 is not
    // listed. The value column holds the value as exported, so Time "24:00" shows as "2400", and
    // freq is shown under BAND.
    QCOMPARE(panel->model()->rowCount(), 6);
    QCOMPARE(row(0), (QStringList{"2", "CALL", "N0 CALL"}));
    QCOMPARE(row(1), (QStringList{"2", "MODE", "PSK31"}));
    QCOMPARE(row(2), (QStringList{"4", "TIME_ON", "2400"}));
    QCOMPARE(row(3), (QStringList{"4", "BAND", "29.800"}));
    QCOMPARE(row(4), (QStringList{"5", "NAME", QStringLiteral("DL1\u00C4")}));  // OEM 0x8E is Ä
    // Record 5 is record 1's contact again (only its QSL manager differs).
    QCOMPARE(row(5), (QStringList{"5", "CALL", "N0CALL"}));
    QCOMPARE(panel->model()->index(5, CheckProblemModel::ProblemColumn).data().toString(),
             QStringLiteral("Warning: CALL \"N0CALL\" is the same contact as record 1 (call, band, mode, QSO_DATE and "
                            "TIME_ON)"));
    QCOMPARE(panel->model()->index(1, CheckProblemModel::ProblemColumn).data().toString(),
             QStringLiteral("Warning: MODE \"PSK31\" is an ADIF submode: importers expect MODE PSK, SUBMODE PSK31"));
    // Errors are CALL of record 2 and TIME_ON and BAND of record 4 (the error rows
    // ordersErrorsFirst puts first), so 3 errors in 2 records. MODE, NAME and the duplicate CALL
    // are the 3 warnings. Deleted record 3 is not counted, so 4 of the 5 records are checked.
    QCOMPARE(panel->countsLabel()->text(), QStringLiteral("3 error(s) in 2 record(s), 3 warning(s); 4 record(s) checked"));
    // The grid is back where the user was.
    QCOMPARE(m_form->Dbf1.RecNo(), 2);
    QCOMPARE(m_form->DBGrid1->currentColumn(), 3);
}

void CheckTest::ordersErrorsFirst()
{
    openKnownLog();
    m_form->checkLog();
    CheckPanel* panel = m_form->CheckPanel1;
    // Index 1 of the order box puts errors before warnings. Within each kind the rows stay in
    // record order: 2:CALL before 4:TIME_ON, and 2:MODE before 5:NAME.
    panel->orderBox()->setCurrentIndex(1);
    QStringList fields;
    for (int r = 0; r < panel->model()->rowCount(); ++r)
        fields << row(r).at(0) + ":" + row(r).at(1);
    QCOMPARE(fields, (QStringList{"2:CALL", "4:TIME_ON", "4:BAND", "2:MODE", "5:NAME", "5:CALL"}));
    // The order holds for the next check.
    m_form->checkLog();
    QCOMPARE(row(0).at(1), QStringLiteral("CALL"));
    QCOMPARE(row(1).at(1), QStringLiteral("TIME_ON"));
}

void CheckTest::doubleClickOpensTheCellTheValueComesFrom_data()
{
    // Each row names a list row, the record it points to, the table column the value was read
    // from, and the text the cell editor must then hold. The list's field name differs from the
    // column's (TIME_ON from Time, BAND from freq, NAME from qmgr).
    QTest::addColumn<int>("listRow");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("cellText");
    QTest::newRow("CALL to call") << 0 << 2 << "call" << "N0 CALL";
    QTest::newRow("TIME_ON to Time") << 2 << 4 << "Time" << "24:00";
    QTest::newRow("BAND to freq") << 3 << 4 << "freq" << "29.800";
    QTest::newRow("NAME to qmgr") << 4 << 5 << "qmgr" << QStringLiteral("DL1\u00C4");
}

void CheckTest::doubleClickOpensTheCellTheValueComesFrom()
{
    QFETCH(int, listRow);
    QFETCH(int, record);
    QFETCH(QString, column);
    QFETCH(QString, cellText);
    openKnownLog();
    m_form->checkLog();
    QTableView* view = m_form->CheckPanel1->view();
    // The double click lands on the value column of the chosen row, scrolled into view first so
    // that visualRect gives a point inside the viewport.
    const QModelIndex index = view->model()->index(listRow, CheckProblemModel::ValueColumn);
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);

    QCOMPARE(m_form->Dbf1.RecNo(), record);
    // FieldNo counts the table's fields from 1 and the grid's columns count from 0, hence the
    // minus one; e.g. a field numbered 4 is grid column 3.
    const int expectedColumn = m_form->Dbf1.FieldByName(column.toStdString()).FieldNo() - 1;
    QCOMPARE(m_form->DBGrid1->currentColumn(), expectedColumn);
    QVERIFY(m_form->DBGrid1->isEditorOpen());
    // The editor shows the cell's own text, such as "24:00", not the exported "2400" the list
    // shows.
    QCOMPARE(m_form->DBGrid1->cellEditor()->text(), cellText);
    QVERIFY(m_prompts->errors.isEmpty());
}

void CheckTest::checkAgainSeesTheEdit()
{
    openKnownLog();
    m_form->checkLog();
    CheckPanel* panel = m_form->CheckPanel1;
    // Opens record 2's call cell in the editor, as a double click on that row does, without going
    // through the mouse.
    m_form->showProblem(2, QStringLiteral("call"));
    QLineEdit* editor = m_form->DBGrid1->cellEditor();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("N0CALL"));
    // The edit is still pending in the grid when the user checks again: it is posted first.
    QTest::mouseClick(panel->checkAgainButton(), Qt::LeftButton);
    QVERIFY(m_prompts->errors.isEmpty());
    // Once record 2's call is fixed, its CALL row is gone, five rows remain, and MODE of record 2
    // is first. The stored field confirms the pending edit was written.
    QCOMPARE(panel->model()->rowCount(), 5);
    QCOMPARE(row(0), (QStringList{"2", "MODE", "PSK31"}));
    QCOMPARE(QString::fromStdString(m_form->Dbf1.FieldByName("call").AsString()), QStringLiteral("N0CALL"));
}

// The list stays as the check left it; a record deleted since is not opened in its
// neighbour's place.
void CheckTest::problemOfARecordDeletedSinceSaysSo()
{
    openKnownLog();
    m_form->checkLog();
    m_form->showProblem(2, QStringLiteral("call"));
    QCOMPARE(m_form->Dbf1.RecNo(), 2);
    // Escape leaves the editor without posting, so the deletion acts on the record as the check
    // saw it.
    QTest::keyClick(m_form->DBGrid1->cellEditor(), Qt::Key_Escape);
    m_form->Dbf1.Delete();
    // The list still names record 2; showing it now must neither land on record 2 nor open an
    // editor, and it reports the deletion as a plain message, not an error.
    m_form->showProblem(2, QStringLiteral("call"));
    QVERIFY(m_form->Dbf1.RecNo() != 2);
    QVERIFY(!m_form->DBGrid1->isEditorOpen());
    QCOMPARE(m_prompts->plainMessages,
             QStringList{"Record 2 has been deleted since the check: it is no longer in the log's view, and the "
                         "ADIF file leaves it out."});
    QVERIFY(m_prompts->errors.isEmpty());
}

void CheckTest::stopEndsTheCheckAndSaysSo()
{
    const QString table = m_dir->filePath(QStringLiteral("BIG.DBF"));
    // 20000 copies of the same contact, so the check runs long enough for Stop to act in the
    // middle of it.
    testlog::writeTable(table.toStdString(), testlog::logFields(),
                        std::vector<testlog::Record>(20000, contact({{"mode", "USB"}})));
    m_form->openFromCommandLine(table);
    QVERIFY(m_form->Dbf1.Active());
    m_form->show();
    // Stop is pressed as soon as the check lets events in.
    QTimer::singleShot(0, m_form.get(), [this] {
        if (auto* dialog = m_form->findChild<QProgressDialog*>(QStringLiteral("checkProgress")))
            dialog->cancel();
    });
    m_form->checkLog();
    CheckPanel* panel = m_form->CheckPanel1;
    QVERIFY(panel->isVisible());
    // The rows found before Stop are kept, and there are fewer than there are records.
    QVERIFY(panel->model()->rowCount() > 0);
    QVERIFY(panel->model()->rowCount() < 20000);
    QVERIFY2(panel->countsLabel()->text().endsWith(QStringLiteral(" (stopped before the end of the log)")),
             qPrintable(panel->countsLabel()->text()));
    QVERIFY(m_prompts->errors.isEmpty());
}

void CheckTest::missingFieldIsShownAndListsNothing()
{
    auto fields = testlog::logFields();
    // The table is written without the iota field, which the check reads. Opening still works, but
    // the check raises the field error, lists nothing and keeps the panel hidden.
    std::erase_if(fields, [](const testlog::Field& f) { return f.name == "iota"; });
    const QString table = m_dir->filePath(QStringLiteral("NOIOTA.DBF"));
    testlog::writeTable(table.toStdString(), fields, {testlog::workedExample()});
    m_form->openFromCommandLine(table);
    QVERIFY(m_form->Dbf1.Active());
    m_form->checkLog();
    QCOMPARE(m_prompts->errors, QStringList{QStringLiteral("Dbf1: Field 'iota' not found.")});
    QVERIFY(m_form->CheckPanel1->isHidden());
    QCOMPARE(m_form->CheckPanel1->model()->rowCount(), 0);
}

QTEST_MAIN(CheckTest)
#include "tst_check.moc"
