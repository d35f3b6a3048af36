// SPDX-License-Identifier: MIT
// Edits still pending when the user leaves them: a value in the open cell editor, a
// changed row not yet left, a new row, each followed by a click on Close, a click on
// Convert or closing the window.  What was typed must reach the table and the ADIF file.
#include "AppTestSupport.h"
#include "DBGrid.h"
#include "DbfPlatform.h"
#include "FakePrompts.h"
#include "SpeedButton.h"
#include "TableBytes.h"
#include "Unit1.h"

#include <QtTest>

#include <memory>

namespace {

constexpr int kCall = 2;
constexpr int kRecordsInFile = 16;
constexpr int kPresented = 13;  // records 4, 9 and 14 are deleted

}  // namespace

class PendingEditTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void typedValueReachesTableAndAdif_data();
    void typedValueReachesTableAndAdif();

private:
    void type(const QString& text);

    std::function<TLocalDate()> m_previousDate;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompts> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    std::unique_ptr<TForm1> m_form;
    QString m_table;
};

void PendingEditTest::initTestCase()
{
    m_previousDate = SetLocalDateSource([] { return TLocalDate{2024, 5, 6}; });
}

void PendingEditTest::cleanupTestCase() { SetLocalDateSource(m_previousDate); }

void PendingEditTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_table = CopySample(*m_dir);
    QVERIFY(!m_table.isEmpty());
    m_prompts = std::make_unique<FakePrompts>();
    m_help = std::make_unique<FakeHelp>();
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
    m_prompts->fileNames = {m_table};
    m_form->SpeedButton1Click();
    QVERIFY(m_form->Dbf1.Active());
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->DBGrid1->setFocus();
    QTRY_VERIFY(m_form->DBGrid1->hasFocus());
}

void PendingEditTest::cleanup()
{
    m_form.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
}

void PendingEditTest::type(const QString& text)
{
    // The first character opens the cell editor, the rest go into it.
    for (const QChar c : text) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_form->DBGrid1;
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void PendingEditTest::typedValueReachesTableAndAdif_data()
{
    QTest::addColumn<QString>("edit");    // "cell": the editor still open; "row": the cell left, the row not
    QTest::addColumn<bool>("newRow");     // typed into a new row rather than record 0
    QTest::addColumn<QString>("action");  // "close", "convert" or "window"
    for (const char* action : {"close", "convert", "window"}) {
        QTest::addRow("%s, cell editor open", action) << "cell" << false << action;
        QTest::addRow("%s, row changed", action) << "row" << false << action;
        QTest::addRow("%s, new row", action) << "cell" << true << action;
    }
}

void PendingEditTest::typedValueReachesTableAndAdif()
{
    QFETCH(QString, edit);
    QFETCH(bool, newRow);
    QFETCH(QString, action);
    DBGrid* grid = m_form->DBGrid1;
    grid->setCurrentColumn(kCall);
    if (newRow)
        QTest::keyClick(grid, Qt::Key_Insert);
    type(QStringLiteral("DL1ABC"));
    QVERIFY(grid->isEditorOpen());
    if (edit == QLatin1String("row")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // ends the cell, not the row
        QVERIFY(!grid->isEditorOpen());
        QVERIFY(m_form->Dbf1.Modified());
    }
    const QByteArray before = FileBytes(m_table);

    if (action == QLatin1String("close")) {
        QTest::mouseClick(m_form->SpeedButton5, Qt::LeftButton);
        QVERIFY(!m_form->Dbf1.Active());
    } else if (action == QLatin1String("convert")) {
        QTest::mouseClick(m_form->SpeedButton2, Qt::LeftButton);
        QVERIFY(m_form->Dbf1.Active());
    } else {
        QVERIFY(m_form->close());
        QVERIFY(!m_form->Dbf1.Active());
    }
    QCOMPARE(m_prompts->errors, QStringList{});
    QVERIFY(FileBytes(m_table) != before);

    // In the table: the typed value in place of N0CALL, or one record more.
    const TableBytes table(m_table);
    const int record = newRow ? kRecordsInFile : 0;
    QCOMPARE(table.recordsInFile(), newRow ? kRecordsInFile + 1 : kRecordsInFile);
    QCOMPARE(table.field(record, "call"), QByteArray("DL1ABC"));
    QCOMPARE(table.deletionFlag(record), ' ');

    // In the ADIF file: converted now, or from the table opened again.
    if (!m_form->Dbf1.Active()) {
        m_prompts->fileNames = {m_table};
        m_form->SpeedButton1Click();
        m_form->SpeedButton2Click();
    }
    const QByteArray adif = FileBytes(m_dir->filePath(QStringLiteral("QUILLON.adi")));
    QCOMPARE(adif.count("<EOR>"), newRow ? kPresented + 1 : kPresented);
    QCOMPARE(adif.count("<CALL:6>DL1ABC "), 1);
    QCOMPARE(adif.count("<CALL:6>N0CALL "), newRow ? 1 : 0);
    QCOMPARE(m_prompts->errors, QStringList{});
}

QTEST_MAIN(PendingEditTest)
#include "tst_pending.moc"
