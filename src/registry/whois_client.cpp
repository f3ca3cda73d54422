#include "registry/whois_client.h"

#include "registry/dns_client.h"
#include "registry/whois_answer.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace vellinor::registry {

namespace {

constexpr qsizetype kMaxProxyReply = 16 * 1024;

QString hostPort(const QString& host, quint16 port)
{
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

} // namespace

WhoisJob::WhoisJob(WhoisQuestion question, DnsClient* resolver, QObject* parent)
    : SourceJob(parent)
    , m_question(std::move(question))
    , m_resolver(resolver)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the WHOIS server did not answer within %1 seconds")
                 .arg((m_question.timeoutMs + 999) / 1000));
    });
}

WhoisJob::~WhoisJob() = default;

QString WhoisJob::serverKey() const
{
    return hostPort(m_question.server.host, m_question.server.port);
}

void WhoisJob::begin()
{
    m_timer.start(m_question.timeoutMs);
    if (m_question.proxy.use)
        connectTo(m_question.proxy.host, quint16(m_question.proxy.port));
    else
        connectTo(m_question.server.host, m_question.server.port);
}

void WhoisJob::connectTo(const QString& host, quint16 port)
{
    QHostAddress address(host);
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        address = QHostAddress::LocalHost;
    if (address.isNull()) {
        if (!m_resolver) {
            fail(QStringLiteral("the host name %1 cannot be looked up").arg(host));
            return;
        }
        m_lookup = m_resolver->ask(host.toLower(), dns::kA, this);
        connect(m_lookup, &DnsJob::answered, this,
                [this, port](const DnsAnswer& answer) { resolved(answer, dns::kA, port); });
        return;
    }
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->setProxy(QNetworkProxy::NoProxy); // the proxy is spoken to by hand below
    connect(m_socket.get(), &QTcpSocket::connected, this, &WhoisJob::connected);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &WhoisJob::readSome);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &WhoisJob::closed);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                if (error == QAbstractSocket::RemoteHostClosedError)
                    return; // disconnected() follows
                const bool viaProxy = m_question.proxy.use;
                if (viaProxy && !m_tunnelUp)
                    fail(QStringLiteral("the proxy could not be reached (%1)")
                             .arg(m_socket->errorString()));
                else if (error == QAbstractSocket::ConnectionRefusedError)
                    fail(QStringLiteral("the WHOIS server refused the connection"));
                else if (m_answer.isEmpty())
                    fail(QStringLiteral("the WHOIS server could not be reached (%1)")
                             .arg(m_socket->errorString()));
                else
                    fail(QStringLiteral("the WHOIS server broke off its answer (%1)")
                             .arg(m_socket->errorString()));
            });
    m_socket->connectToHost(address, port);
}

void WhoisJob::resolved(const DnsAnswer& answer, quint16 type, quint16 port)
{
    const QString host = m_question.proxy.use ? m_question.proxy.host : m_question.server.host;
    for (const DnsRecord& record : answer.records) {
        if (record.type == type && !record.address.isNull()) {
            m_lookup = nullptr;
            m_socket.reset();
            // Connect by address: the name is not looked up a second time.
            const QString address = record.address.toString();
            connectTo(address, port);
            return;
        }
    }
    if (type == dns::kA && m_resolver) {
        m_lookup = m_resolver->ask(host.toLower(), dns::kAaaa, this);
        connect(m_lookup, &DnsJob::answered, this,
                [this, port](const DnsAnswer& next) { resolved(next, dns::kAaaa, port); });
        return;
    }
    fail(QStringLiteral("the host name %1 could not be looked up").arg(host));
}

void WhoisJob::connected()
{
    if (m_question.proxy.use && !m_tunnelUp) {
        const QByteArray target =
            hostPort(m_question.server.host, m_question.server.port).toLatin1();
        m_socket->write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
        return;
    }
    m_socket->write(m_question.aceDomain.toLatin1() + "\r\n");
}

void WhoisJob::readSome()
{
    if (m_done || !m_socket)
        return;
    if (m_question.proxy.use && !m_tunnelUp) {
        m_proxyReply += m_socket->read(kMaxProxyReply + 1 - m_proxyReply.size());
        const qsizetype blank = m_proxyReply.indexOf("\r\n\r\n");
        if (blank < 0) {
            if (m_proxyReply.size() > kMaxProxyReply)
                fail(QStringLiteral("the proxy's answer to the tunnel request is too long"));
            return;
        }
        const QByteArray statusLine = m_proxyReply.left(m_proxyReply.indexOf("\r\n"));
        const QList<QByteArray> parts = statusLine.split(' ');
        const int status = parts.size() >= 2 ? parts[1].toInt() : 0;
        if (!statusLine.startsWith("HTTP/") || status < 200 || status > 299) {
            fail(QStringLiteral("the proxy refused the connection to the WHOIS server (status %1)")
                     .arg(status));
            return;
        }
        m_tunnelUp = true;
        m_answer = m_proxyReply.mid(blank + 4);
        m_proxyReply.clear();
        m_socket->write(m_question.aceDomain.toLatin1() + "\r\n");
    }
    m_answer += m_socket->read(m_question.answerCap + 1 - m_answer.size());
    if (m_answer.size() > m_question.answerCap)
        fail(QString::fromUtf16(reasons::kWhoisTooLarge));
}

void WhoisJob::closed()
{
    if (m_done || !m_socket)
        return;
    readSome();
    if (m_done)
        return;
    if (m_question.proxy.use && !m_tunnelUp) {
        fail(QStringLiteral("the proxy closed the connection before the tunnel stood"));
        return;
    }
    RegistryResult result =
        verdictFromWhois(decodeWhoisText(m_answer), m_question.aceDomain, m_question.server.hints);
    result.record.asked = QStringLiteral("whois://") + serverKey() + u'/' + m_question.aceDomain;
    result.record.raw = m_answer.left(kMaxRawAnswer);
    end(std::move(result));
}

void WhoisJob::fail(const QString& reason)
{
    RegistryResult result;
    result.reason = reason;
    end(std::move(result));
}

void WhoisJob::stop()
{
    m_done = true;
    m_timer.stop();
    if (m_lookup) {
        m_lookup->abort();
        m_lookup->deleteLater();
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
}

void WhoisJob::end(RegistryResult result)
{
    if (m_done)
        return;
    stop();
    over();
    emit finished(result);
}

} // namespace vellinor::registry
