// Debian's tinyproxy as a real HTTP proxy for tests: started on a free loopback port
// with a configuration of its own, stopped with the object.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vellinor::testing {

class TinyproxyProcess {
public:
    TinyproxyProcess() = default;
    ~TinyproxyProcess() { stop(); }

    static bool available();
    // Lines added to the generated configuration at the next start(), such as
    // "BasicAuth user secret" (CONNECT without credentials answered 407) or
    // "ConnectPort 443" (CONNECT to any other port answered 403).
    void setExtraConfiguration(const QString& lines) { m_extra = lines; }
    // Starts tinyproxy and waits until it accepts connections.
    [[nodiscard]] bool start();
    void stop();
    quint16 port() const { return m_port; }
    // What tinyproxy logged so far (CONNECT lines among them).
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_extra;
};

// A loopback port on which nothing listens (just released).
quint16 closedLoopbackPort();

} // namespace vellinor::testing
