#include "platform/stop_signals.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vellinor {
namespace {

int caughtSignalsPipe = -1;

void tellCaughtSignal(int signal)
{
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t told = ::write(caughtSignalsPipe, &number, 1);
    errno = saved;
}

} // namespace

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

int catchStopSignals()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    caughtSignalsPipe = ends[1];
    struct sigaction action = {};
    action.sa_handler = &tellCaughtSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return ends[0];
}

StopSignals::StopSignals(int descriptor, std::function<void()> stop, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_notifier(descriptor, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, [this, stop = std::move(stop)] {
        signalfd_siginfo info; // a signalfd gives whole ones, the window's pipe single bytes
        bool any = false;
        while (::read(m_descriptor, &info, sizeof info) > 0)
            any = true;
        if (any)
            stop();
    });
}

} // namespace vellinor
