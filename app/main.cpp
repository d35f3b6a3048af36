// SPDX-License-Identifier: MIT
// The program's entry: application, title, help, main window, About box, message loop.
#include "AppTexts.h"
#include "CodePageMenu.h"
#include "FormatSettings.h"
#include "HelpWindow.h"
#include "LocaleFormat.h"
#include "TerminationSignals.h"
#include "Unit1.h"
#include "Unit4.h"
#include "UserPrompts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>

namespace {

/// Opens the collection without showing a window, for installers and tests that want to
/// know the program finds its help from where it lies.
int PrintHelpCollection(const QString& collectionFile)
{
    const HelpWindow window(collectionFile);
    if (!window.isLoaded()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(window.browser()->toPlainText().trimmed()));
        return 1;
    }
    std::printf("%s\n", qUtf8Printable(collectionFile));
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon2adif"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setOrganizationName(QStringLiteral("Varden"));
    QGuiApplication::setDesktopFileName(QStringLiteral("net.varden.quillon2adif"));
    // The title is the caption of the window and of every message box (apptexts).
    // The code pages follow the user's choice, else the language; float and date text
    // follow the user's locale.
    CodePageMenu codePages;
    ApplyLocaleFormat(QLocale(), FormatSettings());

    QCommandLineParser parser;
    parser.setApplicationDescription(apptexts::kApplicationTitle);
    parser.addHelpOption();
    parser.addVersionOption();
    const QString foundHelp = FindHelpCollection(QCoreApplication::applicationDirPath());
    const QCommandLineOption helpCollection(
        QStringLiteral("help-collection"),
        QStringLiteral("Read the help from <file> instead of %1.").arg(foundHelp),
        QStringLiteral("file"), foundHelp);
    parser.addOption(helpCollection);
    const QCommandLineOption printHelpCollection(
        QStringLiteral("print-help-collection"),
        QStringLiteral("Open the help collection as the Help command would, print its path and exit "
                       "(status 1 when it cannot be opened)."));
    parser.addOption(printHelpCollection);
    parser.addPositionalArgument(QStringLiteral("table"), QStringLiteral("The log table (.dbf) to open."),
                                 QStringLiteral("[TABLE.dbf]"));
    parser.process(app);
    if (parser.isSet(printHelpCollection))
        return PrintHelpCollection(parser.value(helpCollection));

    QtUserPrompts prompts;
    QtHelpLauncher help(parser.value(helpCollection));
    TForm1 Form1(prompts, help);
    TAboutBox AboutBox(&Form1);
    Form1.setAboutBox(&AboutBox);
    Form1.setCodePageMenu(&codePages);
    Form1.show();
    // SIGTERM, SIGINT and SIGHUP end the program as closing the window does, also during a Convert.
    TerminationSignals termination([&Form1](int signal) { Form1.endBySignal(signal); }, Form1.endingToken());
    QObject::connect(&Form1, &TForm1::programEnding, &app, [](int exitCode) { QCoreApplication::exit(exitCode); });

    const QStringList tables = parser.positionalArguments();
    if (!tables.isEmpty())
        QTimer::singleShot(0, &Form1, [&Form1, table = tables.constFirst()] { Form1.openFromCommandLine(table); });
    return QApplication::exec();
}
