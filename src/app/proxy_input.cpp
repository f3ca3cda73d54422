// The proxy boxes' checks and the proxy in force.
#include "app/proxy_input.h"

#include "net/https_client.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QRegularExpression>
#include <QWidget>

namespace vellinor {

namespace {

const QString kNotChanged =
    QCoreApplication::translate("frmHTTP", " The proxy settings were not changed.");

bool isHostName(const QString& host)
{
    // Labels of letters, digits and hyphens, none at either end of a label.
    static const QRegularExpression label(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    QString name = host;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString& part : labels)
        if (!label.match(part).hasMatch())
            return false;
    // All digits and dots would be an IPv4 address, and that one did not read as one.
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    return !numeric.match(name).hasMatch();
}

bool isAddress(const QString& host)
{
    static const QRegularExpression ipv4(
        QStringLiteral("^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}"
                       "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"));
    if (ipv4.match(host).hasMatch())
        return true;
    QString literal = host;
    if (literal.startsWith(QLatin1Char('[')) && literal.endsWith(QLatin1Char(']')))
        literal = literal.mid(1, literal.size() - 2);
    QHostAddress address;
    return literal.contains(QLatin1Char(':')) && !literal.contains(QLatin1Char(' ')) &&
           address.setAddress(literal) && address.protocol() == QHostAddress::IPv6Protocol;
}

} // namespace

QString proxyHostProblem(const QString& text)
{
    const QString host = text.trimmed();
    if (host.isEmpty())
        return QCoreApplication::translate("frmHTTP", "No proxy server address was given.") +
               kNotChanged;
    if (isHostName(host) || isAddress(host))
        return {};
    return QCoreApplication::translate(
               "frmHTTP", "\"%1\" is not a proxy server address: an address is a host name or an "
                          "IP address, without a scheme, a port, a path or blanks.")
               .arg(text) +
           kNotChanged;
}

QString proxyPortProblem(const QString& text)
{
    bool isNumber = false;
    const int port = text.trimmed().toInt(&isNumber, 10);
    if (isNumber && port >= 1 && port <= 65535)
        return {};
    const QString problem =
        text.trimmed().isEmpty()
            ? QCoreApplication::translate("frmHTTP", "No proxy server port was given.")
            : QCoreApplication::translate(
                  "frmHTTP",
                  "\"%1\" is not a proxy server port: a port is a whole number from 1 to 65535.")
                  .arg(text);
    return problem + kNotChanged;
}

QString proxyInForce(const HttpsClient& client)
{
    if (!client.useHttpProxy())
        return QCoreApplication::translate("frmHTTP",
                                           "No proxy: the queries go to the storefront directly.");
    return QCoreApplication::translate("frmHTTP", "The queries go through the proxy %1.")
        .arg(client.proxy().name());
}

ProxyInForceTip::ProxyInForceTip(QWidget& button, const HttpsClient& client)
    : QObject(&button)
    , m_button(button)
    , m_client(client)
{
    button.setToolTip(proxyInForce(client));
    button.setAccessibleDescription(proxyInForce(client));
    button.installEventFilter(this);
}

bool ProxyInForceTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_button && event->type() == QEvent::ToolTip) {
        const QString now = proxyInForce(m_client);
        m_button.setToolTip(now);
        m_button.setAccessibleDescription(now);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellinor
