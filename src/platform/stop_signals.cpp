#include "platform/stop_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

namespace vellinor {

int takeStopSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
}

StopSignals::StopSignals(int descriptor, std::function<void()> stop, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_notifier(descriptor, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, [this, stop = std::move(stop)] {
        signalfd_siginfo info;
        bool any = false;
        while (::read(m_descriptor, &info, sizeof info) == sizeof info)
            any = true;
        if (any)
            stop();
    });
}

} // namespace vellinor
