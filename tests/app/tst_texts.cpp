// SPDX-License-Identifier: MIT
// Text conversions of the program: the error display's full stop, CP1252 field text and
// the locale's date and number forms.
#include "AnsiText.h"
#include "FormatSettings.h"
#include "ErrorDisplay.h"
#include "FormatSettings.h"
#include "LocaleFormat.h"
#include "SysUtils.h"

#include <QLocale>
#include <QtTest>

class TextsTest : public QObject {
    Q_OBJECT

private slots:
    void errorDisplayText_data();
    void errorDisplayText();
    void ansiRoundTrip_data();
    void ansiRoundTrip();
    void engineText();
    void shortDateFormat_data();
    void shortDateFormat();
    void localeSettings();
};

// Each row pairs a message with what the error display shows. The rows pin down the rule by the
// last character: a full stop is added after one whose code is above that of '.', as for 'e', '5',
// '/' or 'é', and not after '.', ')', ' ' or '-', whose codes are at or below it. Empty text stays
// empty.
void TextsTest::errorDisplayText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Disk full" << "Disk full.";
    QTest::newRow("full stop") << "Field too long :6 (must be between 1 and 5)." << "Field too long :6 (must be between 1 and 5).";
    QTest::newRow("digit sorts after .") << "I/O error 5" << "I/O error 5.";
    QTest::newRow("slash sorts after .") << "path/" << "path/.";
    QTest::newRow("parenthesis sorts before .") << "(x)" << "(x)";
    QTest::newRow("blank sorts before .") << "text " << "text ";
    QTest::newRow("hyphen sorts before .") << "a-" << "a-";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("accented letter") << QString::fromUtf8("café") << QString::fromUtf8("café.");
}

void TextsTest::errorDisplayText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ErrorDisplayText(text), shown);
}

// Each row gives a Windows ANSI page, a text and that text's bytes in the page. It also gives one
// character the page cannot hold, and the page's name as the error message words it.
void TextsTest::ansiRoundTrip_data()
{
    QTest::addColumn<int>("oem");
    QTest::addColumn<int>("ansi");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("foreign");  ///< a character the page lacks
    QTest::addColumn<QString>("script");
    QTest::newRow("437/1252") << 437 << 1252 << QString::fromUtf8("Müller € café œ")
                              << QByteArray("M\xFCller \x80 caf\xE9 \x9C") << QString::fromUtf8("Ł")
                              << QStringLiteral("Western European (Windows-1252)");
    QTest::newRow("852/1250") << 852 << 1250 << QString::fromUtf8("Paweł Dvořák") << QByteArray("Pawe\xB3 Dvo\xF8\xE1k")
                              << QString::fromUtf8("Ж") << QStringLiteral("Central European (Windows-1250)");
    QTest::newRow("866/1251") << 866 << 1251 << QString::fromUtf8("Женя") << QByteArray("\xC6\xE5\xED\xFF")
                              << QString::fromUtf8("é") << QStringLiteral("Cyrillic (Windows-1251)");
    QTest::newRow("737/1253") << 737 << 1253 << QString::fromUtf8("Ωμέγα") << QByteArray("\xD9\xEC\xDD\xE3\xE1")
                              << QString::fromUtf8("ß") << QStringLiteral("Greek (Windows-1253)");
}

void TextsTest::ansiRoundTrip()
{
    QFETCH(int, oem);
    QFETCH(int, ansi);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, foreign);
    QFETCH(QString, script);
    (void)oem;  // the ANSI page is what the window shows and types in
    // The page set here stays in force after the call, so the one in force is saved first and set
    // back at the end for the tests that follow.
    const int before = AnsiCodePage();
    SetAnsiCodePage(ansi);
    // ToAnsi takes no page argument and encodes with the page just set. FromAnsi must give back
    // the same text, so nothing is lost for characters the page holds.
    const std::string encoded = ToAnsi(text);
    QCOMPARE(QByteArray::fromStdString(encoded), bytes);
    QCOMPARE(FromAnsi(encoded), text);
    std::string untouched = "kept";
    // TryToAnsi reports failure by returning false and leaves its output string as it was, here
    // still "kept".
    QVERIFY(!TryToAnsi(foreign, untouched, ansi));
    QCOMPARE(untouched, std::string("kept"));
    // ToAnsi, unlike TryToAnsi, throws. The text alone encoded without error above, so the throw
    // comes from the foreign character.
    try {
        ToAnsi(text + foreign);
        QFAIL("no error");
    } catch (const Exception& error) {
        // The page's name ends the message, telling the user which script the field can hold. On
        // failure QVERIFY2 prints what() so the actual message is seen.
        QVERIFY2(QString::fromStdString(error.Message()).endsWith(QStringLiteral("which holds only %1 characters").arg(script)),
                 error.what());
    }
    SetAnsiCodePage(before);
}

void TextsTest::engineText()
{
    // Paths and our own texts are UTF-8; a field value quoted in a message is CP1252.
    QCOMPARE(EngineText("Open: Table file not found : /tmp/J\xC3\xBCrgen.dbf"),
             QString::fromUtf8("Open: Table file not found : /tmp/Jürgen.dbf"));
    // The test expects one call to handle both kinds: the UTF-8 path decodes as UTF-8, while the
    // quoted value's byte, which forms no UTF-8 sequence, is read as CP1252.
    QCOMPARE(EngineText("'M\xFC' is not a valid integer value"), QString::fromUtf8("'Mü' is not a valid integer value"));
}

// Qt date formats turned into the program's short-date tokens. The rows show month letters
// lowercased (MM becomes mm) and a two-digit year widened (yy becomes yyyy). Day names and quoted
// literals are removed, a trailing separator is trimmed, and a format with no month is replaced by
// dd-mmm-yyyy; for example "dd.MM.yy" gives "dd.mm.yyyy".
void TextsTest::shortDateFormat_data()
{
    QTest::addColumn<QString>("qt");
    QTest::addColumn<QString>("tokens");
    QTest::newRow("en_US") << "M/d/yy" << "m/d/yyyy";
    QTest::newRow("de_DE") << "dd.MM.yy" << "dd.mm.yyyy";
    QTest::newRow("en_GB") << "dd/MM/yyyy" << "dd/mm/yyyy";
    QTest::newRow("sv_SE") << "yyyy-MM-dd" << "yyyy-mm-dd";
    QTest::newRow("month name") << "d MMM yyyy" << "d mmm yyyy";
    QTest::newRow("day name dropped") << "dddd, d MMMM yyyy" << "d mmmm yyyy";
    QTest::newRow("trailing separator") << "yy. M. d." << "yyyy. m. d";
    // The quoted word goes, but the blanks on both sides of it stay, hence two spaces.
    QTest::newRow("quoted literal") << "d 'de' MMMM yyyy" << "d  mmmm yyyy";
    QTest::newRow("no month: default") << "yyyy" << "dd-mmm-yyyy";
}

void TextsTest::shortDateFormat()
{
    QFETCH(QString, qt);
    QFETCH(QString, tokens);
    QCOMPARE(QString::fromStdString(ShortDateFormatFromQt(qt)), tokens);
}

void TextsTest::localeSettings()
{
    // ApplyLocaleFormat fills a TFormatSettings from a QLocale: separator, short date tokens and
    // month names.
    TFormatSettings german;
    ApplyLocaleFormat(QLocale(QLocale::German, QLocale::Germany), german);
    QCOMPARE(german.DecimalSeparator, ',');
    QCOMPARE(QString::fromStdString(german.ShortDateFormat), QStringLiteral("dd.mm.yyyy"));
    // Index 2 is the third month, as the name arrays count from January at 0; the expected value
    // is the short name's CP1252 bytes.
    QCOMPARE(QByteArray::fromStdString(german.ShortMonthNames[2]), QByteArray("M\xE4rz"));

    TFormatSettings american;
    ApplyLocaleFormat(QLocale(QLocale::English, QLocale::UnitedStates), american);
    QCOMPARE(american.DecimalSeparator, '.');
    QCOMPARE(QString::fromStdString(american.ShortDateFormat), QStringLiteral("m/d/yyyy"));

    // Month names CP1252 cannot hold leave the English ones.
    TFormatSettings russian;
    ApplyLocaleFormat(QLocale(QLocale::Russian, QLocale::Russia), russian);
    QCOMPARE(russian.DecimalSeparator, ',');
    // CP1252 holds no Cyrillic, so the English short names are kept, while the decimal separator
    // still comes from the locale.
    QCOMPARE(russian.ShortMonthNames[0], std::string("Jan"));
    // With the Cyrillic pair they are the Russian ones, in CP1251.
    ApplyLocaleMonthNames(QLocale(QLocale::Russian, QLocale::Russia), russian, 1251);
    // ApplyLocaleMonthNames takes the code page as its third argument. Decoding with the same page
    // must give QLocale's name, whose months count from 1 while the array counts from 0.
    QCOMPARE(FromAnsi(russian.LongMonthNames[0], 1251), QLocale(QLocale::Russian, QLocale::Russia).monthName(1));
}

QTEST_MAIN(TextsTest)
#include "tst_texts.moc"
