// SPDX-License-Identifier: MIT
// SIGTERM, SIGINT and SIGHUP end the program through its event loop, not in the middle of a command.
#include "TerminationSignals.h"

#include "RecordWalk.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
// The handler's way to the event loop: it writes the signal's number into the pipe.
int g_pipe[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> g_before{};
// The token the handler cancels: set before the handlers are installed.
TCancelToken* g_ending = nullptr;

extern "C" void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    g_ending->Cancel();
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> ended, TCancelToken& ending, QObject* parent)
    : QObject(parent), m_ended(std::move(ended))
{
    g_ending = &ending;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;  // the signals keep their default: the program still ends
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::received);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    // One signal at a time; the handler is used once, so a second signal ends the program.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], nullptr, &g_before[i]);
        if (g_before[i].sa_handler != SIG_IGN)
            ::sigaction(kSignals[i], &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (g_pipe[0] < 0)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_before[i], nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::received()
{
    unsigned char number = 0;
    if (::read(g_pipe[0], &number, 1) == 1 && m_ended)
        m_ended(number);
}
