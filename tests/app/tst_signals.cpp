// SPDX-License-Identifier: MIT
// SIGTERM, SIGINT and SIGHUP end the program cleanly: a Convert under way is abandoned
// without a trace, the log is closed as Close does, and the event loop ends.
#include "AdifExport.h"
#include "AppTestSupport.h"
#include "DbfPlatform.h"
#include "FakePrompts.h"
#include "SpeedButton.h"
#include "TerminationSignals.h"
#include "Unit1.h"

#include <QEventLoop>
#include <QProgressBar>
#include <QtTest>

#include <csignal>
#include <memory>

class SignalsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void endsTheProgram_data();
    void endsTheProgram();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompts> m_prompts;
    std::unique_ptr<FakeHelp> m_help;
    std::unique_ptr<TForm1> m_form;
};

void SignalsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompts = std::make_unique<FakePrompts>();
    m_help = std::make_unique<FakeHelp>();
    m_form = std::make_unique<TForm1>(*m_prompts, *m_help);
}

void SignalsTest::cleanup()
{
    m_form.reset();
    m_help.reset();
    m_prompts.reset();
    m_dir.reset();
    AbandonExports(false);
}

void SignalsTest::endsTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringConvert");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const QByteArray name = ::sigabbrev_np(signal);
        QTest::newRow(name + " while idle") << signal << false;
        QTest::newRow(name + " during a Convert") << signal << true;
    }
}

void SignalsTest::endsTheProgram()
{
    QFETCH(int, signal);
    QFETCH(bool, duringConvert);
    const QString table = CopySample(*m_dir);
    const QString adif = m_dir->filePath(QStringLiteral("QUILLON.adi"));
    const QByteArray earlier = "an earlier ADIF file\r\n";
    {
        QFile file(adif);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    m_prompts->fileNames = {table};
    m_form->SpeedButton1Click();
    QVERIFY(m_form->Dbf1.Active());
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);

    TerminationSignals termination([this](int received) { m_form->endBySignal(received); });
    QEventLoop loop;
    connect(m_form.get(), &TForm1::programEnding, &loop, [&loop](int exitCode) { loop.exit(exitCode); });
    if (duringConvert) {
        // The signal comes on the second record, in the middle of the export.
        bool raised = false;
        connect(m_form->ProgressBar1, &QProgressBar::valueChanged, &loop, [&](int value) {
            if (value >= 1 && !raised) {
                raised = true;
                std::raise(signal);
            }
        });
        QTimer::singleShot(0, &loop, [this] { m_form->SpeedButton2Click(); });
    } else {
        QTimer::singleShot(0, &loop, [signal] { std::raise(signal); });
    }
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(-1); });
    QCOMPARE(loop.exec(), 128 + signal);

    QVERIFY(m_prompts->errors.isEmpty());
    QVERIFY(!m_form->Dbf1.Active());
    QVERIFY(m_form->Dbf1.FileName().empty());  // closed as Close does
    QVERIFY(!m_form->SpeedButton2->isEnabled());
    QCOMPARE(FileBytes(adif), earlier);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), before);
}

QTEST_MAIN(SignalsTest)
#include "tst_signals.moc"
