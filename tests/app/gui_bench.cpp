// SPDX-License-Identifier: MIT
// Times the window on a large log: opening it and showing the first screen, Ctrl+End to
// the last record, a scroll-bar drag to the middle.  With --convert, times the Convert
// button instead (the log opened as Open does it, writable).  Run by bench/run-gui-bench.sh
// and bench/run-convert-vs-cli.sh, not ctest.
//
//   gui_bench TABLE.DBF [ROUNDS]
//   gui_bench --convert TABLE.DBF [ROUNDS]
#include "DBGrid.h"
#include "FakePrompts.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Figures {
    std::vector<double> open, last, middle, first;
};

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

/// Paints the grid now and lets queued updates (the scroll bar) run, so a figure covers
/// everything up to the screen the user sees.
void ShowScreen(TForm1& form)
{
    QCoreApplication::processEvents();
    form.DBGrid1->repaint();
}

void Report(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-36s median %8.3f ms   min %8.3f ms   max %8.3f ms\n", what, times[times.size() / 2],
                times.front(), times.back());
}

/// User and system time of the process so far, in seconds.
double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// Opens table and clicks Convert rounds times; prints each round's wall and CPU time.
int BenchConvert(const QString& table, int rounds)
{
    FakePrompts prompts;
    FakeHelp help;
    TForm1 form(prompts, help);
    form.show();
    QCoreApplication::processEvents();
    form.openFromCommandLine(table);
    ShowScreen(form);
    if (!prompts.errors.isEmpty() || !form.Dbf1.Active()) {
        std::fprintf(stderr, "gui_bench: %s\n", prompts.errors.isEmpty() ? "the table did not open"
                                                                         : qPrintable(prompts.errors.constFirst()));
        return 1;
    }
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        const double cpuBefore = ProcessCpuSeconds();
        timer.start();
        form.SpeedButton2Click();
        ShowScreen(form);
        std::printf("convert %.3f s wall %.3f s cpu\n", Milliseconds(timer) / 1000.0, ProcessCpuSeconds() - cpuBefore);
        if (!prompts.errors.isEmpty()) {
            std::fprintf(stderr, "gui_bench: %s\n", qPrintable(prompts.errors.constFirst()));
            return 1;
        }
    }
    form.SpeedButton5Click();
    return prompts.errors.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2 || (std::strcmp(argv[1], "--convert") == 0 && argc < 3)) {
        std::fprintf(stderr, "usage: gui_bench [--convert] TABLE.DBF [ROUNDS]\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--convert") == 0)
        return BenchConvert(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    const QString table = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    FakePrompts prompts;
    FakeHelp help;
    TForm1 form(prompts, help);
    form.show();
    QCoreApplication::processEvents();

    Figures figures;
    QElapsedTimer timer;
    int records = 0;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        form.openFromCommandLine(table);
        ShowScreen(form);
        figures.open.push_back(Milliseconds(timer));
        if (!prompts.errors.isEmpty()) {
            std::fprintf(stderr, "gui_bench: %s\n", qPrintable(prompts.errors.constFirst()));
            return 1;
        }
        records = form.Dbf1.RecordCount();

        timer.start();
        PressKey(form.DBGrid1, Qt::Key_End, Qt::ControlModifier);
        ShowScreen(form);
        figures.last.push_back(Milliseconds(timer));
        // The generator deletes every fiftieth record, the file's last one among them.
        if (!form.Dbf1.Eof() || form.Dbf1.RecNo() < records - 50) {
            std::fprintf(stderr, "gui_bench: Ctrl+End did not reach the last record (RecNo %d of %d)\n",
                         form.Dbf1.RecNo(), records);
            return 1;
        }

        QScrollBar* bar = form.DBGrid1->verticalScrollBar();
        timer.start();
        bar->setSliderDown(true);
        bar->setSliderPosition(records / 2);
        bar->setSliderDown(false);
        ShowScreen(form);
        figures.middle.push_back(Milliseconds(timer));

        timer.start();
        PressKey(form.DBGrid1, Qt::Key_Home, Qt::ControlModifier);
        ShowScreen(form);
        figures.first.push_back(Milliseconds(timer));

        form.SpeedButton5Click();  // Close, for the next round's open
    }
    std::printf("table: %s, %d records, %d visible rows, %d rounds\n", qPrintable(table), records,
                form.DBGrid1->visibleRowCount(), rounds);
    Report("open + first screen", figures.open);
    Report("Ctrl+End (Last) + screen", figures.last);
    Report("scroll bar to the middle + screen", figures.middle);
    Report("Ctrl+Home (First) + screen", figures.first);
    return prompts.errors.isEmpty() ? 0 : 1;
}
