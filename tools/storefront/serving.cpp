// Files written whole, and the event loop until a stop signal.
#include "storefront/serving.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTimer>

#include <csignal>

namespace vellinor::storefront {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void requestStop(int)
{
    g_stopRequested = 1;
}

} // namespace

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void runUntilInterrupted()
{
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    // A signal handler may only set the flag; the loop looks at it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, QCoreApplication::instance(), [] {
        if (g_stopRequested)
            QCoreApplication::quit();
    });
    poll.start(100);
    QCoreApplication::exec();
}

} // namespace vellinor::storefront
