// Ctrl-C and SIGTERM in the command-line programs: blocked from the start of main, before
// any thread starts, so that every thread leaves them to the event loop, which reads them
// from a descriptor; nothing is cut off in the middle of a write. A reader that has gone
// (| head -1) shows as a failed write, not as a signal.
// The window program starts other programs (the browser), which would inherit blocked
// signals: it catches them instead, and its handler only tells a descriptor.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>

namespace vellinor {

// Call first in main. The descriptor the stop signals arrive on, to close before returning.
int takeStopSignals();

// The window program's: call first in main. SIGINT and SIGTERM are caught, also when the
// program was started with SIGINT ignored (in the background of a script); the programs it
// starts get the usual ones back. The descriptor they arrive on, or -1.
int catchStopSignals();

// Calls stop on the event loop when a stop signal has arrived on the descriptor of either.
class StopSignals : public QObject {
public:
    StopSignals(int descriptor, std::function<void()> stop, QObject* parent = nullptr);

private:
    int m_descriptor;
    QSocketNotifier m_notifier;
};

} // namespace vellinor
