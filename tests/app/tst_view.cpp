// SPDX-License-Identifier: MIT
// Find, sort and filter in the window: the find bar, the column titles, the filters and
// their mark, editing in a sorted or filtered view, and the smaller keys (F1, the decimal point).
#include "AppTestSupport.h"
#include "CheckPanel.h"
#include "DBGrid.h"
#include "FakePrompts.h"
#include "FindBar.h"
#include "FormatSettings.h"
#include "LogTable.h"
#include "Unit1.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QToolButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Builds one record from testlog::workedExample, overriding only the fields named in values and
// leaving the rest as the example has them. deleted sets the record's deletion mark.
testlog::Record contact(std::map<std::string, std::string> values, bool deleted = false)
{
    testlog::Record r = testlog::workedExample();
    for (auto& [name, value] : values)
        r.values[name] = value;
    r.deleted = deleted;
    return r;
}

// The columns of the known log.
constexpr int kDate = 0;
constexpr int kTime = 1;
constexpr int kCall = 2;
constexpr int kFreq = 3;

}  // namespace

// Each test starts from a fresh temporary folder, fresh fakes and a new form with no log open;
// most open the known log themselves through openKnownLog.
class ViewTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findBarOpensUnderTheGridAndEscLeavesTheMatch();
    void find_data();
    void find();
    void f1OpensTheHelp();
    void sort_data();
    void sort();
    void findGoesInTheViewsOrder();
    void editInsertAndDeleteInASortedView();
    void checksJumpInASortedAndAFilteredView();
    void filter_data();
    void filter();
    void aRecordEditedOutOfTheFilterStaysUntilRefresh();
    void decimalPoint_data();
    void decimalPoint();
    void openDialogStartsInTheLastLogsFolder();
    void checkListHidesWarningsAndCheckAgainKeepsItsPlace();

private:
    /// The known log (freq a number column): 1 DL1ABC, 2 N0CALL (name "dl1 fan", mode
    /// PSK31), 3 deleted DL1ZZZ, 4 EA3DL1, 5 W1AW (a date that gives no QSO_DATE).
    void openKnownLog();
    void findWith(const QString& text, const QString& column, bool backward);
    /// The call of every row the grid shows, top to bottom.
    QStringList calls() const;
    void clickTitle(int column);
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // The form is given the prompt and help fakes at construction, so cleanup resets it before
    // them, and the folder last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompts> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    std::unique_ptr<TForm1> m_form;
};

void ViewTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompts = std::make_unique<FakePrompts>();
    m_help = std::make_unique<FakeHelp>();
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
}

void ViewTest::cleanup()
{
    // The decimal separator is shared formatting state that decimalPoint changes. It goes back to
    // a point here, so a later test is not run under a comma.
    FormatSettings().DecimalSeparator = '.';
    m_form.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
}

void ViewTest::openKnownLog()
{
    const QString table = m_dir->filePath(QStringLiteral("LOG.DBF"));
    // The freq field becomes numeric, N with width 10 and 3 decimals, so sorting and typing treat
    // it as a number. The five records get record numbers 1 to 5 in this order; the third carries
    // the deletion mark and appears in no view.
    const auto fields = testlog::withField(testlog::logFields(), "freq", {"freq", 'N', 10, 3});
    testlog::writeTable(table.toStdString(), fields,
                        {contact({{"Date", "19-Nov-2000"}, {"Time", "14:35"}, {"call", "DL1ABC"}, {"freq", "14.025"},
                                  {"name", "Ann"}}),
                         contact({{"Date", "03-Jan-1999"}, {"Time", "09:00"}, {"call", "N0CALL"}, {"freq", "7.074"},
                                  {"name", "dl1 fan"}, {"mode", "PSK31"}}),
                         contact({{"Date", "01-Jan-1990"}, {"call", "DL1ZZZ"}, {"freq", "1.8"}}, true),
                         contact({{"Date", "19-Nov-2000"}, {"Time", "08:10"}, {"call", "EA3DL1"}, {"freq", "144.3"},
                                  {"name", "Cy"}}),
                         contact({{"Date", "bad"}, {"Time", "12:00"}, {"call", "W1AW"}, {"freq", "3.5"}, {"name", "Bob"}})});
    m_form->openFromCommandLine(table);
    QVERIFY(m_form->Dbf1.Active());
    // The window must be shown and active before key clicks, since press sends keys to whichever
    // widget has focus.
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void ViewTest::findWith(const QString& text, const QString& column, bool backward)
{
    FindBar* bar = m_form->FindBar1;
    bar->textEdit()->setText(text);
    // An empty column name picks the first entry, all columns. An unknown name makes findText give
    // -1.
    const int at = column.isEmpty() ? 0 : bar->columnBox()->findText(column);
    QVERIFY(at >= 0);
    bar->columnBox()->setCurrentIndex(at);
    // findNext searches from the table's current record, forward or, with backward, towards the
    // top.
    m_form->findNext(backward);
}

void ViewTest::findBarOpensUnderTheGridAndEscLeavesTheMatch()
{
    openKnownLog();
    // Taken before the bar opens: the bar must take room below without moving or shrinking the
    // grid.
    const QRect grid = m_form->DBGrid1->geometry();
    QTest::keyClick(m_form->DBGrid1, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = m_form->FindBar1;
    // QTRY_VERIFY polls, allowing the bar to appear after the key event returns.
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->textEdit()->hasFocus());
    QCOMPARE(m_form->DBGrid1->geometry(), grid);
    QVERIFY(!bar->geometry().intersects(grid));
    QVERIFY(m_form->rect().contains(bar->geometry()));
    // The column choice: all columns, then every column by name.
    QCOMPARE(bar->columnBox()->itemText(0), QStringLiteral("All columns"));
    // With All columns at item 0, column kCall (2) is item 3.
    QCOMPARE(bar->columnBox()->itemText(3), QStringLiteral("call"));

    QTest::keyClicks(bar->textEdit(), QStringLiteral("ea3"));
    QTest::keyClick(bar->textEdit(), Qt::Key_Return);
    // Record 4 is EA3DL1, the first record after record 1 holding "ea3" in any case.
    QCOMPARE(m_form->Dbf1.RecNo(), 4);
    QCOMPARE(m_form->DBGrid1->currentColumn(), 2);  // the column of the match
    QTest::keyClick(bar->textEdit(), Qt::Key_Escape);
    // Escape closes the bar and gives focus back to the grid. It leaves the found record current
    // with no cell editor open.
    QVERIFY(!bar->isVisible());
    QVERIFY(m_form->DBGrid1->hasFocus());
    QCOMPARE(m_form->Dbf1.RecNo(), 4);
    QVERIFY(!m_form->DBGrid1->isEditorOpen());
}

void ViewTest::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("status");
    // Status texts for a search that ran past one end and went on from the other; an empty status
    // means found without wrapping.
    const QString wrappedDown = QStringLiteral("passed the end, went on from the top");
    const QString wrappedUp = QStringLiteral("passed the top, went on from the end");
    // The search starts after the current record and ignores case: from 1, record 2, N0CALL,
    // matches through its name "dl1 fan".
    QTest::newRow("next, in any column") << "dl1" << "" << 1 << false << 2 << "";
    // From 2, the deleted DL1ZZZ, record 3, is passed over and EA3DL1, record 4, found.
    QTest::newRow("next skips a deleted record") << "DL1" << "" << 2 << false << 4 << "";
    // From 4, W1AW holds no match, so the search wraps to record 1.
    QTest::newRow("next wraps") << "dl1" << "" << 4 << false << 1 << wrappedDown;
    QTest::newRow("previous") << "dl1" << "" << 4 << true << 2 << "";
    QTest::newRow("previous wraps") << "dl1" << "" << 1 << true << 4 << wrappedUp;
    // Limited to call, record 2's name no longer counts, and the search goes on to EA3DL1.
    QTest::newRow("one column") << "dl1" << "call" << 1 << false << 4 << "";
    // A failed search leaves the current record where it was.
    QTest::newRow("not found") << "zz9" << "" << 2 << false << 2 << "not found";
    QTest::newRow("not in that column") << "bob" << "call" << 2 << false << 2 << "not found";
    // Must end as not found without an error prompt, which find checks.
    QTest::newRow("a character no record can hold") << QStringLiteral("\u4E2D") << "" << 2 << false << 2 << "not found";
}

void ViewTest::find()
{
    QFETCH(QString, text);
    QFETCH(QString, column);
    QFETCH(int, from);
    QFETCH(bool, backward);
    QFETCH(int, expected);
    QFETCH(QString, status);
    openKnownLog();
    m_form->showFindBar();
    // from is a record number, set after the bar is open so the search starts from there.
    m_form->Dbf1.MoveToRecordNumber(from);
    findWith(text, column, backward);
    QCOMPARE(m_form->Dbf1.RecNo(), expected);
    QCOMPARE(m_form->FindBar1->status(), status);
    QVERIFY(m_prompts->errors.isEmpty());
    // F3 and Shift+F3 go on with the bar's text.
    if (status == QLatin1String("not found"))
        return;
    m_form->FindNextAction->trigger();
    m_form->FindPreviousAction->trigger();
    QCOMPARE(m_form->Dbf1.RecNo(), expected);
}

void ViewTest::f1OpensTheHelp()
{
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // F1 is aimed at the form with no log open, then at the grid once a log is open. The fake
    // counts each time the help is shown.
    QTest::keyClick(m_form.get(), Qt::Key_F1);
    QCOMPARE(m_help->shown, 1);
    openKnownLog();
    QTest::keyClick(m_form->DBGrid1, Qt::Key_F1);
    QCOMPARE(m_help->shown, 2);
}

QStringList ViewTest::calls() const
{
    QStringList shown;
    // Reads rows from the top and stops at the first whose call and date are both empty, the end
    // of what the grid shows.
    for (int row = 0; row <= m_form->DBGrid1->visibleRowCount(); ++row) {
        const QString call = m_form->DBGrid1->cellText(row, kCall);
        if (call.isEmpty() && m_form->DBGrid1->cellText(row, kDate).isEmpty())
            break;
        shown << call;
    }
    return shown;
}

void ViewTest::clickTitle(int column)
{
    QHeaderView* titles = m_form->DBGrid1->titleRow();
    // Four pixels right of the section's left edge, halfway down, lands inside the title clear of
    // its border with the column before. The click goes to the header's viewport, which receives
    // the mouse events.
    const QPoint at(titles->sectionViewportPosition(column) + 4, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void ViewTest::press(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys go to the focused widget, such as an open cell editor, so typing and moves act as a
    // user's would. With nothing focused, the grid gets them.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_form->DBGrid1;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void ViewTest::sort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("arrow");  // -1 none, else the Qt::SortOrder shown
    // File order without the deleted record; the third click on a title gives it back with no
    // arrow.
    const QStringList fileOrder{"DL1ABC", "N0CALL", "EA3DL1", "W1AW"};
    QTest::newRow("text, ascending") << kCall << 1 << QStringList{"DL1ABC", "EA3DL1", "N0CALL", "W1AW"}
                                     << int(Qt::AscendingOrder);
    QTest::newRow("text, descending") << kCall << 2 << QStringList{"W1AW", "N0CALL", "EA3DL1", "DL1ABC"}
                                      << int(Qt::DescendingOrder);
    QTest::newRow("third click: file order") << kCall << 3 << fileOrder << -1;
    // The QSO_DATE the export forms; ties by Time; "bad" gives no date and comes last.
    QTest::newRow("Date, ascending") << kDate << 1 << QStringList{"N0CALL", "EA3DL1", "DL1ABC", "W1AW"}
                                     << int(Qt::AscendingOrder);
    // Descending reverses the dates, moving N0CALL of 1999 below the two of 19-Nov-2000. The tie
    // stays in Time order, EA3DL1 at 08:10 before DL1ABC at 14:35, and W1AW, with no date, stays
    // last.
    QTest::newRow("Date, descending") << kDate << 2 << QStringList{"EA3DL1", "DL1ABC", "N0CALL", "W1AW"}
                                      << int(Qt::DescendingOrder);
    // Freq sorts as a number: 3.5, 7.074, 14.025, 144.3. As text, "144.3" would come before "3.5".
    QTest::newRow("number") << kFreq << 1 << QStringList{"W1AW", "N0CALL", "DL1ABC", "EA3DL1"}
                            << int(Qt::AscendingOrder);
    // Times in order: 08:10, 09:00, 12:00, 14:35.
    QTest::newRow("Time") << kTime << 1 << QStringList{"EA3DL1", "N0CALL", "W1AW", "DL1ABC"}
                          << int(Qt::AscendingOrder);
}

void ViewTest::sort()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, expected);
    QFETCH(int, arrow);
    openKnownLog();
    // Each click moves the column one step on: ascending, descending, then file order.
    for (int click = 0; click < clicks; ++click)
        clickTitle(column);
    QCOMPARE(calls(), expected);  // the deleted record is in no order
    QHeaderView* titles = m_form->DBGrid1->titleRow();
    QCOMPARE(titles->isSortIndicatorShown(), arrow >= 0);
    if (arrow >= 0) {
        QCOMPARE(titles->sortIndicatorSection(), column);
        QCOMPARE(int(titles->sortIndicatorOrder()), arrow);
    }
    // The grid stays on its record; the table keeps its file order.
    QCOMPARE(m_form->Dbf1.RecNo(), 1);
    QCOMPARE(m_form->DBGrid1->cellText(m_form->DBGrid1->currentRow(), kCall), QStringLiteral("DL1ABC"));
    m_form->Dbf1.First();
    QCOMPARE(m_form->Dbf1.RecNo(), 1);
    QVERIFY(m_prompts->errors.isEmpty());
}

void ViewTest::findGoesInTheViewsOrder()
{
    openKnownLog();
    clickTitle(kCall);  // DL1ABC EA3DL1 N0CALL W1AW
    m_form->showFindBar();
    findWith(QStringLiteral("dl1"), QString(), false);
    // In the sorted view DL1ABC is row 0, so the next match is EA3DL1 on row 1, record 4, and not
    // record 2 as file order would give.
    QCOMPARE(m_form->Dbf1.RecNo(), 4);  // EA3DL1, the next row
    QCOMPARE(m_form->DBGrid1->currentRow(), 1);
    m_form->FindNextAction->trigger();
    QCOMPARE(m_form->Dbf1.RecNo(), 2);  // N0CALL ("dl1 fan")
    m_form->FindNextAction->trigger();
    // From N0CALL, W1AW holds no match, so the search wraps to DL1ABC at the top.
    QCOMPARE(m_form->Dbf1.RecNo(), 1);
    QCOMPARE(m_form->FindBar1->status(), QStringLiteral("passed the end, went on from the top"));
}

void ViewTest::editInsertAndDeleteInASortedView()
{
    openKnownLog();
    m_form->DBGrid1->setFocus();
    clickTitle(kCall);  // DL1ABC EA3DL1 N0CALL W1AW
    m_form->DBGrid1->setCurrentColumn(kCall);
    // An edit that moves the record in the order: it stays on its row until F5.
    press(Qt::Key_Down);
    // Down landed on EA3DL1 in row 1; the typed call replaces it, and Up posts the edit.
    TypeText(m_form->DBGrid1, QStringLiteral("ZZ1Z"));
    press(Qt::Key_Up);
    QCOMPARE(m_form->Dbf1.State(), TDataSetState::dsBrowse);
    QCOMPARE(calls(), (QStringList{"DL1ABC", "ZZ1Z", "N0CALL", "W1AW"}));
    m_form->RefreshViewAction->trigger();
    // The refresh re-sorts: ZZ1Z goes last and the grid keeps row 0, DL1ABC, where Up left it.
    QCOMPARE(calls(), (QStringList{"DL1ABC", "N0CALL", "W1AW", "ZZ1Z"}));
    QCOMPARE(m_form->DBGrid1->currentRow(), 0);

    // A new record stands where Insert was pressed, and stays there once saved.
    press(Qt::Key_Down);
    // Insert opens the new record at row 1, pushing N0CALL down, and not at the end of the view.
    press(Qt::Key_Insert);
    QCOMPARE(m_form->Dbf1.State(), TDataSetState::dsInsert);
    QCOMPARE(m_form->DBGrid1->currentRow(), 1);
    TypeText(m_form->DBGrid1, QStringLiteral("AA1A"));
    press(Qt::Key_Down);
    QCOMPARE(m_form->Dbf1.State(), TDataSetState::dsBrowse);
    QCOMPARE(calls(), (QStringList{"DL1ABC", "AA1A", "N0CALL", "W1AW", "ZZ1Z"}));
    // Down posted the new record and moved to the row below it, N0CALL, record 2.
    QCOMPARE(m_form->Dbf1.RecNo(), 2);  // N0CALL, the row below
    // Five records written, the deleted one included, plus the one inserted.
    QCOMPARE(m_form->Dbf1.RecordCount(), 6);

    // Deleting leaves the view; the row below becomes current.
    press(Qt::Key_Up);
    // The inserted record was appended to the file as record 6, though it stands in row 1.
    QCOMPARE(m_form->Dbf1.RecNo(), 6);
    press(Qt::Key_Delete, Qt::ControlModifier);
    // The deleted record leaves the view, and the row below, N0CALL, becomes current.
    QCOMPARE(calls(), (QStringList{"DL1ABC", "N0CALL", "W1AW", "ZZ1Z"}));
    QCOMPARE(m_form->Dbf1.RecNo(), 2);
    // Down on the last row appends a new record below it.
    press(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_form->DBGrid1->currentRow(), 3);
    // From the last row, 3, ZZ1Z, Down starts a new record at row 4.
    press(Qt::Key_Down);
    QCOMPARE(m_form->Dbf1.State(), TDataSetState::dsInsert);
    QCOMPARE(m_form->DBGrid1->currentRow(), 4);
    press(Qt::Key_Escape);
    QCOMPARE(m_form->Dbf1.State(), TDataSetState::dsBrowse);
    // QTRY_COMPARE gives the grid time to return to row 3 after the cancelled insert.
    QTRY_COMPARE(m_form->DBGrid1->currentRow(), 3);
    QVERIFY(m_prompts->errors.isEmpty());
}

void ViewTest::checksJumpInASortedAndAFilteredView()
{
    openKnownLog();
    clickTitle(kCall);
    clickTitle(kCall);  // W1AW N0CALL EA3DL1 DL1ABC
    // showProblem moves to record 5, W1AW, which is row 0 in descending order. It puts the cursor
    // in the Date column and opens its editor.
    m_form->showProblem(5, QStringLiteral("Date"));
    QCOMPARE(m_form->Dbf1.RecNo(), 5);
    QCOMPARE(m_form->DBGrid1->currentRow(), 0);
    QCOMPARE(m_form->DBGrid1->currentColumn(), kDate);
    QVERIFY(m_form->DBGrid1->isEditorOpen());
    press(Qt::Key_Escape);
    // A record the filter leaves out: the filter ends, the sort stays.
    m_form->showOnlyValue(kCall, QStringLiteral("n0call"));
    QCOMPARE(calls(), QStringList{"N0CALL"});
    // Record 4 is outside the filter, so showing it ends the filter but keeps the descending sort,
    // where EA3DL1 is row 2.
    m_form->showProblem(4, QStringLiteral("call"));
    QVERIFY(!m_form->view().isFiltered());
    QCOMPARE(calls(), (QStringList{"W1AW", "N0CALL", "EA3DL1", "DL1ABC"}));
    QCOMPARE(m_form->Dbf1.RecNo(), 4);
    QCOMPARE(m_form->DBGrid1->currentRow(), 2);
}

void ViewTest::filter_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the cell's value, from the menu") << "menu" << QStringList{"N0CALL"};
    // "DL1" matches the calls DL1ABC and EA3DL1 and the name on N0CALL's record.
    QTest::newRow("the find bar's text") << "find" << QStringList{"DL1ABC", "N0CALL", "EA3DL1"};
    QTest::newRow("the check's problems") << "check" << QStringList{"N0CALL", "W1AW"};
    // With warnings hidden only W1AW remains, so N0CALL's problems are all warnings.
    QTest::newRow("the check's errors, warnings hidden") << "errors" << QStringList{"W1AW"};
}

void ViewTest::filter()
{
    QFETCH(QString, source);
    QFETCH(QStringList, expected);
    openKnownLog();
    if (source == QLatin1String("menu")) {
        // showRecord(2) puts the grid on record 2, so the menu's value is N0CALL's call.
        m_form->DBGrid1->showRecord(2);
        m_form->DBGrid1->setCurrentColumn(kCall);
        const std::unique_ptr<QMenu> menu = m_form->DBGrid1->createContextMenu();
        auto* only = menu->findChild<QAction*>(QStringLiteral("showOnlyThisValueAction"));
        QVERIFY(only && only->isEnabled());
        QCOMPARE(only->text(), QStringLiteral("Show only this value"));
        only->trigger();
    } else if (source == QLatin1String("find")) {
        m_form->showFindBar();
        m_form->FindBar1->textEdit()->setText(QStringLiteral("DL1"));
        m_form->FindBar1->filterButton()->click();
    } else {
        m_form->checkLog();
        // Warnings are hidden before the filter is made, so the filter keeps only records with
        // errors.
        if (source == QLatin1String("errors"))
            m_form->CheckPanel1->hideWarningsBox()->setChecked(true);
        QCOMPARE(m_form->CheckPanel1->showOnlyProblemsButton()->text(), QStringLiteral("Show only records with problems"));
        m_form->CheckPanel1->showOnlyProblemsButton()->click();
    }
    QCOMPARE(calls(), expected);
    QVERIFY(m_form->FilterMark->isVisible());
    // The total is 4 because the deleted record is not counted.
    QCOMPARE(m_form->FilterMark->text(), QStringLiteral("Filter on: %1 of 4 records shown").arg(expected.size()));
    QVERIFY(m_form->ShowAllAction->isEnabled());
    QCOMPARE(m_form->ShowAllAction->text(), QStringLiteral("Show all records"));
    // Show all ends whichever filter is on and brings back file order; the mark hides and the
    // action is disabled.
    m_form->ShowAllButton->click();
    QCOMPARE(calls(), (QStringList{"DL1ABC", "N0CALL", "EA3DL1", "W1AW"}));
    QVERIFY(!m_form->FilterMark->isVisible());
    QVERIFY(!m_form->ShowAllAction->isEnabled());
    QVERIFY(m_prompts->errors.isEmpty());
}

void ViewTest::aRecordEditedOutOfTheFilterStaysUntilRefresh()
{
    openKnownLog();
    m_form->DBGrid1->setFocus();
    m_form->showOnlyValue(kCall, QStringLiteral("N0CALL"));
    m_form->DBGrid1->setCurrentColumn(kCall);
    // Typing replaces N0CALL's call; Return ends the cell and Post writes the record.
    TypeText(m_form->DBGrid1, QStringLiteral("K1ABC"));
    press(Qt::Key_Return);
    m_form->Dbf1.Post();
    // The edited record no longer matches the filter but stays shown until the view is refreshed.
    QCOMPARE(calls(), QStringList{"K1ABC"});
    m_form->RefreshViewAction->trigger();
    // After the refresh no row shows, while the mark still reports the filter.
    QCOMPARE(calls(), QStringList{});
    QCOMPARE(m_form->FilterMark->text(), QStringLiteral("Filter on: 0 of 4 records shown"));
    // Nothing shown: nothing to type into.
    TypeText(m_form->DBGrid1, QStringLiteral("X"));
    // With no row shown, the typed key opens no editor.
    QVERIFY(!m_form->DBGrid1->isEditorOpen());
    m_form->showAllRecords();
    // Record 2 shows its new call, in file order.
    QCOMPARE(calls(), (QStringList{"DL1ABC", "K1ABC", "EA3DL1", "W1AW"}));
}

void ViewTest::decimalPoint_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("typed");
    // Each row types a point or a comma under one separator setting; all four must be taken and
    // stored as 7.074.
    QTest::newRow("point, under a point") << '.' << "7.074";
    QTest::newRow("comma, under a point") << '.' << "7,074";
    QTest::newRow("point, under a comma") << ',' << "7.074";
    QTest::newRow("comma, under a comma") << ',' << "7,074";
}

void ViewTest::decimalPoint()
{
    QFETCH(char, separator);
    QFETCH(QString, typed);
    FormatSettings().DecimalSeparator = separator;
    openKnownLog();
    m_form->DBGrid1->setFocus();
    m_form->DBGrid1->setCurrentColumn(kFreq);
    // Counts keys the grid refuses; none of the typed characters may be refused.
    QSignalSpy refused(m_form->DBGrid1, &DBGrid::keyRefused);
    TypeText(m_form->DBGrid1, typed);
    QCOMPARE(refused.count(), 0);
    // Down posts the edit and leaves edit mode.
    press(Qt::Key_Down);
    QCOMPARE(m_form->Dbf1.State(), TDataSetState::dsBrowse);
    // The edit was made on the first record, where the grid starts.
    m_form->Dbf1.First();
    // The field holds 3 decimals, so the value read back compares equal to 7.074.
    QCOMPARE(m_form->Dbf1.FieldByName("freq").AsFloat(), 7.074);
    QVERIFY(m_prompts->errors.isEmpty());
}

void ViewTest::openDialogStartsInTheLastLogsFolder()
{
    openKnownLog();  // from the command line
    // The fake, given no file names, cancels. The folder it was asked to start in is recorded,
    // here the folder of the log opened from the command line.
    m_form->SpeedButton1Click();  // cancelled
    QCOMPARE(m_prompts->openFolders, QStringList{m_dir->path()});
    QTemporaryDir other;
    const QString table = CopySample(other);
    // A queued name in the other folder makes the next dialog open that sample.
    m_prompts->fileNames = {table};
    m_form->SpeedButton1Click();
    QVERIFY(m_form->Dbf1.Active());
    // This dialog must start in the folder of the log just opened.
    m_form->SpeedButton1Click();
    QCOMPARE(m_prompts->openFolders.constLast(), other.path());
}

void ViewTest::checkListHidesWarningsAndCheckAgainKeepsItsPlace()
{
    openKnownLog();
    m_form->checkLog();
    CheckPanel* panel = m_form->CheckPanel1;
    const CheckProblemStore& store = panel->model()->store();
    // Both kinds must be present, or hiding warnings would not change the row count.
    QVERIFY(store.warnings() > 0 && store.errors() > 0);
    const int all = panel->model()->rowCount();
    QCOMPARE(panel->hideWarningsBox()->text(), QStringLiteral("Hide warnings"));
    panel->hideWarningsBox()->setChecked(true);
    // With warnings hidden, the list holds one row per error.
    QCOMPARE(panel->model()->rowCount(), store.errors());
    panel->hideWarningsBox()->setChecked(false);
    QCOMPARE(panel->model()->rowCount(), all);
    const QModelIndex last = panel->model()->index(all - 1, 0);
    panel->view()->setCurrentIndex(last);
    // Check again reruns the check; the row count and the selected last row must be unchanged.
    panel->checkAgainButton()->click();
    QCOMPARE(panel->model()->rowCount(), all);
    QCOMPARE(panel->view()->currentIndex().row(), all - 1);
}

QTEST_MAIN(ViewTest)
#include "tst_view.moc"
