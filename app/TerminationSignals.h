// SPDX-License-Identifier: MIT
// SIGTERM, SIGINT and SIGHUP end the program through its event loop, not in the middle of a command.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;
class TCancelToken;

/// While it lives, SIGTERM, SIGINT and SIGHUP cancel the token ending at once (an export
/// or a check under way stops; an export leaves no file behind) and then call ended with the signal's number from the
/// event loop, once the command that was running has returned.  A second signal ends the
/// program at once, as if there were no handler.  A signal ignored when the handlers are
/// installed (nohup) stays ignored.  One instance at a time.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals(std::function<void(int)> ended, TCancelToken& ending, QObject* parent = nullptr);
    /// Restores the handlers that were there before.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void received();

    std::function<void(int)> m_ended;
    QSocketNotifier* m_notifier = nullptr;
};
