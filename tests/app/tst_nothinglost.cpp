// SPDX-License-Identifier: MIT
// Nothing the user typed or the table held is lost: edits still pending when the user
// clicks Close or Convert or closes the window (a value in the open cell editor, a changed
// row not yet left, a new row), and records behind a header that counts too few of them.
#include "AppTestSupport.h"
#include "DBGrid.h"
#include "DbfPlatform.h"
#include "FakePrompts.h"
#include "SpeedButton.h"
#include "TableBytes.h"
#include "Unit1.h"

#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr int kCall = 2;
constexpr int kRecordsInFile = 16;
constexpr int kPresented = 13;  // records 4, 9 and 14 are deleted

}  // namespace

class NothingLostTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void typedValueReachesTableAndAdif_data();
    void typedValueReachesTableAndAdif();
    void recordsBeyondTheHeaderCountAreShownKeptAndCounted();
    void failedCloseIsShownAndLeavesNoLogOpen();

private:
    void openLog();
    void type(const QString& text);

    std::function<TLocalDate()> m_previousDate;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompts> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    std::unique_ptr<TForm1> m_form;
    QString m_table;
};

void NothingLostTest::initTestCase()
{
    m_previousDate = SetLocalDateSource([] { return TLocalDate{2024, 5, 6}; });
}

void NothingLostTest::cleanupTestCase() { SetLocalDateSource(m_previousDate); }

void NothingLostTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_table = CopySample(*m_dir);
    QVERIFY(!m_table.isEmpty());
    m_prompts = std::make_unique<FakePrompts>();
    m_help = std::make_unique<FakeHelp>();
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
}

void NothingLostTest::cleanup()
{
    m_form.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
}

void NothingLostTest::openLog()
{
    OpenLogForTyping(*m_form, *m_prompts, m_table);
}

void NothingLostTest::type(const QString& text) { TypeText(m_form->DBGrid1, text); }

void NothingLostTest::typedValueReachesTableAndAdif_data()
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

void NothingLostTest::typedValueReachesTableAndAdif()
{
    QFETCH(QString, edit);
    QFETCH(bool, newRow);
    QFETCH(QString, action);
    openLog();
    if (QTest::currentTestFailed())
        return;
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

void NothingLostTest::recordsBeyondTheHeaderCountAreShownKeptAndCounted()
{
    // An old program crashed before counting the last six records (SM3CYG is the last).
    {
        QFile file(m_table);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(4);
        const char count[4] = {10, 0, 0, 0};
        file.write(count, 4);
    }
    openLog();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_prompts->plainMessages,
             QStringList{QStringLiteral("Invalid Record Count,\nRecordCount in Hdr : 10\nexpected : 16")});
    DBGrid* grid = m_form->DBGrid1;
    grid->setCurrentColumn(kCall);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_form->Dbf1.RecNo(), kRecordsInFile);
    QCOMPARE(grid->cellText(grid->currentRow(), kCall), QStringLiteral("SM3CYG"));

    QTest::keyClick(grid, Qt::Key_Down);  // a new row below the last
    type(QStringLiteral("NEW1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    m_form->SpeedButton2Click();
    const QByteArray adif = FileBytes(m_dir->filePath(QStringLiteral("QUILLON.adi")));
    QCOMPARE(adif.count("<EOR>"), kPresented + 1);
    QCOMPARE(adif.count("<CALL:6>SM3CYG "), 1);
    QCOMPARE(adif.count("<CALL:4>NEW1 "), 1);
    m_form->SpeedButton5Click();

    const TableBytes table(m_table);
    QCOMPARE(table.headerRecordCount(), kRecordsInFile + 1);
    QCOMPARE(table.recordsInFile(), kRecordsInFile + 1);
    QCOMPARE(table.deletionFlag(10), ' ');  // where the header's count ended
    QCOMPARE(table.deletionFlag(14), '*');
    QCOMPARE(table.field(15, "call"), QByteArray("SM3CYG"));
    QCOMPARE(table.field(kRecordsInFile, "call"), QByteArray("NEW1"));
    QCOMPARE(FileBytes(m_table).back(), '\x1A');
    QCOMPARE(m_prompts->errors, QStringList{});
}

// The disk fills before Close can write the end-of-file byte: the error is shown, the
// records are as they were, and the window no longer shows a log whose files are closed.
void NothingLostTest::failedCloseIsShownAndLeavesNoLogOpen()
{
    // Without its end-of-file byte the table must grow by one byte at Close.
    QByteArray bytes = FileBytes(m_table);
    QCOMPARE(bytes.back(), '\x1A');
    bytes.chop(1);
    {
        QFile file(m_table);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    openLog();
    if (QTest::currentTestFailed())
        return;

    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    limit.rlim_cur = static_cast<rlim_t>(bytes.size());
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    QTest::mouseClick(m_form->SpeedButton5, Qt::LeftButton);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(m_prompts->errors, QStringList{QStringLiteral("Disk full.")});
    QVERIFY(!m_form->Dbf1.Active());
    QVERIFY(!m_form->DBGrid1->isVisible());
    QVERIFY(!m_form->SpeedButton5->isEnabled());
    QVERIFY(!m_form->SpeedButton2->isEnabled());
    const QByteArray after = FileBytes(m_table);
    QCOMPARE(after.size(), bytes.size());
    QCOMPARE(after.mid(32), bytes.mid(32));  // the records; the header's date may be new
}

QTEST_MAIN(NothingLostTest)
#include "tst_nothinglost.moc"
