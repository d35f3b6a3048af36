// SPDX-License-Identifier: MIT
// The main window: start-up layout, the two states, Open/Close/Convert/Help/About, the
// accelerator rule, the error display and the engine's plain messages.
#include "AppTestSupport.h"
#include "AppTexts.h"
#include "DBGrid.h"
#include "DbfPlatform.h"
#include "FakePrompts.h"
#include "ProgressBarSink.h"
#include "SpeedButton.h"
#include "TableBytes.h"
#include "Unit1.h"
#include "Unit4.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Every test in this file sees this date as today; closing a writable table stamps it into the
// header, which the tests read back through TableBytes.
constexpr TLocalDate kToday{2024, 5, 6};

/// How a log cannot be written: a read-only medium, read-only files, or a file that the
/// access check lets through but whose open for writing is refused.
enum Unwritable { kReadOnlyMedium, kReadOnlyFiles, kTableOpenRefused, kMemoOpenRefused };

}  // namespace

// Each test slot gets a fresh window, fakes and folder from init(), and cleanup() takes them down
// in a fixed order.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startUpState();
    void resizingStretchesOnlyTheToolBar();
    void cancelledDialogChangesNothing_data();
    void cancelledDialogChangesNothing();
    void failedOpenLeavesNoLogOpen_data();
    void failedOpenLeavesNoLogOpen();
    void openCloseOpen();
    void openWhileLogOpen_data();
    void openWhileLogOpen();
    void accelerators_data();
    void accelerators();
    void convertWritesWholeLogAndFillsBar();
    void progressBarMovesWithoutAnUpdatePerRecord();
    void helpInBothStates();
    void aboutBoxIsModalAndComesBackWhereLeft();
    void headerRepairShowsPlainMessage();
    void commandLineOpensTable();
    void closingTheWindowClosesTheLog();
    void droppedTableOpens_data();
    void droppedTableOpens();
    void readOnlyLog_data();
    void readOnlyLog();

private:
    // Checks that the buttons, grid, bar and table agree with exactly one of the two window
    // states, then returns true for the open state.
    bool logOpenState() const;
    // Key clicks and mnemonics reach the window only once it is shown and active.
    void showAndActivate();

    // The date source in effect before the run, put back by cleanupTestCase().
    std::function<TLocalDate()> m_previousDate;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompts> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TAboutBox> m_about;
    // Passed as the context of CloseModalWhenShown; it is reset first in cleanup, ahead of the
    // window and the about box.
    std::unique_ptr<QObject> m_perTest;
    std::unique_ptr<ReadOnlyPaths> m_readOnly;     ///< undone before the folder goes
    std::unique_ptr<AppendOnlyFile> m_appendOnly;  ///< likewise
};

void MainWindowTest::initTestCase()
{
    // SetLocalDateSource returns the source it replaces, which is kept so it can be restored
    // afterwards.
    m_previousDate = SetLocalDateSource([] { return kToday; });
}

void MainWindowTest::cleanupTestCase() { SetLocalDateSource(m_previousDate); }

void MainWindowTest::init()
{
    // A new folder for each test, so tables copied under the same name never meet across tests.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompts = std::make_unique<FakePrompts>();
    m_help = std::make_unique<FakeHelp>();
    // The window asks the fakes instead of real dialogs: tests queue answers in fileNames,
    // memoTexts and saveNames, and read back errors, plainMessages and the dialog counts.
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
    // The about box takes the window as its parent and is then handed to the window for the About
    // button.
    m_about = std::make_unique<TAboutBox>(m_form.get());
    m_form->setAboutBox(m_about.get());
    m_perTest = std::make_unique<QObject>();
}

void MainWindowTest::cleanup()
{
    m_perTest.reset();
    // The about box goes before its parent; deleting the window first would also delete the box
    // and leave m_about pointing at a deleted object.
    m_about.reset();
    m_form.reset();
    // The read-only and append-only helpers are undone after the window has gone and before the
    // folder is removed.
    m_readOnly.reset();
    m_appendOnly.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
}

bool MainWindowTest::logOpenState() const
{
    const TForm1& f = *m_form;
    // Open means an active table, a visible grid and bar, and Convert and Close enabled; closed is
    // the exact opposite of each part.
    const bool open = f.Dbf1.Active() && !f.DBGrid1->isHidden() && !f.ProgressBar1->isHidden() &&
                      f.SpeedButton2->isEnabled() && f.SpeedButton5->isEnabled();
    const bool closed = !f.Dbf1.Active() && f.DBGrid1->isHidden() && f.ProgressBar1->isHidden() &&
                        !f.SpeedButton2->isEnabled() && !f.SpeedButton5->isEnabled();
    // QVERIFY returns from the function it is in, which has to return void, so the check is
    // wrapped in a lambda; a failure is still recorded, and this function goes on to return.
    [&] { QVERIFY2(open || closed, "the controls match neither window state"); }();
    // Open, Help and About are usable in both states.
    [&] { QVERIFY(f.SpeedButton1->isEnabled() && f.SpeedButton3->isEnabled() && f.SpeedButton4->isEnabled()); }();
    return open;
}

void MainWindowTest::showAndActivate()
{
    m_form->show();
    m_form->activateWindow();
    // Fails the test if the window manager never makes the window active.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void MainWindowTest::startUpState()
{
    TForm1& f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Varden's Quillon to ADIF Converter v1.0"));
    // The window opens at a fixed position and size, not one chosen by the window manager.
    QCOMPARE(f.pos(), QPoint(196, 107));
    QCOMPARE(f.size(), QSize(536, 261));
    // No maximize button, but a minimize button.
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!f.windowIcon().isNull());
    QVERIFY(!logOpenState());
    QVERIFY(f.Dbf1.FileName().empty());
    QCOMPARE(f.Dbf1.Name(), std::string("Dbf1"));

    // The cool bar spans the window's full width and is 61 pixels high.
    QCOMPARE(f.CoolBar1->geometry(), QRect(0, 0, 536, 61));
    struct Button {
        SpeedButton* button;
        const char* name;
        const char* caption;
        const char* hint;
        int left;
    };
    // Buttons start 56 pixels apart and are 57 wide, so each one overlaps the next by one pixel: 0
    // to 56, then 56 to 112.
    const Button buttons[] = {{f.SpeedButton1, "SpeedButton1", "&Open", "Open", 0},
                              {f.SpeedButton5, "SpeedButton5", "&Close", "Close", 56},
                              {f.SpeedButton2, "SpeedButton2", "&Convert", "Convert", 112},
                              {f.SpeedButton3, "SpeedButton3", "&Help", "Help", 168},
                              {f.SpeedButton4, "SpeedButton4", "&About", "About", 224}};
    for (const Button& b : buttons) {
        QCOMPARE(b.button->objectName(), QString::fromLatin1(b.name));
        QCOMPARE(b.button->text(), QString::fromLatin1(b.caption));
        QCOMPARE(b.button->toolTip(), QString::fromLatin1(b.hint));
        QCOMPARE(b.button->geometry(), QRect(b.left, 0, 57, 57));
        QCOMPARE(b.button->parentWidget(), f.CoolBar1);
        QVERIFY(b.button->autoRaise());
        QCOMPARE(b.button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(b.button->iconSize(), QSize(32, 32));
        QVERIFY(!b.button->icon().isNull());
    }
    // The grid starts 3 pixels below the 61-pixel cool bar; the bar runs from 248 to 261, the
    // window's bottom edge.
    QCOMPARE(f.DBGrid1->geometry(), QRect(0, 64, 536, 182));
    QCOMPARE(f.ProgressBar1->geometry(), QRect(0, 248, 536, 13));
    QCOMPARE(f.ProgressBar1->minimum(), 0);
    QCOMPARE(f.ProgressBar1->maximum(), 100);
    QCOMPARE(f.ProgressBar1->value(), 0);
}

void MainWindowTest::resizingStretchesOnlyTheToolBar()
{
    showAndActivate();
    m_form->resize(700, 400);
    // The cool bar follows the resize through layout events, so its width is polled.
    QTRY_COMPARE(m_form->CoolBar1->width(), 700);
    // The grid and the bar keep their designed geometry after the resize.
    QCOMPARE(m_form->DBGrid1->geometry(), QRect(0, 64, 536, 182));
    QCOMPARE(m_form->ProgressBar1->geometry(), QRect(0, 248, 536, 13));
}

void MainWindowTest::cancelledDialogChangesNothing_data()
{
    QTest::addColumn<bool>("logOpen");
    QTest::newRow("no log open") << false;
    QTest::newRow("log open") << true;
}

void MainWindowTest::cancelledDialogChangesNothing()
{
    QFETCH(bool, logOpen);
    const QString table = CopySample(*m_dir);
    if (logOpen) {
        // One queued name opens the log; the second Open below then finds the queue empty.
        m_prompts->fileNames = {table};
        m_form->SpeedButton1Click();
    }
    const std::string nameBefore = m_form->Dbf1.FileName();
    m_form->SpeedButton1Click();  // the fake dialog has no answer left: Cancel
    // One dialog for the cancelled Open, plus one more when a log was opened first.
    QCOMPARE(m_prompts->openDialogs, logOpen ? 2 : 1);
    QCOMPARE(logOpenState(), logOpen);
    QCOMPARE(m_form->Dbf1.FileName(), nameBefore);
    QVERIFY(m_prompts->errors.isEmpty());
}

void MainWindowTest::failedOpenLeavesNoLogOpen_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("missing table") << false;
    // Refused for writing, but not for want of permission: an error, not a read-only log.
    QTest::newRow("table held by another writer") << true;
}

void MainWindowTest::failedOpenLeavesNoLogOpen()
{
    QFETCH(bool, held);
    // The held case copies a real table; the missing case names a file that is never created.
    const QString table = held ? CopySample(*m_dir) : m_dir->filePath(QStringLiteral("MISSING.DBF"));
    // Declared in both cases so that, in the held case, the table stays open for writing until the
    // end of the test.
    TDbf writer("Writer");
    if (held) {
        writer.SetFileName(table.toStdString());
        writer.SetActive(true);
    }
    m_prompts->fileNames = {table};
    m_form->SpeedButton1Click();
    const QString error = held ? QStringLiteral("Cannot open file \"%1\": it is open for writing in another program.")
                               : QStringLiteral("Open: Table file not found : %1.");
    // Exactly one error, with the table's path filled in.
    QCOMPARE(m_prompts->errors, QStringList{error.arg(table)});
    QVERIFY(m_prompts->plainMessages.isEmpty());
    QVERIFY(!logOpenState());
    QCOMPARE(QString::fromStdString(m_form->Dbf1.FileName()), table);  // the name tried is kept

    // A following Open of an existing table works normally.
    m_prompts->fileNames = {CopySample(*m_dir, QStringLiteral("SECOND"))};
    m_form->SpeedButton1Click();
    QVERIFY(logOpenState());
    // Still only the one error from the failed Open.
    QCOMPARE(m_prompts->errors.size(), 1);
}

void MainWindowTest::openCloseOpen()
{
    const QString table = CopySample(*m_dir);
    // The sample's header says 2000, so finding 2024 after Close proves the header was rewritten.
    QCOMPARE(TableBytes(table).updateYear(), 2000);
    // The same name is queued twice, once for each of the two Opens.
    m_prompts->fileNames = {table, table};
    m_form->SpeedButton1Click();
    QVERIFY(logOpenState());
    QCOMPARE(QString::fromStdString(m_form->Dbf1.FileName()), table);
    QCOMPARE(m_form->ProgressBar1->value(), 0);

    m_form->SpeedButton5Click();
    QVERIFY(!logOpenState());
    QVERIFY(m_form->Dbf1.FileName().empty());
    // Closing a writable table rewrites its header with today's date.
    const TableBytes closed(table);
    QCOMPARE(closed.updateYear(), kToday.Year);
    QCOMPARE(closed.updateMonth(), kToday.Month);
    QCOMPARE(closed.updateDay(), kToday.Day);

    m_form->SpeedButton1Click();
    QVERIFY(logOpenState());
    // The check allows any value up to the minimum, so the bar counts as empty.
    QVERIFY2(m_form->ProgressBar1->value() < m_form->ProgressBar1->minimum() ||
                 m_form->ProgressBar1->value() == m_form->ProgressBar1->minimum(),
             "the progress bar is empty after Close and Open");
    QVERIFY(m_prompts->errors.isEmpty());
}

void MainWindowTest::openWhileLogOpen_data()
{
    QTest::addColumn<bool>("secondExists");
    QTest::newRow("second table opens") << true;
    QTest::newRow("second table missing") << false;
}

void MainWindowTest::openWhileLogOpen()
{
    QFETCH(bool, secondExists);
    const QString first = CopySample(*m_dir, QStringLiteral("FIRST"));
    const QString second =
        secondExists ? CopySample(*m_dir, QStringLiteral("SECOND")) : m_dir->filePath(QStringLiteral("SECOND.DBF"));
    m_prompts->fileNames = {first, second};
    m_form->SpeedButton1Click();
    QVERIFY(logOpenState());
    // A second Open while the first log is still open.
    m_form->SpeedButton1Click();

    // The first log was closed as Close does: header rewritten, table released.
    QCOMPARE(TableBytes(first).updateYear(), kToday.Year);
    {
        // Opening the first table from a separate object shows the window let it go; the object
        // closes the table when the block ends.
        TDbf other("Other");
        other.SetFileName(first.toStdString());
        other.SetActive(true);  // would fail while the window still held the first table
        QVERIFY(other.Active());
    }
    QCOMPARE(QString::fromStdString(m_form->Dbf1.FileName()), second);
    QCOMPARE(logOpenState(), secondExists);
    // A missing second table leaves no log open and raises one error.
    QCOMPARE(m_prompts->errors.size(), secondExists ? 0 : 1);
    if (secondExists) {
        m_form->SpeedButton2Click();
        // Convert writes the .adi file beside the open table and names it after that table.
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("SECOND.adi"))));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("FIRST.adi"))));
    }
}

void MainWindowTest::accelerators_data()
{
    QTest::addColumn<bool>("logOpen");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");  // which command ran: open, convert, close, help, about, none
    QTest::newRow("Alt+O, no log") << false << int(Qt::Key_O) << "open";
    QTest::newRow("Alt+H, no log") << false << int(Qt::Key_H) << "help";
    QTest::newRow("Alt+A, no log") << false << int(Qt::Key_A) << "about";
    // Both Close and Convert carry &C; with no log open both are disabled, so Alt+C does nothing.
    QTest::newRow("Alt+C, no log") << false << int(Qt::Key_C) << "none";
    QTest::newRow("Alt+C, log open") << true << int(Qt::Key_C) << "convert";
    QTest::newRow("Alt+H, log open") << true << int(Qt::Key_H) << "help";
}

void MainWindowTest::accelerators()
{
    QFETCH(bool, logOpen);
    QFETCH(int, key);
    QFETCH(QString, expected);
    const QString table = CopySample(*m_dir);
    const QString adif = m_dir->filePath(QStringLiteral("QUILLON.adi"));
    if (logOpen) {
        m_prompts->fileNames = {table};
        m_form->SpeedButton1Click();
        QVERIFY(logOpenState());
        // The counter is reset so that only a dialog opened by the key is counted.
        m_prompts->openDialogs = 0;
    }
    showAndActivate();
    int aboutShown = 0;
    // The About box runs modally; rejecting it as soon as it shows lets the click return and
    // counts the showing.
    if (expected == QLatin1String("about"))
        CloseModalWhenShown(m_perTest.get(), [&aboutShown](QWidget* modal) {
            ++aboutShown;
            static_cast<QDialog*>(modal)->reject();
        });

    // The key goes to the focused widget, so it passes through normal mnemonic handling.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_form.get();
    QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::AltModifier);

    // A mnemonic animates the click; clicked() arrives some 100 ms later.
    if (expected == QLatin1String("open"))
        QTRY_COMPARE(m_prompts->openDialogs, 1);
    else if (expected == QLatin1String("help"))
        QTRY_COMPARE(m_help->shown, 1);
    else if (expected == QLatin1String("about"))
        QTRY_COMPARE(aboutShown, 1);
    else if (expected == QLatin1String("convert"))
        QTRY_VERIFY(QFile::exists(adif));
    QTest::qWait(300);  // long enough for any other click to arrive
    // Every command is checked, so a key that ran the wrong command, or two commands, fails.
    QCOMPARE(m_prompts->openDialogs, expected == QLatin1String("open") ? 1 : 0);
    QCOMPARE(m_help->shown, expected == QLatin1String("help") ? 1 : 0);
    QCOMPARE(aboutShown, expected == QLatin1String("about") ? 1 : 0);
    QCOMPARE(QFile::exists(adif), expected == QLatin1String("convert"));
    QCOMPARE(logOpenState(), logOpen);  // Alt+C never ran Close
    QVERIFY(m_prompts->errors.isEmpty());
}

void MainWindowTest::convertWritesWholeLogAndFillsBar()
{
    m_prompts->fileNames = {CopySample(*m_dir)};
    m_form->SpeedButton1Click();
    // The grid shows the last record; Convert still writes the whole log.
    showAndActivate();
    // Ctrl+End moves the grid to the last record; Eof confirms the cursor is at the end before
    // Convert.
    QTest::keyClick(m_form->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(m_form->Dbf1.Eof());

    m_form->SpeedButton2Click();
    QVERIFY(m_prompts->errors.isEmpty());
    const QByteArray adif = FileBytes(m_dir->filePath(QStringLiteral("QUILLON.adi")));
    QCOMPARE(adif.count("<EOR>"), 13);  // 16 records, 3 of them deleted
    QVERIFY(adif.contains("<CALL:6>N0CALL "));
    // After Convert the bar stands full.
    QCOMPARE(m_form->ProgressBar1->value(), m_form->ProgressBar1->maximum());
    // Convert leaves the cursor at the end of the table.
    QVERIFY(m_form->Dbf1.Eof());
    QVERIFY(logOpenState());
}

void MainWindowTest::progressBarMovesWithoutAnUpdatePerRecord()
{
    // The export reports each of a million records; the bar is set some 25 times, and
    // repaints itself each time without the event loop.
    class PaintCounter : public QObject {
    public:
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            // Returning false passes the event on, so the bar still paints.
            return false;
        }
    } counter;
    QProgressBar bar;
    bar.setTextVisible(false);
    bar.resize(536, 13);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Clears the paints from showing the bar before the filter starts counting.
    QCoreApplication::processEvents();
    // Installed only now, so only paints caused by the sink are counted.
    bar.installEventFilter(&counter);
    QSignalSpy changes(&bar, &QProgressBar::valueChanged);

    constexpr int kRecords = 1000000;
    ProgressBarSink sink(bar);
    sink.SetMin(0);
    sink.SetMax(kRecords);
    for (int record = 0; record < kRecords; ++record)
        sink.SetPosition(record);
    sink.SetPosition(kRecords);
    // Between 20 and 30 value changes for a million positions; at 25 updates the bar moves about
    // every 40,000 records.
    QVERIFY2(changes.size() >= 20 && changes.size() <= 30, qPrintable(QString::number(changes.size())));
    // No events are processed during the loop, so these paints are ones the bar made immediately
    // on each update.
    QVERIFY2(counter.paints >= 20, qPrintable(QString::number(counter.paints)));
    // The final position lands exactly on the maximum.
    QCOMPARE(bar.value(), kRecords);
}

void MainWindowTest::helpInBothStates()
{
    // Help works with no log open and does not open one.
    m_form->SpeedButton3Click();
    QCOMPARE(m_help->shown, 1);
    QVERIFY(!logOpenState());

    const QString table = CopySample(*m_dir);
    m_prompts->fileNames = {table};
    m_form->SpeedButton1Click();
    // The bytes and the record number are kept to prove that Help neither moves the cursor nor
    // writes the table.
    const QByteArray before = FileBytes(table);
    const int recNo = m_form->Dbf1.RecNo();
    m_form->SpeedButton3Click();
    QCOMPARE(m_help->shown, 2);
    QVERIFY(logOpenState());
    QCOMPARE(m_form->Dbf1.RecNo(), recNo);
    QCOMPARE(FileBytes(table), before);
    QVERIFY(m_prompts->errors.isEmpty());
}

void MainWindowTest::aboutBoxIsModalAndComesBackWhereLeft()
{
    showAndActivate();
    TAboutBox& box = *m_about;
    QCOMPARE(box.windowTitle(), QStringLiteral("About Varden's Quillon2ADIF"));
    QCOMPARE(box.size(), QSize(262, 189));
    // Equal minimum and maximum sizes make the box a fixed size.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.SpeedButton1->text(), QStringLiteral("&Close"));
    QVERIFY(!box.ProgramIcon->pixmap().isNull());

    QPoint firstPlace;
    // Runs once the box shows modally: it records where the box opened, moves it as a user would,
    // then closes it with its Close button.
    CloseModalWhenShown(m_perTest.get(), [&](QWidget* modal) {
        QCOMPARE(modal, static_cast<QWidget*>(&box));
        firstPlace = box.pos();
        box.move(firstPlace + QPoint(40, 30));  // the user drags it elsewhere
        box.SpeedButton1->click();
    });
    m_form->SpeedButton4Click();  // returns once the box is closed
    QVERIFY(box.isHidden());
    // No modal widget remains once the box is closed.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    const QRect screen = m_form->screen()->availableGeometry();
    // The box's centre lies within 2 pixels (Manhattan distance) of the screen centre, which
    // allows for rounding when it is centred.
    QVERIFY2((firstPlace + QPoint(box.width() / 2, box.height() / 2) - screen.center()).manhattanLength() <= 2,
             "the first About is centred on the screen");

    QPoint secondPlace;
    CloseModalWhenShown(m_perTest.get(), [&](QWidget*) {
        secondPlace = box.pos();
        box.reject();  // the title bar's close box does the same
    });
    m_form->SpeedButton4Click();
    // The second showing opens where the box was dragged, not centred again.
    QCOMPARE(secondPlace, firstPlace + QPoint(40, 30));
    QVERIFY(m_prompts->errors.isEmpty());
}

void MainWindowTest::headerRepairShowsPlainMessage()
{
    // The header claims 20 records; the file holds 16.
    const QString table = CopySample(*m_dir);
    {
        QFile file(table);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Bytes 4 to 7 of a dBASE header hold the record count as a little-endian 32-bit number;
        // writing 20, 0, 0, 0 sets it to 20.
        file.seek(4);
        const char count[4] = {20, 0, 0, 0};
        file.write(count, 4);
    }
    m_prompts->fileNames = {table};
    m_form->SpeedButton1Click();
    // The message gives the count from the header and the count found in the file.
    QCOMPARE(m_prompts->plainMessages,
             QStringList{QStringLiteral("Invalid Record Count,\nRecordCount in Hdr : 20\nexpected : 16")});
    QVERIFY(m_prompts->errors.isEmpty());
    QVERIFY(logOpenState());  // the repair does not stop the open
    m_form->SpeedButton5Click();
    // After Close the header holds the corrected count.
    QCOMPARE(TableBytes(table).headerRecordCount(), 16);
}

void MainWindowTest::commandLineOpensTable()
{
    const QString table = CopySample(*m_dir);
    const QString previous = QDir::currentPath();
    // The relative name is resolved against the current folder, which is put back at once so later
    // tests are not affected.
    QDir::setCurrent(m_dir->path());
    m_form->openFromCommandLine(QStringLiteral("QUILLON.DBF"));
    QDir::setCurrent(previous);
    QVERIFY(logOpenState());
    // The table's name is stored as the full path, not as the relative name that was passed in.
    QCOMPARE(QString::fromStdString(m_form->Dbf1.FileName()), table);
}

void MainWindowTest::closingTheWindowClosesTheLog()
{
    const QString table = CopySample(*m_dir);
    m_prompts->fileNames = {table};
    m_form->SpeedButton1Click();
    QVERIFY(m_form->Dbf1.Active());
    // close() returns true when the window accepts being closed.
    QVERIFY(m_form->close());
    // Closed by the window, not by its destruction: the header is rewritten and any
    // failure would have reached the error box.
    QVERIFY(!m_form->Dbf1.Active());
    QCOMPARE(TableBytes(table).updateYear(), kToday.Year);
    QVERIFY(m_prompts->errors.isEmpty());
}

void MainWindowTest::droppedTableOpens_data()
{
    QTest::addColumn<QStringList>("dropped");  // file names in the folder
    QTest::addColumn<bool>("opens");
    QTest::newRow("a table") << QStringList{"SECOND.DBF"} << true;
    QTest::newRow("a table named in lower case") << QStringList{"second.dbf"} << true;
    // A single file without the table extension is refused.
    QTest::newRow("another file") << QStringList{"SECOND.DBT"} << false;
    // Two files are refused even when both are tables.
    QTest::newRow("two tables") << QStringList{"SECOND.DBF", "FIRST.DBF"} << false;
}

void MainWindowTest::droppedTableOpens()
{
    QFETCH(QStringList, dropped);
    QFETCH(bool, opens);
    const QString first = CopySample(*m_dir, QStringLiteral("FIRST"));
    CopySample(*m_dir, QStringLiteral("SECOND"));
    // The second table takes the first dropped name; in the two-table row the name stays
    // SECOND.DBF and FIRST.DBF already exists.
    QFile::rename(m_dir->filePath(QStringLiteral("SECOND.DBF")), m_dir->filePath(dropped.constFirst()));
    m_prompts->fileNames = {first};
    m_form->SpeedButton1Click();
    m_form->show();

    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : dropped)
        urls.append(QUrl::fromLocalFile(m_dir->filePath(name)));
    data.setUrls(urls);
    // Over the grid: the drop reaches the window.
    const QPoint at = m_form->DBGrid1->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A new event starts out accepted, so the flag is cleared to let isAccepted report only the
    // window's answer.
    enter.setAccepted(false);
    QApplication::sendEvent(m_form.get(), &enter);
    QCOMPARE(enter.isAccepted(), opens);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(m_form.get(), &drop);
    QCOMPARE(drop.isAccepted(), opens);

    QVERIFY(logOpenState());
    QVERIFY(m_prompts->errors.isEmpty());
    // The drop opens its table without a dialog; the only dialog is the one that opened the first
    // log.
    QCOMPARE(m_prompts->openDialogs, 1);  // no dialog for the drop
    QCOMPARE(QString::fromStdString(m_form->Dbf1.FileName()),
             opens ? m_dir->filePath(dropped.constFirst()) : first);
    // The first log was closed as Close does it, or is still open.
    QCOMPARE(TableBytes(first).updateYear() == kToday.Year, opens);
}

void MainWindowTest::readOnlyLog_data()
{
    QTest::addColumn<int>("unwritable");
    QTest::newRow("read-only medium") << int(kReadOnlyMedium);
    QTest::newRow("read-only table and memo files") << int(kReadOnlyFiles);
    QTest::newRow("table passes the access check, its open for writing is refused") << int(kTableOpenRefused);
    QTest::newRow("memo passes the access check, its open for writing is refused") << int(kMemoOpenRefused);
}

void MainWindowTest::readOnlyLog()
{
    QFETCH(int, unwritable);
    // Only the read-only medium row leaves the folder itself unwritable, which decides where
    // Convert may write.
    const bool wholeFolder = unwritable == kReadOnlyMedium;
    const QString table = CopySample(*m_dir);
    const QString memo = m_dir->filePath(QStringLiteral("QUILLON.DBT"));
    const QString beside = m_dir->filePath(QStringLiteral("QUILLON.adi"));
    // Both files are kept as they were, to prove that nothing in the test writes to them.
    const QByteArray tableBefore = FileBytes(table);
    const QByteArray memoBefore = FileBytes(memo);
    QString failure;
    // The first two rows remove write permission; the last two let the access check pass and
    // refuse the open for writing.
    if (unwritable == kReadOnlyMedium || unwritable == kReadOnlyFiles) {
        m_readOnly =
            std::make_unique<ReadOnlyPaths>(wholeFolder ? QStringList{m_dir->path()} : QStringList{table, memo});
        failure = m_readOnly->failure();
    } else {
        m_appendOnly = std::make_unique<AppendOnlyFile>(unwritable == kTableOpenRefused ? table : memo);
        failure = m_appendOnly->failure();
    }
    // When a helper reports that it could not set up its restriction, the row is skipped with that
    // reason.
    if (!failure.isEmpty())
        QSKIP(qPrintable(failure));

    m_prompts->fileNames = {table};
    m_form->SpeedButton1Click();
    QVERIFY(m_prompts->errors.isEmpty());
    QVERIFY(logOpenState());
    QVERIFY(m_form->Dbf1.ReadOnly());
    // The read-only notice appears once, naming the table, as a plain message and not as an error.
    QCOMPARE(m_prompts->plainMessages, QStringList{apptexts::kReadOnlyNotice.arg(table)});

    // Typing, Insert, Ctrl+Delete and a changed memo (from F2 or the context menu) are
    // refused with the same message; nothing is asked.
    showAndActivate();
    QTest::keyClick(m_form->DBGrid1, Qt::Key_X);
    QTest::keyClick(m_form->DBGrid1, Qt::Key_Insert);
    QTest::keyClick(m_form->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    m_form->DBGrid1->setCurrentColumn(13);  // remarks, a memo
    m_prompts->memoTexts = {QStringLiteral("changed")};
    QTest::keyClick(m_form->DBGrid1, Qt::Key_F2);
    QCOMPARE(m_prompts->memoDialogs, 1);  // the memo can still be read
    {
        // So it can from the context menu.
        const std::unique_ptr<QMenu> menu = m_form->DBGrid1->createContextMenu();
        QAction* editMemo = menu->findChild<QAction*>(QStringLiteral("editMemoAction"));
        QVERIFY(editMemo && editMemo->isEnabled());
        m_prompts->memoTexts = {QStringLiteral("changed again")};
        editMemo->trigger();
    }
    QCOMPARE(m_prompts->memoDialogs, 2);
    QCOMPARE(m_prompts->memoShown.constLast(), m_prompts->memoShown.constFirst());
    // Five refusals, one each for the typing, Insert, Ctrl+Delete, the F2 memo change and the
    // context-menu memo change.
    QCOMPARE(m_prompts->errors, QStringList(5, apptexts::kReadOnlyRefusal));
    QVERIFY(m_prompts->questions.isEmpty());
    // No editor is left open, and the table stays in browse state.
    QVERIFY(!m_form->DBGrid1->isEditorOpen());
    QCOMPARE(m_form->Dbf1.State(), TDataSetState::dsBrowse);
    m_prompts->errors.clear();

    // Convert: beside the table when its folder takes the file, else where the user says,
    // starting in the home folder; cancelling writes nothing.
    QTemporaryDir home;
    // HOME is pointed at a scratch folder so the save dialog starts there; it is restored after
    // the second Convert.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString elsewhere = home.filePath(QStringLiteral("contest.adi"));
    // With the whole folder read-only, the first Convert asks where to save; the fake has no name
    // queued, so the dialog is cancelled and nothing is written.
    if (wholeFolder) {
        m_form->SpeedButton2Click();
        QCOMPARE(m_prompts->saveDialogs.size(), 1);
        QCOMPARE(m_prompts->saveDialogs.constFirst().constLast(), home.filePath(QStringLiteral("QUILLON.adi")));
        QVERIFY(QDir(home.path()).isEmpty());
        // The name queued here answers the save dialog of the next Convert.
        m_prompts->saveNames = {elsewhere};
    }
    m_form->SpeedButton2Click();
    qputenv("HOME", previousHome);
    QVERIFY(m_prompts->errors.isEmpty());
    // Two save dialogs when the folder is read-only; none when only the files are, since the
    // folder still takes the .adi file.
    QCOMPARE(m_prompts->saveDialogs.size(), wholeFolder ? 2 : 0);
    QCOMPARE(FileBytes(wholeFolder ? elsewhere : beside).count("<EOR>"), 13);
    QCOMPARE(QFile::exists(beside), !wholeFolder);

    // Close writes nothing.
    m_form->SpeedButton5Click();
    QVERIFY(!logOpenState());
    QVERIFY(m_prompts->errors.isEmpty());
    QCOMPARE(FileBytes(table), tableBefore);
    QCOMPARE(FileBytes(memo), memoBefore);

    // Writable again, the same log opens for writing, without the notice.
    m_readOnly.reset();
    m_appendOnly.reset();
    m_prompts->fileNames = {table};
    m_form->SpeedButton1Click();
    QVERIFY(logOpenState());
    QVERIFY(!m_form->Dbf1.ReadOnly());
    // Still just the notice from the read-only open; this open adds none.
    QCOMPARE(m_prompts->plainMessages.size(), 1);
}

// Builds the QApplication and runs every private slot in declaration order, with init and cleanup
// around each one.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
