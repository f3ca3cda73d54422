// What the proxy boxes accept, and the Proxy Settings button's word on the proxy in force.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace vellinor {

class HttpsClient;

// Empty when `text` (blanks around it allowed) names a proxy host: a host name or an IP
// address, without a scheme, a port, a path or blanks; else what is wrong, in words.
QString proxyHostProblem(const QString& text);
// Empty when `text` (blanks around it allowed) is a port from 1 to 65535; else what is wrong.
QString proxyPortProblem(const QString& text);
// The proxy the client's queries go through, in words.
QString proxyInForce(const HttpsClient& client);

// Gives the button a tooltip that says the proxy in force at the moment it is shown.
class ProxyInForceTip : public QObject {
public:
    ProxyInForceTip(QWidget& button, const HttpsClient& client);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_button;
    const HttpsClient& m_client;
};

} // namespace vellinor
