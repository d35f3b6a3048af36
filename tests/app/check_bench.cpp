// SPDX-License-Identifier: MIT
// Times "Check log..." in the window on a large log: the check with the list filled, the
// list's first screen, a jump to its last row, and the peak memory.  Run by
// bench/run-check-vs-convert.sh, not ctest.
//
//   check_bench TABLE.DBF
#include "CheckPanel.h"
#include "DBGrid.h"
#include "FakePrompts.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>

#include <cstdio>

namespace {

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

/// The process's peak resident memory so far, in KiB (VmHWM).
long PeakKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLong();
    return -1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: check_bench TABLE.DBF\n");
        return 2;
    }
    FakePrompts prompts;
    FakeHelp help;
    TForm1 form(prompts, help);
    form.show();
    form.openFromCommandLine(QString::fromLocal8Bit(argv[1]));
    QCoreApplication::processEvents();
    if (!prompts.errors.isEmpty()) {
        std::fprintf(stderr, "check_bench: %s\n", qPrintable(prompts.errors.constFirst()));
        return 1;
    }
    const long openedKib = PeakKib();

    QElapsedTimer timer;
    timer.start();
    form.checkLog();
    const double check = Milliseconds(timer);
    timer.start();
    QCoreApplication::processEvents();
    form.repaint();
    const double firstScreen = Milliseconds(timer);

    QTableView* view = form.CheckPanel1->view();
    const int rows = form.CheckPanel1->model()->rowCount();
    timer.start();
    view->scrollToBottom();
    view->setCurrentIndex(form.CheckPanel1->model()->index(rows - 1, 0));
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    const double lastRow = Milliseconds(timer);

    std::printf("problems listed: %d (%d errors, %d warnings)\n", rows, form.CheckPanel1->model()->store().errors(),
                form.CheckPanel1->model()->store().warnings());
    std::printf("check + list filled:        %9.1f ms\n", check);
    std::printf("list's first screen:        %9.1f ms\n", firstScreen);
    std::printf("list's last row + screen:   %9.1f ms\n", lastRow);
    std::printf("peak memory: %ld KiB with the log open, %ld KiB with the list\n", openedKib, PeakKib());
    return prompts.errors.isEmpty() ? 0 : 1;
}
