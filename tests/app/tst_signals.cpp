// SPDX-License-Identifier: MIT
// SIGTERM, SIGINT and SIGHUP end the program cleanly: a Convert under way is abandoned
// without a trace, a check is stopped, a dialog waiting for an answer is cancelled, the log
// is closed as Close does, and the event loop ends.
#include "AdifExport.h"
#include "AppTestSupport.h"
#include "CheckPanel.h"
#include "DbfPlatform.h"
#include "FakePrompts.h"
#include "LogTable.h"
#include "SpeedButton.h"
#include "TerminationSignals.h"
#include "Unit1.h"

#include <QDialog>
#include <QEventLoop>
#include <QProgressBar>
#include <QtTest>

#include <csignal>
#include <memory>

/// Prompts whose error box is a real modal dialog, as the program's own is: it holds up
/// whoever shows it until somebody answers it (or, so that no run hangs, five seconds pass).
/// The signal, when set, comes while the box is open.
class ModalErrorPrompts : public FakePrompts {
public:
    void showError(QWidget* parent, const QString& text) override
    {
        FakePrompts::showError(parent, text);
        QDialog box(parent);
        box.setModal(true);
        QTimer::singleShot(5000, &box, [this, &box] {
            boxLeftOpen = true;
            box.reject();
        });
        if (signalInBox != 0)
            QTimer::singleShot(0, &box, [this] { std::raise(signalInBox); });
        box.exec();
    }
    int signalInBox = 0;
    bool boxLeftOpen = false;  ///< nothing closed the box: the five seconds did
};

class SignalsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void endsTheProgram_data();
    void endsTheProgram();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ModalErrorPrompts> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    std::unique_ptr<TForm1> m_form;
};

void SignalsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompts = std::make_unique<ModalErrorPrompts>();
    m_help = std::make_unique<FakeHelp>();
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
}

void SignalsTest::cleanup()
{
    m_form.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
}

enum class While { Idle, Converting, ErrorBoxOfConvert, Checking };
Q_DECLARE_METATYPE(While)

void SignalsTest::endsTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<While>("when");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const QByteArray name = ::sigabbrev_np(signal);
        QTest::newRow(name + " while idle") << signal << While::Idle;
        QTest::newRow(name + " during a Convert") << signal << While::Converting;
        QTest::newRow(name + " with a Convert's error box open") << signal << While::ErrorBoxOfConvert;
        QTest::newRow(name + " during a check") << signal << While::Checking;
    }
}

void SignalsTest::endsTheProgram()
{
    QFETCH(int, signal);
    QFETCH(While, when);
    QString table = CopySample(*m_dir);
    if (when == While::Checking) {
        // Long enough for the check to let events in on the way.
        table = m_dir->filePath(QStringLiteral("BIG.DBF"));
        testlog::writeTable(table.toStdString(), testlog::logFields(),
                            std::vector<testlog::Record>(20000, testlog::workedExample()));
    }
    const QString adif = QFileInfo(table).absoluteDir().filePath(QFileInfo(table).completeBaseName() + ".adi");
    const QByteArray earlier = "an earlier ADIF file\r\n";
    if (when == While::ErrorBoxOfConvert) {
        QVERIFY(QDir().mkdir(adif));  // the Convert fails: a folder holds the ADIF file's name
    } else {
        QFile file(adif);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    m_prompts->fileNames = {table};
    m_form->SpeedButton1Click();
    QVERIFY(m_form->Dbf1.Active());
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    const QByteArray tableBefore = FileBytes(table);

    TerminationSignals termination([this](int received) { m_form->endBySignal(received); }, m_form->endingToken());
    QEventLoop loop;
    connect(m_form.get(), &TForm1::programEnding, &loop, [&loop](int exitCode) { loop.exit(exitCode); });
    bool raised = false;
    switch (when) {
    case While::Idle:
        QTimer::singleShot(0, &loop, [signal] { std::raise(signal); });
        break;
    case While::Converting:
        // The signal comes on the second record, in the middle of the export.
        connect(m_form->ProgressBar1, &QProgressBar::valueChanged, &loop, [&](int value) {
            if (value >= 1 && !raised) {
                raised = true;
                std::raise(signal);
            }
        });
        QTimer::singleShot(0, &loop, [this] { m_form->SpeedButton2Click(); });
        break;
    case While::ErrorBoxOfConvert:
        m_prompts->signalInBox = signal;
        QTimer::singleShot(0, &loop, [this] { m_form->SpeedButton2Click(); });
        break;
    case While::Checking:
        // The signal is waiting when the check starts; the check takes it in on its way.
        QTimer::singleShot(0, &loop, [this, signal] {
            std::raise(signal);
            m_form->checkLog();
        });
        break;
    }
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(-1); });
    QCOMPARE(loop.exec(), 128 + signal);

    if (when == While::ErrorBoxOfConvert) {
        QCOMPARE(m_prompts->errors.size(), 1);  // the box that was open
        QVERIFY(!m_prompts->boxLeftOpen);
        QVERIFY(QFileInfo(adif).isDir());
    } else {
        QVERIFY2(m_prompts->errors.isEmpty(), qPrintable(m_prompts->errors.join(u'\n')));
        QCOMPARE(FileBytes(adif), earlier);
    }
    QVERIFY(!m_form->Dbf1.Active());
    QVERIFY(m_form->Dbf1.FileName().empty());  // closed as Close does
    QVERIFY(!m_form->SpeedButton2->isEnabled());
    QVERIFY(!m_form->CheckPanel1->isVisible());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), before);
    // As Close leaves it: the date of the last update (bytes 1 to 3) is today's, nothing else changed.
    QCOMPARE(FileBytes(table).mid(4), tableBefore.mid(4));
}

QTEST_MAIN(SignalsTest)
#include "tst_signals.moc"
