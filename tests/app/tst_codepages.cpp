// SPDX-License-Identifier: MIT
// Code pages in the window: the "Code page" menu and its remembered choice, letters of each
// pair typed into the grid and stored in its DOS page, the log shown again on a change.
#include "AppTestSupport.h"
#include "CodePageMenu.h"
#include "DBGrid.h"
#include "FakePrompts.h"
#include "AnsiText.h"
#include "FormatSettings.h"
#include "TableBytes.h"
#include "Unit1.h"

#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Grid column the typing tests write into; its stored bytes are read back through the table's
// "name" field.
constexpr int kName = 11;
// Offset in the table header of the byte the test overwrites to give the sample a language driver.
constexpr int kLanguageDriverOffset = 29;

// One string per entry: "-" for a separator, otherwise the text with "*" added when the entry is
// checked, so a single comparison checks labels, order and the checked mark together.
QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    for (const QAction* action : menu.actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isChecked() ? "*" : ""));
    return captions;
}

// Finds an entry by the key in its data ("default", "table", or a DOS:Windows pair such as
// "866:1251") rather than by its label; returns nullptr when no entry has that key.
QAction* ActionFor(const QMenu& menu, const QString& choice)
{
    for (QAction* action : menu.actions())
        if (action->data().toString() == choice)
            return action;
    return nullptr;
}

}  // namespace

// The settings folder lasts the whole test case, while the log's copy, prompts, menu and window
// are rebuilt for each test (openLog builds the window), so each test starts from the sample as
// shipped.
class CodePagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuOffersThePairsAndRemembersTheChoice();
    void unknownRememberedChoiceIsTheDefault();
    void fromTheTableReadsTheLanguageDriver();
    void typedLettersAreStoredInTheDosPage_data();
    void typedLettersAreStoredInTheDosPage();
    void changeShowsTheLogAgainAtOnce();
    void gridContextMenuOffersTheCodePages();

private:
    void openLog(const QString& choice);
    void type(const QString& text);
    void press(Qt::Key key);

    // A plain member, not a pointer reset in cleanup(), so the settings path set in initTestCase()
    // stays valid for every test.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompts> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    std::unique_ptr<CodePageMenu> m_menu;
    std::unique_ptr<TForm1> m_form;
    QString m_table;
};

void CodePagesTest::initTestCase()
{
    // The choice is remembered in a settings file of the test's own; the default pair is
    // that of the language in LC_ALL, set per test.
    QVERIFY(m_settingsDir.isValid());
    // QSettings() built with no arguments finds its file through this organization name, and the
    // user-scope INI path then points it into the temporary folder.
    QCoreApplication::setOrganizationName(QStringLiteral("quillon2adif-test"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
}

void CodePagesTest::init()
{
    // Forgets the remembered choice and sets LC_ALL to C, whose default pair is 437 / 1252, so a
    // test sees only the choice and language it sets itself.
    QSettings().clear();
    qputenv("LC_ALL", "C");
    m_dir = std::make_unique<QTemporaryDir>();
    m_table = CopySample(*m_dir);
    QVERIFY(!m_table.isEmpty());
}

void CodePagesTest::cleanup()
{
    m_form.reset();
    m_menu.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
    // The ANSI code page and the month names are process-wide and a chosen pair changes them, so
    // they are restored here. The window goes before the menu because setCodePageMenu handed it
    // the menu's pointer.
    SetAnsiCodePage(TCodePagePair{}.Ansi);
    FormatSettings().ShortMonthNames = TFormatSettings{}.ShortMonthNames;
    FormatSettings().LongMonthNames = TFormatSettings{}.LongMonthNames;
}

void CodePagesTest::openLog(const QString& choice)
{
    // The menu gets its choice before the window is built and given the menu, so the log opens
    // under that pair from the start.
    m_prompts = std::make_unique<FakePrompts>();
    m_help = std::make_unique<FakeHelp>();
    m_menu = std::make_unique<CodePageMenu>();
    m_menu->setChoice(choice);
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
    m_form->setCodePageMenu(m_menu.get());
    OpenLogForTyping(*m_form, *m_prompts, m_table);
}

void CodePagesTest::type(const QString& text) { TypeText(m_form->DBGrid1, text); }

void CodePagesTest::press(Qt::Key key)
{
    // Keys go to the focus widget, which is the cell editor once typing has opened it, and fall
    // back to the grid when nothing has the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_form->DBGrid1;
    QTest::keyClick(target, key);
}

void CodePagesTest::menuOffersThePairsAndRemembersTheChoice()
{
    // With a Polish locale the default is 852 / 1250: the default entry shows that pair and is the
    // one checked, followed by "From the table", a separator and the eight fixed pairs.
    qputenv("LC_ALL", "pl_PL.UTF-8");
    CodePageMenu menu;
    QCOMPARE(menu.pair(), (TCodePagePair{852, 1250}));
    QMenu shown;
    menu.fill(&shown);
    QCOMPARE(Captions(shown), (QStringList{"Default for your language (852 / 1250)*", "From the table", "-",
                                           "437 / 1252 (United States)", "850 / 1252 (Western European)",
                                           "852 / 1250 (Central European)", "866 / 1251 (Cyrillic)",
                                           "737 / 1253 (Greek)", "857 / 1254 (Turkish)", "862 / 1255 (Hebrew)",
                                           "775 / 1257 (Baltic)"}));

    // Choosing a pair changes the menu's pair and the process's ANSI code page, emits pairChanged
    // once and stores "866:1251" under kSettingsKey. Choosing it again emits nothing.
    QSignalSpy changed(&menu, &CodePageMenu::pairChanged);
    ActionFor(shown, QStringLiteral("866:1251"))->trigger();
    QCOMPARE(menu.pair(), (TCodePagePair{866, 1251}));
    QCOMPARE(AnsiCodePage(), 1251);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QSettings().value(CodePageMenu::kSettingsKey).toString(), QStringLiteral("866:1251"));
    // Choosing the pair in use again changes nothing.
    ActionFor(shown, QStringLiteral("866:1251"))->trigger();
    QCOMPARE(changed.count(), 1);

    // The next run starts with it, checked in its menu.
    SetAnsiCodePage(TCodePagePair{}.Ansi);
    CodePageMenu next;
    QCOMPARE(next.choice(), QStringLiteral("866:1251"));
    QCOMPARE(next.pair(), (TCodePagePair{866, 1251}));
    QCOMPARE(AnsiCodePage(), 1251);
    std::unique_ptr<QMenu> nextShown(next.createMenu(nullptr));
    QCOMPARE(nextShown->title(), QStringLiteral("Code page"));
    QVERIFY(ActionFor(*nextShown, QStringLiteral("866:1251"))->isChecked());
    QVERIFY(!ActionFor(*nextShown, QStringLiteral("default"))->isChecked());
}

void CodePagesTest::unknownRememberedChoiceIsTheDefault()
{
    qputenv("LC_ALL", "el_GR.UTF-8");
    // None of these names a pair in the list (an unknown page, a pair not offered, a bare page
    // name, nothing), so each falls back to "default", which for Greek is 737 / 1253.
    for (const char* stored : {"999:1252", "850:437", "cp850", ""}) {
        QSettings().setValue(CodePageMenu::kSettingsKey, QString::fromLatin1(stored));
        CodePageMenu menu;
        QCOMPARE(menu.choice(), QStringLiteral("default"));
        QCOMPARE(menu.pair(), (TCodePagePair{737, 1253}));
    }
}

void CodePagesTest::fromTheTableReadsTheLanguageDriver()
{
    // The sample names no code page; with 0x65 in its header it names CP866.
    openLog(QStringLiteral("table"));
    QCOMPARE(m_form->Dbf1.CodePages(), (TCodePagePair{437, 1252}));
    // The log is closed before its header is patched. It is then opened again through the Open
    // button, answering the prompt with the same path.
    m_form->SpeedButton5Click();
    {
        QFile file(m_table);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(kLanguageDriverOffset));
        // The QFile goes out of scope after the write, which closes the file before the window
        // opens it again.
        QCOMPARE(file.write("\x65", 1), qint64(1));
    }
    m_prompts->fileNames = {m_table};
    m_form->SpeedButton1Click();
    QCOMPARE(m_form->Dbf1.CodePages(), (TCodePagePair{866, 1251}));
    QMenu shown;
    m_menu->fill(&shown);
    // With a language driver present, the "table" entry names the pair read from the header and
    // stays checked.
    QCOMPARE(ActionFor(shown, QStringLiteral("table"))->text(), QStringLiteral("From the table (866 / 1251)"));
    QVERIFY(ActionFor(shown, QStringLiteral("table"))->isChecked());
    // Closed, the default of the language is back.
    m_form->SpeedButton5Click();
    QCOMPARE(m_form->Dbf1.CodePages(), (TCodePagePair{437, 1252}));
}

void CodePagesTest::typedLettersAreStoredInTheDosPage_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");
    // Columns: the menu choice, the text typed, the DOS bytes the field must hold, a letter the
    // Windows page lacks, and the script the error then names.
    QTest::addColumn<QString>("foreign");  ///< a letter the pair's Windows page lacks
    QTest::addColumn<QString>("script");
    // The stored bytes are those of Python's codecs for the DOS page.
    QTest::newRow("437/1252") << "437:1252" << QString::fromUtf8("José Müller") << QByteArray("Jos\x82 M\x81ller")
                              << QString::fromUtf8("Ł") << "Western European (Windows-1252)";
    QTest::newRow("850/1252") << "850:1252" << QString::fromUtf8("Søren Ørsted")
                              << QByteArray("S\x9Bren \x9Drsted") << QString::fromUtf8("Ж")
                              << "Western European (Windows-1252)";
    QTest::newRow("852/1250") << "852:1250" << QString::fromUtf8("Paweł Dvořák")
                              << QByteArray("Pawe\x88 Dvo\xFD\xA0k") << QString::fromUtf8("Ж")
                              << "Central European (Windows-1250)";
    QTest::newRow("866/1251") << "866:1251" << QString::fromUtf8("Женя Жуков")
                              << QByteArray("\x86\xA5\xAD\xEF \x86\xE3\xAA\xAE\xA2") << QString::fromUtf8("ł")
                              << "Cyrillic (Windows-1251)";
    QTest::newRow("737/1253") << "737:1253" << QString::fromUtf8("Σπύρος Ωρολόγας")
                              << QByteArray("\x91\xA7\xE7\xA8\xA6\xAA \x97\xA8\xA6\xA2\xE6\x9A\x98\xAA")
                              << QString::fromUtf8("Ж") << "Greek (Windows-1253)";
    QTest::newRow("857/1254") << "857:1254" << QString::fromUtf8("Barış Şahin")
                              << QByteArray("Bar\x8D\x9F \x9E" "ahin") << QString::fromUtf8("Ω")
                              << "Turkish (Windows-1254)";
    QTest::newRow("862/1255") << "862:1255" << QString::fromUtf8("שלום כהן")
                              << QByteArray("\x99\x8C\x85\x8D \x8B\x84\x8F") << QString::fromUtf8("Ж")
                              << "Hebrew (Windows-1255)";
    QTest::newRow("775/1257") << "775:1257" << QString::fromUtf8("Jonas Žąsinas")
                              << QByteArray("Jonas \xCF\xD0sinas") << QString::fromUtf8("ř")
                              << "Baltic (Windows-1257)";
}

void CodePagesTest::typedLettersAreStoredInTheDosPage()
{
    QFETCH(QString, choice);
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    QFETCH(QString, foreign);
    QFETCH(QString, script);
    openLog(choice);
    DBGrid* grid = m_form->DBGrid1;
    grid->setCurrentColumn(kName);
    type(typed);
    // Down leaves the row, which posts the edit and writes record 0 before the bytes are read.
    press(Qt::Key_Down);
    QVERIFY2(m_prompts->errors.isEmpty(), qPrintable(m_prompts->errors.join('\n')));
    QCOMPARE(TableBytes(m_table).field(0, "name"), stored);
    // Decoded back through the same pair, the grid shows exactly the typed text.
    QCOMPARE(grid->cellText(0, kName), typed);

    // A letter the Windows page lacks is refused; the editor keeps the text, the file its bytes.
    const QByteArray before = FileBytes(m_table);
    type(foreign);
    press(Qt::Key_Down);
    // Exactly one error, and it names the pair's Windows script; the editor stays open with the
    // refused letter still in it.
    QCOMPARE(m_prompts->errors.size(), 1);
    QVERIFY2(m_prompts->errors.constFirst().endsWith(QStringLiteral("which holds only %1 characters.").arg(script)),
             qPrintable(m_prompts->errors.constFirst()));
    QVERIFY(grid->isEditorOpen());
    QCOMPARE(grid->cellEditor()->text(), foreign);
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    QCOMPARE(FileBytes(m_table), before);
}

void CodePagesTest::changeShowsTheLogAgainAtOnce()
{
    openLog(QStringLiteral("850:1252"));
    DBGrid* grid = m_form->DBGrid1;
    grid->setCurrentColumn(kName);
    type(QString::fromUtf8("Ørsted"));
    press(Qt::Key_Down);
    // Under 850 / 1252 the typed letter is stored as this DOS byte.
    QCOMPARE(TableBytes(m_table).field(0, "name"), QByteArray("\x9Drsted"));

    // The same byte is the yen sign in CP437: the grid shows it so as soon as it is chosen.
    const QByteArray before = FileBytes(m_table);
    QMenu shown;
    m_menu->fill(&shown);
    // Choosing another pair decodes the same stored bytes again at once; the file is not
    // rewritten, as its unchanged bytes show.
    ActionFor(shown, QStringLiteral("437:1252"))->trigger();
    QCOMPARE(grid->cellText(0, kName), QString::fromUtf8("¥rsted"));
    QCOMPARE(FileBytes(m_table), before);  // nothing written
    ActionFor(shown, QStringLiteral("default"))->trigger();  // LC_ALL=C: 437 / 1252 as well
    QCOMPARE(grid->cellText(0, kName), QString::fromUtf8("¥rsted"));
    // Back under 850 the byte decodes to the letter that was typed.
    ActionFor(shown, QStringLiteral("850:1252"))->trigger();
    QCOMPARE(grid->cellText(0, kName), QString::fromUtf8("Ørsted"));
}

void CodePagesTest::gridContextMenuOffersTheCodePages()
{
    openLog(QStringLiteral("default"));
    // The grid's context menu carries the code page submenu as an entry named codePageMenu.
    // "default" is checked because openLog chose it, and a pair picked there is applied to the
    // open table and remembered, as the menu bar's menu does.
    const std::unique_ptr<QMenu> menu = m_form->DBGrid1->createContextMenu();
    QAction* entry = menu->findChild<QAction*>(QStringLiteral("codePageMenu"));
    QVERIFY(entry != nullptr);
    QVERIFY(entry->isEnabled());
    QCOMPARE(entry->text(), QStringLiteral("Code page"));
    QVERIFY(entry->menu() != nullptr);
    QVERIFY(ActionFor(*entry->menu(), QStringLiteral("default"))->isChecked());
    ActionFor(*entry->menu(), QStringLiteral("852:1250"))->trigger();
    QCOMPARE(m_form->Dbf1.CodePages(), (TCodePagePair{852, 1250}));
    QCOMPARE(QSettings().value(CodePageMenu::kSettingsKey).toString(), QStringLiteral("852:1250"));
}

QTEST_MAIN(CodePagesTest)
#include "tst_codepages.moc"
