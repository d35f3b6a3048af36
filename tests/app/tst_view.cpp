// SPDX-License-Identifier: MIT
// Find, sort and filter in the window: the find bar, the column titles, the filters and
// their mark, editing in a sorted or filtered view, and the smaller keys (F1, the decimal point).
#include "DBGrid.h"
#include "FakePrompts.h"
#include "FindBar.h"
#include "LogTable.h"
#include "Unit1.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

testlog::Record contact(std::map<std::string, std::string> values, bool deleted = false)
{
    testlog::Record r;
    r.values = std::move(values);
    r.deleted = deleted;
    return r;
}

}  // namespace

class ViewTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findBarOpensUnderTheGridAndEscLeavesTheMatch();
    void find_data();
    void find();
    void f1OpensTheHelp();

private:
    /// The known log: 1 DL1ABC, 2 N0CALL (name "dl1 fan"), 3 deleted DL1ZZZ, 4 EA3DL1, 5 W1AW.
    void openKnownLog();
    void findWith(const QString& text, const QString& column, bool backward);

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
    m_form.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
}

void ViewTest::openKnownLog()
{
    const QString table = m_dir->filePath(QStringLiteral("LOG.DBF"));
    testlog::writeTable(table.toStdString(), testlog::logFields(),
                        {contact({{"Date", "19-Nov-2000"}, {"Time", "14:35"}, {"call", "DL1ABC"}, {"name", "Ann"}}),
                         contact({{"Date", "03-Jan-1999"}, {"Time", "09:00"}, {"call", "N0CALL"}, {"name", "dl1 fan"}}),
                         contact({{"Date", "01-Jan-1990"}, {"call", "DL1ZZZ"}}, true),
                         contact({{"Date", "19-Nov-2000"}, {"Time", "08:10"}, {"call", "EA3DL1"}, {"name", "Cy"}}),
                         contact({{"Date", "bad"}, {"Time", "12:00"}, {"call", "W1AW"}, {"name", "Bob"}})});
    m_form->openFromCommandLine(table);
    QVERIFY(m_form->Dbf1.Active());
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void ViewTest::findWith(const QString& text, const QString& column, bool backward)
{
    FindBar* bar = m_form->FindBar1;
    bar->textEdit()->setText(text);
    const int at = column.isEmpty() ? 0 : bar->columnBox()->findText(column);
    QVERIFY(at >= 0);
    bar->columnBox()->setCurrentIndex(at);
    m_form->findNext(backward);
}

void ViewTest::findBarOpensUnderTheGridAndEscLeavesTheMatch()
{
    openKnownLog();
    const QRect grid = m_form->DBGrid1->geometry();
    QTest::keyClick(m_form->DBGrid1, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = m_form->FindBar1;
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->textEdit()->hasFocus());
    QCOMPARE(m_form->DBGrid1->geometry(), grid);
    QVERIFY(!bar->geometry().intersects(grid));
    QVERIFY(m_form->rect().contains(bar->geometry()));
    // The column choice: all columns, then every column by name.
    QCOMPARE(bar->columnBox()->itemText(0), QStringLiteral("All columns"));
    QCOMPARE(bar->columnBox()->itemText(3), QStringLiteral("call"));

    QTest::keyClicks(bar->textEdit(), QStringLiteral("ea3"));
    QTest::keyClick(bar->textEdit(), Qt::Key_Return);
    QCOMPARE(m_form->Dbf1.RecNo(), 4);
    QCOMPARE(m_form->DBGrid1->currentColumn(), 2);  // the column of the match
    QTest::keyClick(bar->textEdit(), Qt::Key_Escape);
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
    const QString wrappedDown = QStringLiteral("passed the end, went on from the top");
    const QString wrappedUp = QStringLiteral("passed the top, went on from the end");
    QTest::newRow("next, in any column") << "dl1" << "" << 1 << false << 2 << "";
    QTest::newRow("next skips a deleted record") << "DL1" << "" << 2 << false << 4 << "";
    QTest::newRow("next wraps") << "dl1" << "" << 4 << false << 1 << wrappedDown;
    QTest::newRow("previous") << "dl1" << "" << 4 << true << 2 << "";
    QTest::newRow("previous wraps") << "dl1" << "" << 1 << true << 4 << wrappedUp;
    QTest::newRow("one column") << "dl1" << "call" << 1 << false << 4 << "";
    QTest::newRow("not found") << "zz9" << "" << 2 << false << 2 << "not found";
    QTest::newRow("not in that column") << "bob" << "call" << 2 << false << 2 << "not found";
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
    QTest::keyClick(m_form.get(), Qt::Key_F1);
    QCOMPARE(m_help->shown, 1);
    openKnownLog();
    QTest::keyClick(m_form->DBGrid1, Qt::Key_F1);
    QCOMPARE(m_help->shown, 2);
}

QTEST_MAIN(ViewTest)
#include "tst_view.moc"
