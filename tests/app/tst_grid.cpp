// SPDX-License-Identifier: MIT
// The grid over the sample log: what it shows, moving through the dataset, cell and memo
// editing written back to the table, new and deleted records, refused values.
//
// Sample rows as the grid shows them (records 4, 9 and 14 of the file are deleted):
// row 0 = record 0 (N0CALL), row 1 = record 1 (ON7Z, has a memo), row 2 = record 2 (José),
// row 3 = record 3 (Müller), row 4 = record 5 ...
#include "AppTestSupport.h"
#include "DBGrid.h"
#include "FakeDataSet.h"
#include "FieldValidator.h"
#include "AnsiText.h"
#include "FormatSettings.h"
#include "FakePrompts.h"
#include "MemoText.h"
#include "SpeedButton.h"
#include "SysUtils.h"
#include "TableBytes.h"
#include "TableImage.h"
#include "Unit1.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Drives the log window's grid with key presses, scroll bar moves and context menus over a fresh
// copy of the sample table, then checks the grid's cells, the dataset's state and record number,
// and the bytes written to the table and memo files. init copies the sample into a new temporary
// directory and builds the form around fake prompts and help, so every test starts on row 0 in
// browse state, and cleanup tears all of it down again. The press and type helpers send keys to
// whatever widget has focus, so keys reach an open cell editor as a user's would. The prompts
// record questions, errors and memo dialogs for the checks, and can hand over to the program's
// real memo editor. Two of the tests call FieldValidator and the memo conversion functions
// directly, without the grid.
constexpr int kCall = 2;
// kCall, kFreq, kName and kRemarks are grid column indexes; they match the title row checked in
// firstScreenShowsTheLog, where "call" is column 2 and "remarks" the last of 14.
constexpr int kFreq = 3;
constexpr int kName = 11;
constexpr int kRemarks = 13;
// Counts deleted records as well: the 13 entries of kPresented plus the 3 deleted ones make 16.
// RecNo is one-based over this count, so the last record gives RecNo 16 and the scroll bar runs
// from 0 to 15.
constexpr int kRecordsInFile = 16;
/// Records the grid shows, in order (4, 9 and 14 are deleted).
constexpr int kPresented[] = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15};

/// The fake prompts, with the program's own memo editor dialog when a test asks for it.
class PromptsWithMemoDialog : public FakePrompts {
public:
    // With realMemoEditor set, it adds to the inherited memoDialogs and memoShown counters itself
    // and then opens the program's own dialog through QtUserPrompts, which edits the text in place
    // and returns that dialog's answer.
    bool editMemo(QWidget* parent, const QString& title, QString& text) override
    {
        if (!realMemoEditor)
            return FakePrompts::editMemo(parent, title, text);
        ++memoDialogs;
        memoShown.append(text);
        return QtUserPrompts().editMemo(parent, title, text);
    }
    // Only memoEditorKeepsTheMemosBytes turns this on; every other test gets the fake's answers.
    bool realMemoEditor = false;
};

/// Closes the memo editor dialog with OK once it shows, after typing keys at the end of
/// its text (none: OK without a change).
void PressOkInMemoEditor(QObject* scope, const QString& typedAtEnd)
{
    // Must be called before the key that opens the dialog, because the modal dialog blocks that
    // key press until this callback closes it; the block-scoped QObjects the caller passes bound
    // how long the watcher lasts.
    CloseModalWhenShown(scope, [typedAtEnd](QWidget* dialog) {
        auto* editor = dialog->findChild<QPlainTextEdit*>();
        if (editor && !typedAtEnd.isEmpty()) {
            // Typing at the end keeps the existing memo and appends to it, which is why the caller
            // expects the old memo followed by the new text.
            editor->moveCursor(QTextCursor::End);
            for (const QChar c : typedAtEnd) {
                // Each '\n' becomes a Return key press, so the editor receives the line break the
                // way a user would type it.
                if (c == u'\n')
                    QTest::keyClick(editor, Qt::Key_Return);
                else
                    QTest::keyClicks(editor, QString(c));
            }
        }
        // OK accepts the dialog; with nothing typed the text comes back as it was shown.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

}  // namespace

// QtTest runs each slot once per row that its _data sibling adds, and calls init before and
// cleanup after every run, so each case starts on an unmodified copy of the table.
class GridTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstScreenShowsTheLog();
    void navigationGoesThroughTheDataset();
    void scrollBarMapsRecordNumbers();
    void editedCellIsWrittenWhenTheRowIsLeft();
    void escapeCancelsCellThenRecord();
    void refusedValueKeepsTheEditorOpen_data();
    void refusedValueKeepsTheEditorOpen();
    void editorRefusesKeysAtOnce_data();
    void editorRefusesKeysAtOnce();
    void validatorFollowsTheField_data();
    void validatorFollowsTheField();
    void insertedRecordGoesToTheEnd();
    void downOnLastRowAppends();
    void untouchedNewRecordIsDroppedWhenFocusLeaves();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void memoIsEditedInItsDialog();
    void memoEditorKeepsTheMemosBytes();
    void memoEditorStoresOnlyWhatChanged_data();
    void memoEditorStoresOnlyWhatChanged();
    void convertReadsTheGridsOwnWrites();
    void contextMenuEnabledStates_data();
    void contextMenuEnabledStates();
    void contextMenuCommands();

private:
    // Keys go to the focused widget, so that while a cell editor is open they reach the editor
    // rather than the grid; with no focus widget, the grid takes them.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& text);
    // The dataset the grid shows, as a TDataSet so the tests see its state, record number and
    // fields.
    TDataSet& ds() { return m_form->Dbf1; }
    /// Reopens the log in the window's dataset, read-only or not, without its records if empty.
    void reopen(bool readOnly, bool empty);

    // Holds the copy of the sample table and its memo file; deleting it removes both.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PromptsWithMemoDialog> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    // Built from the prompts and help above, and so reset before them in cleanup.
    std::unique_ptr<TForm1> m_form;
    DBGrid* m_grid = nullptr;
    QString m_table;
    // Parent of objects a test creates for its own run, such as the context menu timer; cleanup
    // deletes it first, before the form those objects act on.
    std::unique_ptr<QObject> m_perTest;
};

void GridTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // CopySample returns the path of the copied table, or an empty path when the copy failed.
    m_table = CopySample(*m_dir);
    QVERIFY(!m_table.isEmpty());
    m_prompts = std::make_unique<PromptsWithMemoDialog>();
    m_help = std::make_unique<FakeHelp>();
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
    m_grid = m_form->DBGrid1;
    // Tests below rely on starting from row 0, record 0 (N0CALL), in browse state.
    OpenLogForTyping(*m_form, *m_prompts, m_table);
    m_perTest = std::make_unique<QObject>();
}

void GridTest::cleanup()
{
    // Reverse order of init: per-test objects, then the form, then the prompts and help it was
    // constructed with, and the directory last, after everything that may hold the table open.
    m_perTest.reset();
    m_form.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
}

void GridTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_grid;
    QTest::keyClick(target, key, modifiers);
}

// The first printable key on a cell opens its editor and puts the dataset into edit, as
// editedCellIsWrittenWhenTheRowIsLeft checks.
void GridTest::type(const QString& text) { TypeText(m_grid, text); }

void GridTest::firstScreenShowsTheLog()
{
    const QHeaderView* titles = m_grid->titleRow();
    // The title row has one section per field of the log, 14 in all.
    QCOMPARE(titles->count(), 14);
    const QStringList names = {"Date", "Time", "call", "freq", "mode", "sent", "rcvd",
                               "state", "iota", "qsl", "qmgr", "name", "note", "remarks"};
    for (int column = 0; column < names.size(); ++column)
        QCOMPARE(titles->model()->headerData(column, Qt::Horizontal).toString(), names[column]);

    // One record buffer per visible row, and the rows fill the grid.
    QVERIFY(m_grid->visibleRowCount() >= 5);
    // The dataset keeps exactly one record buffer per visible grid row.
    QCOMPARE(ds().BufferCount(), m_grid->visibleRowCount());
    QCOMPARE(m_grid->currentRow(), 0);
    QCOMPARE(m_grid->cellText(0, 0), QStringLiteral("19-Nov-2000"));
    QCOMPARE(m_grid->cellText(0, kCall), QStringLiteral("N0CALL"));
    QCOMPARE(m_grid->cellText(0, kFreq), QStringLiteral("14.025"));
    QCOMPARE(m_grid->cellText(2, kName), QString::fromUtf8("José"));
    QCOMPARE(m_grid->cellText(3, kName), QString::fromUtf8("Müller"));
    QCOMPARE(m_grid->cellText(4, kCall), QStringLiteral("EA8/PA0ZD"));  // record 4 is deleted
    // A memo cell shows its first line only.
    const QString memo = m_grid->cellText(1, kRemarks);
    QVERIFY(!memo.isEmpty());
    QVERIFY(!memo.contains(u'\n') && !memo.contains(u'\r'));
    // The bar's range follows record numbers rather than screen rows, so even a log that fits on
    // one screen would give a maximum above 0 here.
    QVERIFY(m_grid->verticalScrollBar()->maximum() > 0);
}

void GridTest::navigationGoesThroughTheDataset()
{
    // Ctrl+End goes to the last record, whose RecNo is 16 because deleted records are counted.
    press(Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();  // the scroll bar follows and must not move the dataset
    QVERIFY(ds().Eof());
    QCOMPARE(ds().RecNo(), kRecordsInFile);
    // The bar's value is the zero-based physical record number: RecNo 16 gives 15.
    QCOMPARE(m_grid->verticalScrollBar()->value(), kRecordsInFile - 1);
    QCOMPARE(m_grid->cellText(m_grid->currentRow(), kCall), QStringLiteral("SM3CYG"));

    press(Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(ds().Bof());
    // Ctrl+Home returns to record 0, RecNo 1, at the beginning of the dataset.
    QCOMPARE(ds().RecNo(), 1);

    const int rows = m_grid->visibleRowCount();
    // Ensures there are at least two records past the first page, so that kPresented[rows + 1]
    // exists for the later check.
    QVERIFY(rows + 1 < int(std::size(kPresented)));
    press(Qt::Key_PageDown);
    QCOMPARE(m_grid->currentRow(), rows - 1);
    // PageDown moves the dataset by one page and puts it on the bottom row; with 5 visible rows it
    // goes from presented index 0 to index 5, record 6, RecNo 7, shown on row 4.
    QCOMPARE(ds().RecNo(), kPresented[rows] + 1);
    // Up then two Downs leave the dataset one record further on, at kPresented[rows + 1].
    press(Qt::Key_Up);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    QCOMPARE(ds().RecNo(), kPresented[rows + 1] + 1);

    press(Qt::Key_Home, Qt::ControlModifier);
    // Without Ctrl, End moves within the record to its last column rather than to the last record.
    press(Qt::Key_End);
    QCOMPARE(m_grid->currentColumn(), kRemarks);
    press(Qt::Key_Tab);  // from the last column to the next record's first
    QCOMPARE(m_grid->currentColumn(), 0);
    QCOMPARE(ds().RecNo(), 2);
    press(Qt::Key_Backtab);
    QCOMPARE(m_grid->currentColumn(), kRemarks);
    QCOMPARE(ds().RecNo(), 1);
    QVERIFY(m_prompts->errors.isEmpty());
}

void GridTest::scrollBarMapsRecordNumbers()
{
    QScrollBar* bar = m_grid->verticalScrollBar();
    // Minimum 0 and maximum 15 cover all 16 records, the deleted ones included.
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), kRecordsInFile - 1);

    struct Drag {
        int position;
        int recNo;  // where the dataset lands
    };
    // Position 9 is deleted record 9: the dataset goes on to record 10.
    for (const Drag drag : {Drag{10, 11}, Drag{9, 11}, Drag{kRecordsInFile - 1, kRecordsInFile}, Drag{0, 1}, Drag{6, 7}}) {
        // The position is set between a press and a release, as a drag would be, and the record is
        // checked right after the release.
        bar->setSliderDown(true);
        bar->setSliderPosition(drag.position);
        bar->setSliderDown(false);
        QCOMPARE(ds().RecNo(), drag.recNo);
        // QTRY_COMPARE waits for the bar to follow the dataset; for position 9 the bar ends at 10,
        // the record actually reached.
        QTRY_COMPARE(bar->value(), drag.recNo - 1);
    }
    // The last drag left RecNo 7; one single step moves to RecNo 8.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(ds().RecNo(), 8);
    QVERIFY(m_prompts->errors.isEmpty());
}

void GridTest::editedCellIsWrittenWhenTheRowIsLeft()
{
    m_grid->setCurrentColumn(kCall);
    press(Qt::Key_Down);  // record 1, ON7Z
    type(QStringLiteral("DL1ABC"));
    QVERIFY(m_grid->isEditorOpen());
    QCOMPARE(ds().State(), TDataSetState::dsEdit);
    // While the dataset is in dsEdit the file still holds the old value; nothing reaches the table
    // until the record is posted.
    QCOMPARE(TableBytes(m_table).field(1, "call"), QByteArray("ON7Z"));  // nothing written yet

    press(Qt::Key_Down);
    QVERIFY(!m_grid->isEditorOpen());
    QCOMPARE(ds().State(), TDataSetState::dsBrowse);
    // Leaving the row posts the record, so the file and the cell both show the new call.
    QCOMPARE(TableBytes(m_table).field(1, "call"), QByteArray("DL1ABC"));
    QCOMPARE(m_grid->cellText(1, kCall), QStringLiteral("DL1ABC"));

    // F2 edits the present text; Enter ends the cell, leaving the row posts it.  A name
    // outside ASCII reaches the table in its code page.
    m_grid->setCurrentColumn(kName);
    press(Qt::Key_F2);
    // F2 opens the editor with the field's present text.
    QCOMPARE(m_grid->cellEditor()->text(), QString::fromUtf8("José"));
    // The typed letter lands after the present text, so the name becomes "José" followed by "é".
    type(QString::fromUtf8("é"));
    press(Qt::Key_Return);
    QVERIFY(!m_grid->isEditorOpen());
    // Moving up leaves row 2, which posts the changed name.
    press(Qt::Key_Up);
    QCOMPARE(TableBytes(m_table).field(2, "name"), QByteArray("Jos\x82\x82"));  // CP437 é
    QVERIFY(m_prompts->errors.isEmpty());
}

void GridTest::escapeCancelsCellThenRecord()
{
    m_grid->setCurrentColumn(kCall);
    // The whole file is kept to prove, at the end, that neither cancelled edit wrote anything.
    const QByteArray before = FileBytes(m_table);
    type(QStringLiteral("XX"));
    // The first Escape drops only the open cell editor's text, and the cell shows the record's
    // value again.
    press(Qt::Key_Escape);  // the cell edit
    QVERIFY(!m_grid->isEditorOpen());
    QCOMPARE(m_grid->cellText(0, kCall), QStringLiteral("N0CALL"));

    type(QStringLiteral("YY"));
    // Tab moves to the next column, which stores the typed value in the record without leaving the
    // row, so nothing is posted.
    press(Qt::Key_Tab);  // the value reaches the record, which stays in editing
    QCOMPARE(ds().State(), TDataSetState::dsEdit);
    QCOMPARE(m_grid->cellText(0, kCall), QStringLiteral("YY"));
    // With no editor open, Escape cancels the whole record edit and brings back the value read
    // from the table.
    press(Qt::Key_Escape);  // the record edit
    QCOMPARE(ds().State(), TDataSetState::dsBrowse);
    QCOMPARE(m_grid->cellText(0, kCall), QStringLiteral("N0CALL"));
    QCOMPARE(FileBytes(m_table), before);
}

void GridTest::refusedValueKeepsTheEditorOpen_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    // The expected error text must match the prompt's message exactly, as the test compares the
    // whole list of errors.
    QTest::newRow("not in CP1252")
        << kName << QString::fromUtf8("Łukasz")
        << QString::fromUtf8("The character 'Ł' (U+0141) cannot be stored in this log, which holds only "
                             "Western European (Windows-1252) characters.");
}

void GridTest::refusedValueKeepsTheEditorOpen()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    const QByteArray before = FileBytes(m_table);
    m_grid->setCurrentColumn(column);
    type(typed);
    // Down tries to end the cell and leave the row; the refused value stops both and raises one
    // error.
    press(Qt::Key_Down);
    QCOMPARE(m_prompts->errors, QStringList{error});
    // Nothing is lost: the editor keeps the text, the record stays current and unchanged.
    QVERIFY(m_grid->isEditorOpen());
    QCOMPARE(m_grid->cellEditor()->text(), typed);
    // RecNo 1 is record 0, where the test began.
    QCOMPARE(ds().RecNo(), 1);
    QCOMPARE(FileBytes(m_table), before);

    // The first Escape closes the cell editor, the second cancels the record edit, as in
    // escapeCancelsCellThenRecord.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    QCOMPARE(ds().State(), TDataSetState::dsBrowse);
    // Moving down now works and raises no second error, so the refused text never reached the
    // record.
    press(Qt::Key_Down);
    QCOMPARE(ds().RecNo(), 2);
    QCOMPARE(m_prompts->errors.size(), 1);
    QCOMPARE(FileBytes(m_table), before);
}

void GridTest::editorRefusesKeysAtOnce_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // A null QString marks "no editor"; an empty but non-null one would mean an editor left with
    // no text.
    QTest::addColumn<QString>("kept");  ///< the editor's text; null: no editor opened
    QTest::addColumn<int>("refused");
    QTest::newRow("call C(13) takes 13 characters")
        << kCall << QStringLiteral("ABCDEFGHIJKLMN") << QStringLiteral("ABCDEFGHIJKLM") << 1;
    // Three keys are refused: the "x", the second ".", and the final "e" of a second exponent,
    // leaving "-14.02e2".
    QTest::newRow("freq N(10,3) takes a number")
        << kFreq << QStringLiteral("-1x4.0.2e2e") << QStringLiteral("-14.02e2") << 3;
    // 1234567.000 would be 11 characters.
    QTest::newRow("freq N(10,3) takes six integer digits")
        << kFreq << QStringLiteral("1234567") << QStringLiteral("123456") << 1;
    // The last "9" is refused because 1e-999 lies beyond a double's range while 1e-99 does not.
    QTest::newRow("freq N(10,3) takes no number beyond a double")
        << kFreq << QStringLiteral("1e-999") << QStringLiteral("1e-99") << 1;
    // The single key is refused before any editor opens, so the record never enters edit.
    QTest::newRow("a first key that cannot start a number") << kFreq << QStringLiteral("a") << QString() << 1;
}

void GridTest::editorRefusesKeysAtOnce()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, refused);
    const QByteArray before = FileBytes(m_table);
    // Counts keyRefused emissions, one for each key the editor turned away.
    QSignalSpy refusals(m_grid, &DBGrid::keyRefused);
    m_grid->setCurrentColumn(column);
    type(typed);
    QCOMPARE(refusals.size(), refused);
    QCOMPARE(m_grid->isEditorOpen(), !kept.isNull());
    if (kept.isNull()) {
        QCOMPARE(ds().State(), TDataSetState::dsBrowse);  // the refused key started no edit
    } else {
        QCOMPARE(m_grid->cellEditor()->text(), kept);
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
    }
    QVERIFY(m_prompts->errors.isEmpty());
    // Refused keys never reach the table, and Escape drops what was accepted.
    QCOMPARE(FileBytes(m_table), before);
}

void GridTest::validatorFollowsTheField_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    // Kept as ints because the columns are declared as int; the test casts them back.
    const int ok = QValidator::Acceptable, partial = QValidator::Intermediate, no = QValidator::Invalid;
    const int text = int(TFieldType::ftString), small = int(TFieldType::ftSmallint);
    const int large = int(TFieldType::ftLargeint), real = int(TFieldType::ftFloat);
    const int date = int(TFieldType::ftDate), logical = int(TFieldType::ftBoolean);
    const QString named = QStringLiteral("dd-mmm-yyyy"), dotted = QStringLiteral("dd.mm.yyyy");
    QTest::newRow("C(3), full") << text << 3 << 0 << '.' << named << "abc" << ok;
    QTest::newRow("C(3), one too many") << text << 3 << 0 << '.' << named << "abcd" << no;
    QTest::newRow("N(4), negative") << small << 4 << 0 << '.' << named << "-999" << ok;
    QTest::newRow("N(4), too wide") << small << 4 << 0 << '.' << named << "12345" << no;
    // "-9999" is five characters, one more than the width of 4.
    QTest::newRow("N(4), the minus sign takes a place") << small << 4 << 0 << '.' << named << "-9999" << no;
    QTest::newRow("N(4), plus sign not stored") << small << 4 << 0 << '.' << named << "+9999" << ok;
    // Stored as "12", which fits in 4.
    QTest::newRow("N(4), leading zeros not stored") << small << 4 << 0 << '.' << named << "000012" << ok;
    QTest::newRow("N(4), a sign alone") << small << 4 << 0 << '.' << named << "-" << partial;
    QTest::newRow("N(4), a decimal point") << small << 4 << 0 << '.' << named << "1.5" << no;
    QTest::newRow("N(20), the largest 64-bit value")
        << large << 20 << 0 << '.' << named << "9223372036854775807" << ok;
    // One more than the largest signed 64-bit value.
    QTest::newRow("N(20), beyond 64 bits") << large << 20 << 0 << '.' << named << "9223372036854775808" << no;
    // Width 0 selects the dataset that gives no width, where a small integer is limited to 16
    // bits: 32767 is the largest, so 32768 is refused.
    QTest::newRow("small integer of no known width, beyond 16 bits")
        << small << 0 << 0 << '.' << named << "32768" << no;
    QTest::newRow("N(10,3), exponent") << real << 10 << 3 << '.' << named << "-1.5e-3" << ok;
    // An exponent letter with no digits yet can still become valid, so it is Intermediate.
    QTest::newRow("N(10,3), exponent begun") << real << 10 << 3 << '.' << named << "1E" << partial;
    QTest::newRow("N(10,3), exponent first") << real << 10 << 3 << '.' << named << "e5" << no;
    QTest::newRow("N(10,3), two points") << real << 10 << 3 << '.' << named << "1.2.3" << no;
    QTest::newRow("N(10,3), decimal comma") << real << 10 << 3 << ',' << named << "14,025" << ok;
    // "." and "," are both the decimal point, whatever the settings' separator.
    QTest::newRow("N(10,3), point under a comma") << real << 10 << 3 << ',' << named << "14.025" << ok;
    QTest::newRow("N(10,3), comma under a point") << real << 10 << 3 << '.' << named << "14,025" << ok;
    // With both characters taken as decimal points, "1.2,3" has two of them.
    QTest::newRow("N(10,3), a point and a comma") << real << 10 << 3 << ',' << named << "1.2,3" << no;
    // Any decimal separator is refused in an integer field.
    QTest::newRow("N(4), a decimal comma") << small << 4 << 0 << ',' << named << "1,5" << no;
    // Stored with three decimals: 123456.000 fills the width, 1234567.000 is one too many.
    QTest::newRow("N(10,3), six integer digits") << real << 10 << 3 << '.' << named << "123456" << ok;
    QTest::newRow("N(10,3), seven integer digits") << real << 10 << 3 << '.' << named << "1234567" << no;
    QTest::newRow("N(10,3), the minus sign takes a place") << real << 10 << 3 << '.' << named << "-123456" << no;
    QTest::newRow("N(10,3), plus sign not stored") << real << 10 << 3 << '.' << named << "+123456" << ok;
    // Extra decimals are not refused because the stored value is rounded to three, here 14.025.
    QTest::newRow("N(10,3), more decimals are rounded") << real << 10 << 3 << '.' << named << "14.02549" << ok;
    // 1.5e6 is 1500000, seven integer digits and eleven characters once stored with three
    // decimals; 1.5e5 is 150000, six digits, which fits.
    QTest::newRow("N(10,3), an exponent past the width") << real << 10 << 3 << '.' << named << "1.5e6" << no;
    QTest::newRow("N(10,3), an exponent within it") << real << 10 << 3 << '.' << named << "1.5e5" << ok;
    QTest::newRow("N(4,1), two integer digits") << real << 4 << 1 << '.' << named << "-9.9" << ok;
    // "100" would be stored as "100.0", five characters in a width of 4.
    QTest::newRow("N(4,1), three") << real << 4 << 1 << '.' << named << "100" << no;
    // Too many integer digits for fixed-point text: the table writes an exponent ("1E11"),
    // which must keep every digit.
    QTest::newRow("N(10,3), kept with an exponent") << real << 10 << 3 << '.' << named << "1e11" << ok;
    // Eleven nines cannot be stored in fixed point within width 10, and an exponent form that fits
    // would round away digits.
    QTest::newRow("N(10,3), rounded by an exponent") << real << 10 << 3 << '.' << named << "99999999999" << no;
    QTest::newRow("float, beyond a double") << real << 0 << 0 << '.' << named << "1e999" << no;
    QTest::newRow("date, month name") << date << 8 << 0 << '.' << named << "19-Nov-2000" << ok;
    // A month name begun is already Acceptable, not just Intermediate.
    QTest::newRow("date, month name begun") << date << 8 << 0 << '.' << named << "19-no" << ok;
    QTest::newRow("date, no such month") << date << 8 << 0 << '.' << named << "19-Nox" << no;
    // The ISO form is accepted alongside the settings' own format.
    QTest::newRow("date, ISO") << date << 8 << 0 << '.' << named << "2000-11-19" << ok;
    QTest::newRow("date, other separator") << date << 8 << 0 << '.' << named << "19/11/2000" << no;
    QTest::newRow("date, too long") << date << 8 << 0 << '.' << named << "19-Nov-20000" << no;
    QTest::newRow("date, dotted") << date << 8 << 0 << '.' << dotted << "19.11.2000" << ok;
    // With a numeric date format, month names are refused.
    QTest::newRow("date, no names in a numeric format") << date << 8 << 0 << '.' << dotted << "19.Nov" << no;
    QTest::newRow("logical, letter") << logical << 1 << 0 << '.' << named << "t" << ok;
    // The start of a logical word can still be completed, so it is Intermediate.
    QTest::newRow("logical, word begun") << logical << 1 << 0 << '.' << named << "fa" << partial;
    QTest::newRow("logical, no word") << logical << 1 << 0 << '.' << named << "x" << no;
}

void GridTest::validatorFollowsTheField()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(int, decimals);
    QFETCH(char, separator);
    QFETCH(QString, dateFormat);
    QFETCH(QString, text);
    QFETCH(int, state);
    TFormatSettings settings;
    settings.DecimalSeparator = separator;
    settings.ShortDateFormat = dateFormat.toStdString();
    // The field of a one-field table of that width, or, where no width is known, of a
    // dataset that tells none.
    const auto kind = static_cast<TFieldType>(type);
    // Holds the one-field table written below and removes it when the test ends.
    testimage::TempDir dir;
    fake::FakeDataSet loose({{"value", kind, 8}});
    TDbf table;
    TDataSet* ds = &loose;
    // With a width, a one-field table image is written with the letter for the field's kind (C, D,
    // L or N) and opened read-only.
    if (width > 0) {
        const char letter = kind == TFieldType::ftString    ? 'C'
                            : kind == TFieldType::ftDate    ? 'D'
                            : kind == TFieldType::ftBoolean ? 'L'
                                                            : 'N';
        testimage::Table image;
        image.fields = {{"VALUE", letter, width, decimals}};
        table.SetFileName(dir.Write("FIELD.DBF", image.Build()));
        table.SetReadOnly(true);
        ds = &table;
    }
    ds->Open();
    // Confirms the table maps its letter and width to the expected field type; for example N(4,0)
    // gives ftSmallint, N(20) ftLargeint and N(10,3) ftFloat in the rows above.
    QCOMPARE(int(ds->Fields(0).DataType()), type);
    const FieldValidator validator(ds->Fields(0), settings);
    // The cursor sits at the end of the text, as it would after typing it.
    int position = static_cast<int>(text.size());
    QCOMPARE(int(validator.validate(text, position)), state);
}

void GridTest::insertedRecordGoesToTheEnd()
{
    m_grid->setCurrentColumn(kCall);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Insert);
    QCOMPARE(ds().State(), TDataSetState::dsInsert);
    // The new row appears at row 2 on screen even though it will be stored at the end of the file.
    QCOMPARE(m_grid->currentRow(), 2);  // the new row stands where Insert was pressed
    type(QStringLiteral("NEW1"));
    // One press saves the new row at the end of the table and goes on below it, to the
    // next new row.
    press(Qt::Key_Down);
    QCOMPARE(ds().State(), TDataSetState::dsInsert);
    QVERIFY(!ds().Modified());
    // The saved row sits just above the current, new one.
    QCOMPARE(m_grid->cellText(m_grid->currentRow() - 1, kCall), QStringLiteral("NEW1"));
    press(Qt::Key_Escape);  // the untouched next row is dropped; the saved one is the last
    QCOMPARE(ds().State(), TDataSetState::dsBrowse);
    QCOMPARE(ds().RecordCount(), kRecordsInFile + 1);
    // After the next new row is dropped, the saved record is current: RecNo 17, the 17th record in
    // the file.
    QCOMPARE(ds().RecNo(), kRecordsInFile + 1);
    QCOMPARE(m_grid->cellText(m_grid->currentRow(), kCall), QStringLiteral("NEW1"));
    const TableBytes table(m_table);
    QCOMPARE(table.recordsInFile(), kRecordsInFile + 1);
    QCOMPARE(table.field(kRecordsInFile, "call"), QByteArray("NEW1"));
    // A blank deletion flag marks a live record; deleteAsksFirst expects '*' for a deleted one.
    QCOMPARE(table.deletionFlag(kRecordsInFile), ' ');
    QVERIFY(m_prompts->errors.isEmpty());
}

void GridTest::downOnLastRowAppends()
{
    m_grid->setCurrentColumn(kCall);
    press(Qt::Key_End, Qt::ControlModifier);
    // Down on the last row starts a new record instead of moving.
    press(Qt::Key_Down);
    QCOMPARE(ds().State(), TDataSetState::dsInsert);
    press(Qt::Key_Down);  // nothing below an untouched new row
    QCOMPARE(ds().State(), TDataSetState::dsInsert);
    type(QStringLiteral("APP1"));
    // Leaving the new row posts it as record 16, the 17th in the file.
    press(Qt::Key_Up);  // leaving the row posts it
    QCOMPARE(ds().State(), TDataSetState::dsBrowse);
    QCOMPARE(TableBytes(m_table).field(kRecordsInFile, "call"), QByteArray("APP1"));
    // The header's record count is only checked after SpeedButton5Click.
    m_form->SpeedButton5Click();
    QCOMPARE(TableBytes(m_table).headerRecordCount(), kRecordsInFile + 1);
    QVERIFY(m_prompts->errors.isEmpty());
}

void GridTest::untouchedNewRecordIsDroppedWhenFocusLeaves()
{
    press(Qt::Key_Insert);
    QCOMPARE(ds().State(), TDataSetState::dsInsert);
    // Moving focus away from the grid ends the untouched insert; QTRY_COMPARE waits for the focus
    // change to be handled.
    m_form->SpeedButton1->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(ds().State(), TDataSetState::dsBrowse);
    // The dropped record leaves no trace in the dataset or the file.
    QCOMPARE(ds().RecordCount(), kRecordsInFile);
    QCOMPARE(TableBytes(m_table).recordsInFile(), kRecordsInFile);

    // One with a value is kept.
    m_grid->setFocus();
    // The grid must have focus again before Insert is pressed, since press sends keys to the focus
    // widget.
    QTRY_VERIFY(m_grid->hasFocus());
    press(Qt::Key_Insert);
    type(QStringLiteral("KEEP"));
    m_form->SpeedButton1->setFocus(Qt::TabFocusReason);
    // A new record holding a typed value stays in dsInsert when focus leaves, rather than being
    // dropped or posted.
    QTRY_VERIFY(ds().Modified());  // the typed value reached the record
    QCOMPARE(ds().State(), TDataSetState::dsInsert);
    QVERIFY(m_prompts->errors.isEmpty());
}

void GridTest::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void GridTest::deleteAsksFirst()
{
    QFETCH(bool, answer);
    // Sets the answer the fake gives to the next question.
    m_prompts->answerYes = answer;
    press(Qt::Key_Down);  // record 1, ON7Z
    // Ctrl+Delete asks first; the row is only deleted on a yes.
    press(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_prompts->questions, QStringList{QStringLiteral("Delete record?")});
    const TableBytes table(m_table);
    QCOMPARE(table.deletionFlag(1), answer ? '*' : ' ');
    // Deletion only flags the record: the file still holds 16 records.
    QCOMPARE(table.recordsInFile(), kRecordsInFile);
    // On yes, row 1 shows the next live record, whose call is 4X5P.
    QCOMPARE(m_grid->cellText(1, kCall), answer ? QStringLiteral("4X5P") : QStringLiteral("ON7Z"));
    QCOMPARE(m_grid->currentRow(), 1);  // the next record became current
    QVERIFY(m_prompts->errors.isEmpty());
}

void GridTest::memoIsEditedInItsDialog()
{
    m_grid->setCurrentColumn(kRemarks);
    press(Qt::Key_Down);  // record 1 has a memo
    // The memo file next to the copied table.
    const QString memoPath = m_dir->filePath(QStringLiteral("QUILLON.DBT"));
    // The text the fake dialog will return for the next memo edit.
    m_prompts->memoTexts = {QStringLiteral("Worked on a new antenna\r\nsecond line")};
    press(Qt::Key_F2);
    // F2 on a memo cell opens the memo dialog instead of an in-cell editor.
    QCOMPARE(m_prompts->memoDialogs, 1);
    QVERIFY(!m_prompts->memoShown.constFirst().isEmpty());  // the dialog showed the old text
    QCOMPARE(ds().State(), TDataSetState::dsEdit);
    QVERIFY(!FileBytes(memoPath).contains("Worked on a new antenna"));  // held until the post
    // The cell shows the first line of the edited memo before the record is posted.
    QCOMPARE(m_grid->cellText(1, kRemarks), QStringLiteral("Worked on a new antenna"));
    // Row 6 is record 7, which has a memo of its own.
    QVERIFY(m_grid->cellText(6, kRemarks) != QStringLiteral("Worked on a new antenna"));

    // Leaving the row posts the record and writes the memo with its CR LF.
    press(Qt::Key_Down);
    QCOMPARE(ds().State(), TDataSetState::dsBrowse);
    QVERIFY(FileBytes(memoPath).contains("Worked on a new antenna\r\nsecond line"));

    // A text that CP1252 cannot hold is refused, and the dialog comes back with it.
    m_prompts->memoTexts = {QString::fromUtf8("Ω")};
    press(Qt::Key_F2);
    // memoDialogs counts across the test, so 3 means two dialogs for this F2 after the one above.
    QCOMPARE(m_prompts->memoDialogs, 3);  // refused, shown again, cancelled
    QCOMPARE(m_prompts->memoShown.constLast(), QString::fromUtf8("Ω"));
    QCOMPARE(m_prompts->errors.size(), 1);
}

// The program's memo editor shows line breaks as lines.  OK without a change leaves the
// record alone; a change is stored with CR LF line breaks, and the bytes the user did not
// touch (a bare LF, a control byte) stay as they were.
void GridTest::memoEditorKeepsTheMemosBytes()
{
    // Holds a CR LF, a bare LF and a control byte, so the check can see which bytes survive the
    // editor.
    const std::string memo = "first\r\nsecond\nthird\x01\r\nfourth";
    ds().Edit();
    // Written through the dataset and posted, so the memo file holds exactly these bytes before
    // the editor is used.
    ds().FieldByName("remarks").SetAsString(memo);
    ds().Post();
    const QString memoPath = m_dir->filePath(QStringLiteral("QUILLON.DBT"));
    const QByteArray tableBefore = FileBytes(m_table);
    const QByteArray memoBefore = FileBytes(memoPath);
    QVERIFY(memoBefore.contains(QByteArray::fromStdString(memo)));

    // From here on, F2 opens the program's own memo dialog.
    m_prompts->realMemoEditor = true;
    m_grid->setCurrentColumn(kRemarks);
    {
        // The scope ends after F2 returns, removing this watcher before the next one is set up.
        QObject scope;
        PressOkInMemoEditor(&scope, QString());
        press(Qt::Key_F2);
    }
    // CR LF and the bare LF both show as "\n"; the control byte is shown as it is.
    QCOMPARE(m_prompts->memoShown.constLast(), QStringLiteral("first\nsecond\nthird\x01\nfourth"));
    QCOMPARE(ds().State(), TDataSetState::dsBrowse);
    QCOMPARE(FileBytes(m_table), tableBefore);
    // OK with no change writes neither the table nor the memo file.
    QCOMPARE(FileBytes(memoPath), memoBefore);

    {
        QObject scope;
        PressOkInMemoEditor(&scope, QStringLiteral("\nfifth"));
        press(Qt::Key_F2);
    }
    // A changed memo puts the record in dsEdit; only the Post writes it.
    QCOMPARE(ds().State(), TDataSetState::dsEdit);
    ds().Post();
    // The new line break is stored as CR LF, while the old bare LF and the control byte keep their
    // bytes.
    QCOMPARE(ds().FieldByName("remarks").AsString(), memo + "\r\nfifth");
}

void GridTest::memoEditorStoresOnlyWhatChanged_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("refusal");

    // A CR LF, a bare LF, a lone CR, a byte Windows-1252 leaves undefined and a control
    // byte; the editor shows the first three as line breaks and the undefined byte as U+FFFD.
    const QByteArray memo("one\r\ntwo\nthree\rfour\x81" "five\x01");
    const QString shown = QStringLiteral("one\ntwo\nthree\nfour\uFFFDfive\x01");
    // Rows added through this lambda must be stored, so their refusal is empty.
    const auto row = [](const char* name, const QByteArray& stored, const QString& edited, const QByteArray& expected) {
        QTest::newRow(name) << stored << edited << expected << QString();
    };
    row("no edit", memo, shown, memo);
    row("typed at the start", memo, "X" + shown, "X" + memo);
    // A new line break is written as CR LF.
    row("line typed at the start", memo, "new\n" + shown, "new\r\n" + memo);
    row("typed before a CR LF", memo, QStringLiteral("oneX\ntwo\nthree\nfour\uFFFDfive\x01"),
        QByteArray("oneX\r\ntwo\nthree\rfour\x81" "five\x01"));
    row("typed after a CR LF", memo, QStringLiteral("one\nXtwo\nthree\nfour\uFFFDfive\x01"),
        QByteArray("one\r\nXtwo\nthree\rfour\x81" "five\x01"));
    // Deleting the break removes both of its bytes.
    row("CR LF deleted", memo, QStringLiteral("onetwo\nthree\nfour\uFFFDfive\x01"),
        QByteArray("onetwo\nthree\rfour\x81" "five\x01"));
    row("typed before a bare LF", memo, QStringLiteral("one\ntwoX\nthree\nfour\uFFFDfive\x01"),
        QByteArray("one\r\ntwoX\nthree\rfour\x81" "five\x01"));
    row("line typed after a bare LF", memo, QStringLiteral("one\ntwo\nnew\nthree\nfour\uFFFDfive\x01"),
        QByteArray("one\r\ntwo\nnew\r\nthree\rfour\x81" "five\x01"));
    row("typed before a lone CR", memo, QStringLiteral("one\ntwo\nthreeX\nfour\uFFFDfive\x01"),
        QByteArray("one\r\ntwo\nthreeX\rfour\x81" "five\x01"));
    row("typed after a lone CR", memo, QStringLiteral("one\ntwo\nthree\nXfour\uFFFDfive\x01"),
        QByteArray("one\r\ntwo\nthree\rXfour\x81" "five\x01"));
    row("typed before an undefined byte", memo, QStringLiteral("one\ntwo\nthree\nfourX\uFFFDfive\x01"),
        QByteArray("one\r\ntwo\nthree\rfourX\x81" "five\x01"));
    row("letter before an undefined byte replaced", memo, QStringLiteral("one\ntwo\nthree\nfouR\uFFFDfive\x01"),
        QByteArray("one\r\ntwo\nthree\rfouR\x81" "five\x01"));
    row("undefined byte deleted", memo, QStringLiteral("one\ntwo\nthree\nfourfive\x01"),
        QByteArray("one\r\ntwo\nthree\rfourfive\x01"));
    row("typed after the control byte at the end", memo, shown + "X", memo + "X");
    // U+20AC and U+00E9 are written as the page's bytes 0x80 and 0xE9.
    row("letters of the page typed", memo, QStringLiteral("\u20AC\u00E9") + shown, "\x80\xE9" + memo);
    // Text the user did not touch keeps its bytes between two changes as well.
    row("typed at both ends", memo, "X" + shown + "Y", "X" + memo + "Y");
    row("typed around a bare LF", memo, QStringLiteral("oneX\ntwo\nthreeY\nfour\uFFFDfive\x01"),
        QByteArray("oneX\r\ntwo\nthreeY\rfour\x81" "five\x01"));
    // The moved word and the undefined byte keep their bytes, and the lone CR after "three" stays
    // a lone CR.
    row("word moved across an undefined byte", memo, QStringLiteral("one\ntwo\nthree\n\uFFFDfourfive\x01"),
        QByteArray("one\r\ntwo\nthree\r\x81" "fourfive\x01"));
    // Brought together, a lone CR and a bare LF would be one line break.
    row("deleted between a lone CR and a bare LF", QByteArray("a\rX\nb"), QStringLiteral("a\n\nb"),
        QByteArray("a\r\n\nb"));
    // With no stored bytes, every break is new and becomes CR LF.
    row("typed into an empty memo", QByteArray(), QStringLiteral("a\nb"), QByteArray("a\r\nb"));

    QTest::newRow("character the page lacks") << memo << QStringLiteral("\u03C9") + shown << QByteArray()
                                              << QStringLiteral("The character '\u03C9' (U+03C9) cannot be stored in this log");
    // A typed U+FFFD stands for no byte of the page, so it is refused even though the editor shows
    // one for the undefined byte.
    QTest::newRow("undefined byte copied") << memo << shown + QStringLiteral("\uFFFD") << QByteArray()
                                           << QStringLiteral("The character '\uFFFD' (U+FFFD) cannot be stored in this log");
}

void GridTest::memoEditorStoresOnlyWhatChanged()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, edited);
    QFETCH(QByteArray, expected);
    QFETCH(QString, refusal);
    // The expected bytes assume Windows-1252 as the ANSI code page.
    QCOMPARE(AnsiCodePage(), 1252);

    const std::string bytes = stored.toStdString();
    // The view keeps what the editor shows, alongside the stored bytes, so memoFromEditor can tell
    // which parts of the edited text the user left untouched.
    const MemoEditorText view = memoForEditor(bytes);
    try {
        // Throws Exception for a character the page cannot hold; otherwise returns the bytes to
        // store.
        const std::string result = memoFromEditor(bytes, view, edited);
        QVERIFY2(refusal.isEmpty(), "stored a character the page lacks");
        QCOMPARE(QByteArray::fromStdString(result), expected);
        // Opened again, the memo shows as the user left it.
        QCOMPARE(memoForEditor(result).shown, edited);
    } catch (const Exception& error) {
        // A refusal only passes when the row expects one and the message starts with the expected
        // text.
        QVERIFY2(QString::fromStdString(error.Message()).startsWith(refusal) && !refusal.isEmpty(), error.what());
    }
}

void GridTest::convertReadsTheGridsOwnWrites()
{
    // The rows on screen were read through the table's read-ahead; a changed and an
    // appended record must reach the ADIF file as written, not as first read.
    m_grid->setCurrentColumn(kCall);
    press(Qt::Key_Down);  // record 1, ON7Z
    type(QStringLiteral("DL1ABC"));
    press(Qt::Key_Down);
    press(Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_Down);
    type(QStringLiteral("NEW1"));
    press(Qt::Key_Up);
    QCOMPARE(ds().State(), TDataSetState::dsBrowse);
    // SpeedButton2Click writes the ADIF file next to the table.
    m_form->SpeedButton2Click();
    QVERIFY(m_prompts->errors.isEmpty());
    const QByteArray adif = FileBytes(m_dir->filePath(QStringLiteral("QUILLON.adi")));
    // 13 live records plus the appended one give 14 records.
    QCOMPARE(adif.count("<EOR>"), 14);
    QVERIFY(adif.contains("<CALL:6>DL1ABC "));
    QVERIFY(adif.contains("<CALL:4>NEW1 "));
    // The changed call replaced ON7Z, so the old value read into the grid does not reach the file.
    QVERIFY(!adif.contains("ON7Z"));
}

void GridTest::reopen(bool readOnly, bool empty)
{
    TDbf& dbf = m_form->Dbf1;
    // The table must be closed before its file is changed.
    dbf.Close();
    if (empty) {
        // The header says 0 records and the file ends after it.
        QFile file(m_table);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const int headerSize = TableBytes(m_table).headerSize();
        file.seek(4);
        // The four zero bytes at offset 4 make the header's record count read 0.
        file.write(QByteArray(4, '\0'));
        // Cutting the file at the header's size leaves no record bytes after it.
        QVERIFY(file.resize(headerSize));
    }
    // Set while the table is closed, then the table is opened again with SetActive.
    dbf.SetReadOnly(readOnly);
    dbf.SetActive(true);
    QVERIFY(dbf.Active());
}

void GridTest::contextMenuEnabledStates_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("enabled");
    const QString insert = QStringLiteral("insertRecordAction"), remove = QStringLiteral("deleteRecordAction"),
                  memo = QStringLiteral("editMemoAction"), copy = QStringLiteral("copyAction");
    QTest::newRow("character cell") << false << false << false << kCall << QStringList{insert, remove, copy};
    QTest::newRow("memo cell") << false << false << false << kRemarks << QStringList{insert, remove, memo, copy};
    QTest::newRow("new record") << false << false << true << kRemarks << QStringList{insert, remove, memo, copy};
    // With no record, only inserting makes sense.
    QTest::newRow("empty log") << false << true << false << kRemarks << QStringList{insert};
    // Edit memo opens the memo to read, as F2 does.
    QTest::newRow("read-only, memo cell") << true << false << false << kRemarks << QStringList{memo, copy};
    // A read-only empty log enables nothing.
    QTest::newRow("read-only, empty") << true << true << false << kCall << QStringList{};
}

void GridTest::contextMenuEnabledStates()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, empty);
    QFETCH(bool, inserting);
    QFETCH(int, column);
    QFETCH(QStringList, enabled);
    // init already opened the log writable with its records, so only the other cases reopen it.
    if (readOnly || empty)
        reopen(readOnly, empty);
    if (inserting)
        press(Qt::Key_Insert);
    m_grid->setCurrentColumn(column);
    // The menu is built for the current cell and owned by the test, without being shown.
    const std::unique_ptr<QMenu> menu = m_grid->createContextMenu();
    // The grid's entries come first, in this order; the window's own may follow.
    QStringList entries, on;
    for (const QAction* action : menu->actions()) {
        // Separators are skipped and only the first four entries are collected, so the window's
        // own entries after them do not affect the checks.
        if (action->isSeparator() || entries.size() == 4)
            continue;
        entries.append(action->objectName());
        if (action->isEnabled())
            on.append(action->objectName());
    }
    QCOMPARE(entries, (QStringList{"insertRecordAction", "deleteRecordAction", "editMemoAction", "copyAction"}));
    QCOMPARE(on, enabled);
    QVERIFY(m_prompts->errors.isEmpty());
}

void GridTest::contextMenuCommands()
{
    // A right click makes the clicked cell current, then shows the menu; Copy takes the
    // cell's text.
    QStringList shown;
    // Polls every 20 ms for the popup, because the context menu event does not return while the
    // menu is open; parenting to m_perTest lets cleanup remove the timer if no menu appears.
    auto* closer = new QTimer(m_perTest.get());
    closer->setInterval(20);
    connect(closer, &QTimer::timeout, closer, [&shown, closer] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stops at once so the callback runs only for this one menu.
        closer->stop();
        for (const QAction* action : menu->actions())
            shown.append(action->text());
        // Copy is triggered before closing, so the clipboard holds the clicked cell's text.
        menu->findChild<QAction*>(QStringLiteral("copyAction"))->trigger();
        menu->close();
    });
    closer->start();
    // Row 2 is record 2, whose name is José.
    const QPoint at = m_grid->cellRect(2, kName).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, m_grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m_grid->viewport(), &click);
    QVERIFY(!shown.isEmpty());
    // The right click made record 2 current: RecNo 3.
    QCOMPARE(ds().RecNo(), 3);
    QCOMPARE(m_grid->currentColumn(), kName);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("José"));

    // The other entries act as their keys do.
    auto run = [this](const char* name) {
        const std::unique_ptr<QMenu> menu = m_grid->createContextMenu();
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY(action && action->isEnabled());
        action->trigger();
    };
    run("deleteRecordAction");
    QCOMPARE(m_prompts->questions, QStringList{QStringLiteral("Delete record?")});
    // Record 2, current after the right click, is flagged deleted in the file.
    QCOMPARE(TableBytes(m_table).deletionFlag(2), '*');
    run("insertRecordAction");
    QCOMPARE(ds().State(), TDataSetState::dsInsert);
    press(Qt::Key_Escape);
    // The untouched new record dropped by Escape leaves the record count at kRecordsInFile.
    QCOMPARE(ds().RecordCount(), kRecordsInFile);

    press(Qt::Key_Home, Qt::ControlModifier);
    press(Qt::Key_Down);  // record 1 has a memo
    m_grid->setCurrentColumn(kRemarks);
    run("copyAction");
    // Copy on a memo cell takes the whole memo, line breaks included, while the cell shows its
    // first line only.
    QVERIFY(QGuiApplication::clipboard()->text().contains(u'\n'));  // the whole memo, not its first line
    run("editMemoAction");
    // Edit memo opens the memo dialog the same way F2 does; memoDialogs was still 0 before.
    QCOMPARE(m_prompts->memoDialogs, 1);
    QVERIFY(m_prompts->errors.isEmpty());
}

// Creates the application object QtTest needs and runs every private slot of GridTest.
QTEST_MAIN(GridTest)
#include "tst_grid.moc"
