// SPDX-License-Identifier: MIT
// The help window over the collection built from the program's help pages, its own
// report of a missing collection, and where the program finds the collection.
#include "AppTexts.h"
#include "HelpWindow.h"

#include <QHelpContentModel>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpSearchEngine>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

// Tests the help window against the collection built from the program's help pages, its report of
// a missing collection, and where the program looks for that collection; initTestCase runs before
// every other slot, so the cache is redirected before any window exists.
class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void opensAtContentsWithIndexAndSearch();
    void missingCollectionIsReportedInTheWindow();
    void findsTheCollectionFromTheProgramsFolder_data();
    void findsTheCollectionFromTheProgramsFolder();
    void theBuiltProgramFindsItsHelpInTheBuildTree();

private:
    // A scratch folder that lives for the whole run; it is the cache, the parent of the missing
    // collection's path, and the working folder of the started program.
    QTemporaryDir m_cache;
};

void HelpTest::initTestCase()
{
    // The window copies the collection into the user's cache; keep that in the test's own.
    QVERIFY(m_cache.isValid());
    // Every HelpWindow in this run then copies its collection under the scratch folder, never into
    // the real user cache.
    qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
}

void HelpTest::opensAtContentsWithIndexAndSearch()
{
    // The path is fixed at build time and points to the collection in the build tree.
    HelpWindow window(QStringLiteral(QUILLON_BUILD_HELP_COLLECTION));
    QVERIFY(window.isLoaded());
    window.showContents();
    QCOMPARE(window.tabs()->currentIndex(), 0);
    // QTRY polls for up to five seconds, so the check does not depend on the page being in the
    // browser when showContents returns.
    QTRY_VERIFY(window.browser()->toPlainText().contains(QStringLiteral("turns a logbook kept by the Quillon")));

    QHelpEngine* engine = window.engine();
    QHelpContentModel* contents = engine->contentModel();
    // The help engine fills the content model on its own schedule, hence the polling; the single
    // root row is the start page.
    QTRY_COMPARE(contents->rowCount(), 1);
    QCOMPARE(contents->rowCount(contents->index(0, 0)), 7);  // the seven topics under the start page

    QHelpIndexModel* index = engine->indexModel();
    // The index model is filled the same way; more than 30 keywords shows the whole index was
    // read, not just a part.
    QTRY_VERIFY(index->rowCount() > 30);
    QVERIFY(index->stringList().contains(QStringLiteral("Field too long")));

    QHelpSearchEngine* search = engine->searchEngine();
    // The spy is created before reindexing starts, so an indexingFinished emitted quickly is still
    // caught.
    QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
    search->reindexDocumentation();
    QVERIFY(indexed.wait(30000));
    QSignalSpy searched(search, &QHelpSearchEngine::searchingFinished);
    // The search runs only after indexing has finished; searching an unfinished index could return
    // no hits.
    search->search(QStringLiteral("IOTA"));
    QVERIFY(searched.wait(30000));
    QVERIFY(search->searchResultCount() >= 1);
}

void HelpTest::missingCollectionIsReportedInTheWindow()
{
    // The folder "nowhere" is never created, so the collection cannot exist.
    const QString missing = m_cache.filePath(QStringLiteral("nowhere/quillon2adif.qhc"));
    HelpWindow window(missing);
    QVERIFY(!window.isLoaded());
    window.showContents();  // does nothing more, and raises nothing
    const QString text = window.browser()->toPlainText();
    QVERIFY(text.contains(QStringLiteral("The help cannot be shown")));
    // The report names the path that was tried, so the user can see where the help was expected.
    QVERIFY(text.contains(missing));
}

void HelpTest::findsTheCollectionFromTheProgramsFolder_data()
{
    // Collections laid out in a scratch tree (paths relative to it); the program's folder;
    // the collection expected, or "" for the path fixed at build time.
    QTest::addColumn<QStringList>("collections");
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("expected");
    const QString built = QStringLiteral("app/help/quillon2adif.qhc");
    const QString installed = QStringLiteral("share/quillon2adif/quillon2adif.qhc");
    // Example: the program's folder is "app" and the collection sits at app/help/quillon2adif.qhc
    // beside it.
    QTest::newRow("build tree") << QStringList{built} << "app" << built;
    QTest::newRow("installed tree") << QStringList{installed} << "bin" << installed;
    // A help folder beside the program that holds a collection by another name does not divert the
    // lookup from the installed tree.
    QTest::newRow("installed tree, program beside a help folder")
        << QStringList{installed, QStringLiteral("bin/help/other.qhc")} << "bin" << installed;
    QTest::newRow("beside the program wins") << QStringList{QStringLiteral("bin/help/quillon2adif.qhc"), installed}
                                             << "bin" << "bin/help/quillon2adif.qhc";
    // A trailing slash marks an entry that is made as a folder; a folder carrying the collection's
    // name is not taken as the collection.
    QTest::newRow("a folder by the collection's name is passed over")
        << QStringList{QStringLiteral("bin/help/quillon2adif.qhc/"), installed} << "bin" << installed;
    // With no collection anywhere the lookup falls back to the path fixed at build time.
    QTest::newRow("nowhere") << QStringList{} << "bin" << QString();
}

void HelpTest::findsTheCollectionFromTheProgramsFolder()
{
    QFETCH(QStringList, collections);
    QFETCH(QString, programDir);
    QFETCH(QString, expected);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    // The program's folder is made even when no collection is placed in it.
    QVERIFY(QDir(tree.path()).mkpath(programDir));
    for (const QString& path : collections) {
        if (path.endsWith(u'/')) {
            QVERIFY(QDir(tree.path()).mkpath(path));
            continue;
        }
        // Parent folders first, then an empty file: only the file's existence matters to the
        // lookup, not its content.
        QVERIFY(QDir(tree.path()).mkpath(QFileInfo(path).path()));
        QFile file(tree.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString found = FindHelpCollection(tree.filePath(programDir));
    // An empty expected value stands for the build-time path from HelpCollectionPath().
    QCOMPARE(found, expected.isEmpty() ? HelpCollectionPath() : tree.filePath(expected));
}

void HelpTest::theBuiltProgramFindsItsHelpInTheBuildTree()
{
    // Started from another folder with no option: the lookup goes by the program's own folder.
    QProcess program;
    // With the working folder elsewhere, the program cannot find the collection through its
    // current folder by accident.
    program.setWorkingDirectory(m_cache.path());
    program.start(QStringLiteral(QUILLON_PROGRAM), {QStringLiteral("--print-help-collection")});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A failed run shows the program's standard error as the failure message.
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    const QString printed = QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed();
    // Canonical paths compare equal even when the printed path and the build-time path are spelled
    // differently.
    QCOMPARE(QFileInfo(printed).canonicalFilePath(),
             QFileInfo(QStringLiteral(QUILLON_BUILD_HELP_COLLECTION)).canonicalFilePath());
}

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
