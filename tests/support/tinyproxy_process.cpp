// Runs tinyproxy for tests.
#include "support/tinyproxy_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace vellinor::testing {

quint16 closedLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

bool TinyproxyProcess::available()
{
    return !QStandardPaths::findExecutable(
                QStringLiteral("tinyproxy"),
                {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")})
                .isEmpty();
}

bool TinyproxyProcess::start()
{
    if (!m_dir.isValid() || !available())
        return false;
    m_port = closedLoopbackPort();
    const QString conf = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // No ConnectPort line: CONNECT is allowed to any port, which the storefront's
    // random loopback port needs.
    file.write(QStringLiteral("Port %1\n"
                              "Listen 127.0.0.1\n"
                              "Timeout 30\n"
                              "MaxClients 20\n"
                              "Allow 127.0.0.1\n"
                              "LogFile \"%2\"\n"
                              "LogLevel Connect\n"
                              "PidFile \"%3\"\n")
                   .arg(m_port)
                   .arg(m_dir.filePath(QStringLiteral("tinyproxy.log")),
                        m_dir.filePath(QStringLiteral("tinyproxy.pid")))
                   .toUtf8());
    if (!m_extra.isEmpty())
        file.write(m_extra.toUtf8() + '\n');
    file.close();

    const QString program = QStandardPaths::findExecutable(
        QStringLiteral("tinyproxy"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
    m_process.setProgram(program);
    m_process.setArguments({QStringLiteral("-d"), QStringLiteral("-c"), conf});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(120000))
        return false;

    // Until it listens: a bound on a hang only.
    const QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromHost();
            return true;
        }
        if (m_process.state() != QProcess::Running)
            return false;
        QThread::msleep(50);
    }
    return false;
}

void TinyproxyProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString TinyproxyProcess::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("tinyproxy.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace vellinor::testing
