// Ctrl-C and SIGTERM in the command-line programs: blocked from the start of main, before
// any thread starts, so that every thread leaves them to the event loop, which reads them
// from a descriptor; nothing is cut off in the middle of a write. A reader that has gone
// (| head -1) shows as a failed write, not as a signal.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>

namespace vellinor {

// Call first in main. The descriptor the stop signals arrive on, to close before returning.
int takeStopSignals();

// Calls stop on the event loop when a stop signal has arrived.
class StopSignals : public QObject {
public:
    StopSignals(int descriptor, std::function<void()> stop, QObject* parent = nullptr);

private:
    int m_descriptor;
    QSocketNotifier m_notifier;
};

} // namespace vellinor
