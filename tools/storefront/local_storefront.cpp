// The local storefront's server: a QTcpServer on its own thread, one Connection object
// per accepted socket, HTTP/1.x read by hand so that every byte of a reply (and its
// timing) is the handler's to decide.
#include "local_storefront.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace vellinor::storefront {
namespace {

constexpr qsizetype kMaxHead = 64 * 1024;          // request line and headers
constexpr qsizetype kMaxRequestBody = 1024 * 1024; // the program sends none
constexpr qsizetype kSlice = 256 * 1024;           // write size when no piece size is given
constexpr qint64 kHighWater = 1024 * 1024;         // unsent bytes before writing waits
constexpr std::chrono::milliseconds kResetGrace{50}; // between the last byte and a reset

constexpr QByteArrayView kSearchPath = "/gdshop/registrar/search.asp";

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 102:
        return "Processing";
    case 103:
        return "Early Hints";
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

bool hasToken(QByteArrayView headerValue, QByteArrayView token)
{
    for (const QByteArray& part : headerValue.toByteArray().split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray errorPage(int status)
{
    return "<html><head><title>" + reasonPhrase(status) + "</title></head><body><h1>" +
           QByteArray::number(status) + " " + reasonPhrase(status) + "</h1></body></html>\n";
}

QByteArray htmlEscaped(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// State the test thread and the server thread share.
struct Shared {
    mutable QMutex mutex;
    Handler handler;
    std::vector<Request> requests;
    int connectionsAccepted = 0;
    int handshakesFailed = 0;
    int openConnections = 0;
    int peakOpenConnections = 0;

    void opened()
    {
        QMutexLocker lock(&mutex);
        peakOpenConnections = std::max(peakOpenConnections, ++openConnections);
    }
    void closed()
    {
        QMutexLocker lock(&mutex);
        --openConnections;
    }

    Handler currentHandler() const
    {
        QMutexLocker lock(&mutex);
        return handler;
    }
};

class Connection final : public QObject {
public:
    Connection(QTcpSocket* socket, Shared& shared, int id, QObject* parent)
        : QObject(parent)
        , m_socket(socket)
        , m_shared(shared)
        , m_id(id)
    {
        m_socket->setParent(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { onTimer(); });
        connect(m_socket, &QIODevice::readyRead, this, [this] { onReadyRead(); });
        connect(m_socket, &QIODevice::bytesWritten, this, [this] { onWritten(); });
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] { onGone(); });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                onGone();
        });
        if (auto* ssl = qobject_cast<QSslSocket*>(m_socket)) {
            connect(ssl, &QSslSocket::encrypted, this, [this] { m_encrypted = true; });
            connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this] { onWritten(); });
        } else {
            m_encrypted = true;
        }
    }

    void startTls(const QSslConfiguration& configuration)
    {
        auto* ssl = static_cast<QSslSocket*>(m_socket);
        ssl->setSslConfiguration(configuration);
        ssl->startServerEncryption();
    }

    ~Connection() override
    {
        if (m_open)
            m_shared.closed();
    }

    void abort()
    {
        markGone();
        m_socket->abort();
    }

private:
    enum class State { Reading, Waiting, Sending, Stalled, Silent, Closing, Resetting, Gone };
    enum class Ending { Complete, Stall, Cut, Reset };

    void onReadyRead()
    {
        m_in += m_socket->readAll();
        if (m_state == State::Reading)
            readRequests();
    }

    // Reads every complete request in the buffer, one reply at a time.
    void readRequests()
    {
        while (m_state == State::Reading) {
            const qsizetype headEnd = m_in.indexOf("\r\n\r\n");
            // Something that cannot begin a request line (a TLS hello sent to the plain
            // server, say) is refused at once, as web servers do.
            const char first = m_in.isEmpty() ? 'A' : m_in.front();
            if (!(first >= 'A' && first <= 'Z') && first != '\r' && first != '\n')
                return refuse(400);
            if (headEnd < 0) {
                if (m_in.size() > kMaxHead)
                    refuse(431);
                return;
            }
            if (headEnd > kMaxHead)
                return refuse(431);
            Request request;
            if (!parseHead(QByteArrayView(m_in).first(headEnd), request))
                return refuse(400);
            if (request.hasHeader("Transfer-Encoding"))
                return refuse(501);
            bool lengthOk = true;
            const QByteArray lengthText = request.header("Content-Length");
            const qsizetype bodyLength =
                lengthText.isEmpty() ? 0 : lengthText.toLongLong(&lengthOk);
            if (!lengthOk || bodyLength < 0)
                return refuse(400);
            if (bodyLength > kMaxRequestBody)
                return refuse(413);
            if (m_in.size() < headEnd + 4 + bodyLength)
                return; // the body is still coming
            request.body = m_in.mid(headEnd + 4, bodyLength);
            m_in.remove(0, headEnd + 4 + bodyLength);
            request.connection = m_id;
            serve(request);
        }
    }

    bool parseHead(QByteArrayView head, Request& request) const
    {
        const QList<QByteArray> lines = head.toByteArray().split('\n');
        const QList<QByteArray> parts = lines.front().trimmed().split(' ');
        if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.") || parts[1].isEmpty())
            return false;
        request.method = parts[0];
        request.target = parts[1];
        request.version = parts[2];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return false;
            request.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        return true;
    }

    void serve(const Request& request)
    {
        {
            QMutexLocker lock(&m_shared.mutex);
            m_shared.requests.push_back(request);
        }
        Reply reply;
        if (const Handler handler = m_shared.currentHandler()) {
            try {
                reply = handler(request);
            } catch (...) {
                reply = Reply::html(errorPage(500), 500);
                reply.closeConnection = true;
            }
        } else {
            reply = Reply::notFound();
        }
        const QByteArray connectionHeader = request.header("Connection");
        const bool clientKeepsAlive = request.version == "HTTP/1.0"
                                          ? hasToken(connectionHeader, "keep-alive")
                                          : !hasToken(connectionHeader, "close");
        begin(std::move(reply), clientKeepsAlive, request.method == "HEAD");
    }

    void refuse(int status)
    {
        Reply reply = Reply::html(errorPage(status), status);
        reply.closeConnection = true;
        begin(std::move(reply), false, false);
    }

    void begin(Reply reply, bool clientKeepsAlive, bool headOnly)
    {
        m_reply = std::move(reply);
        m_headOnly = headOnly;
        m_sent = 0;
        m_headSent = false;
        m_firstChunk = true;
        m_filler = Filler::None;
        if (!m_reply.rawBytes)
            for (const Reply::Interim& interim : std::as_const(m_reply.interims))
                m_socket->write(statusLine(interim.status) + headerLines(interim.headers) + "\r\n");
        if (m_reply.silent) {
            m_state = State::Silent;
            return;
        }
        if (m_reply.hangUp) {
            if (m_reply.resetAfter >= 0) {
                m_state = State::Resetting;
                resetWhenSent();
            } else {
                m_state = State::Closing;
                m_socket->disconnectFromHost();
            }
            return;
        }
        const qsizetype size = headOnly && !m_reply.rawBytes ? 0 : totalBodySize();
        m_limit = size;
        m_ending = Ending::Complete;
        if (m_reply.stallAfter >= 0 && m_reply.stallAfter < size &&
            (m_reply.cutAfter < 0 || m_reply.stallAfter <= m_reply.cutAfter) &&
            (m_reply.resetAfter < 0 || m_reply.stallAfter <= m_reply.resetAfter)) {
            m_limit = m_reply.stallAfter;
            m_ending = Ending::Stall;
        } else if (m_reply.resetAfter >= 0 &&
                   (m_reply.cutAfter < 0 || m_reply.resetAfter <= m_reply.cutAfter)) {
            m_limit = std::min(m_reply.resetAfter, size);
            m_ending = Ending::Reset;
        } else if (m_reply.cutAfter >= 0) {
            m_limit = std::min(m_reply.cutAfter, size);
            m_ending = Ending::Cut;
        }
        m_keepAlive = clientKeepsAlive && !m_reply.closeConnection &&
                      m_ending == Ending::Complete &&
                      (m_reply.rawBytes || m_reply.framing != Reply::Framing::UntilClose);
        if (m_reply.headerDelay.count() > 0) {
            m_state = State::Waiting;
            m_timer.start(m_reply.headerDelay);
        } else {
            writeHead();
        }
    }

    static QByteArray statusLine(int status)
    {
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    }

    static QByteArray headerLines(const HeaderList& headers)
    {
        QByteArray lines;
        for (const auto& [name, value] : headers)
            lines += name + ": " + value + "\r\n";
        return lines;
    }

    void writeHead()
    {
        m_headSent = true;
        m_state = State::Sending;
        if (m_reply.rawBytes) {
            pump();
            return;
        }
        QByteArray head = statusLine(m_reply.status) + "Server: vellinor-local-storefront\r\n" +
                          headerLines(m_reply.headers);
        QByteArray tail;
        switch (m_reply.framing) {
        case Reply::Framing::ContentLength:
            tail += "Content-Length: " + QByteArray::number(totalBodySize()) + "\r\n";
            break;
        case Reply::Framing::Chunked:
            tail += "Transfer-Encoding: chunked\r\n";
            break;
        case Reply::Framing::UntilClose:
            break;
        }
        tail += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        m_fillerDone = 0;
        if (m_reply.endlessHeaderBytes >= 0) {
            m_filler = Filler::EndlessLine;
            head += "X-Endless: ";
        } else if (m_reply.extraHeaders > 0) {
            m_filler = Filler::Headers;
            m_headTail = tail;
        } else {
            head += tail;
        }
        m_head = head; // goes out with the first piece, as one write
        pump();
    }

    // Writes the head's lazy part while the socket keeps up; true once it is all out and
    // the body may follow.
    bool pumpFiller()
    {
        while (m_state == State::Sending && m_filler != Filler::None) {
            if (unsent() >= kHighWater)
                return false; // bytesWritten brings us back
            const qsizetype piece = m_reply.pieceSize > 0 ? m_reply.pieceSize : kSlice;
            QByteArray out = std::exchange(m_head, QByteArray());
            if (m_filler == Filler::EndlessLine) {
                const qsizetype n = std::min(piece, m_reply.endlessHeaderBytes - m_fillerDone);
                out += QByteArray(n, 'a');
                m_fillerDone += n;
                m_socket->write(out);
                if (m_fillerDone >= m_reply.endlessHeaderBytes) {
                    m_filler = Filler::None;
                    m_state = State::Closing;
                    m_socket->disconnectFromHost();
                    return false;
                }
            } else {
                while (m_fillerDone < m_reply.extraHeaders && out.size() < piece) {
                    const QByteArray n = QByteArray::number(++m_fillerDone);
                    out += "X-Filler-" + n + ": " + n + "\r\n";
                }
                if (m_fillerDone >= m_reply.extraHeaders) {
                    // The head's last bytes go out with the first body piece.
                    m_filler = Filler::None;
                    m_head = out + std::exchange(m_headTail, QByteArray());
                    return true;
                }
                m_socket->write(out);
            }
            if (m_reply.pieceDelay.count() > 0) {
                m_state = State::Waiting;
                m_timer.start(m_reply.pieceDelay);
                return false;
            }
        }
        return m_state == State::Sending;
    }

    qsizetype totalBodySize() const
    {
        return m_reply.body.size() * std::max<qsizetype>(m_reply.repeat, 0);
    }

    qint64 unsent() const
    {
        const auto* ssl = qobject_cast<const QSslSocket*>(m_socket);
        return m_socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
    }

    // Writes body pieces while the socket keeps up, pausing between pieces when asked.
    void pump()
    {
        if (m_filler != Filler::None && !pumpFiller())
            return;
        while (m_state == State::Sending && m_sent < m_limit) {
            if (unsent() >= kHighWater)
                return; // bytesWritten brings us back
            const qsizetype piece = m_reply.pieceSize > 0 ? m_reply.pieceSize : kSlice;
            // A repeated body is sent round by round; a piece never spans two rounds.
            const qsizetype offset = m_sent % m_reply.body.size();
            const qsizetype n =
                std::min({piece, m_limit - m_sent, m_reply.body.size() - offset});
            const QByteArrayView data = QByteArrayView(m_reply.body).sliced(offset, n);
            QByteArray out = std::exchange(m_head, QByteArray());
            if (m_reply.framing == Reply::Framing::Chunked && !m_reply.rawBytes) {
                const bool lie =
                    std::exchange(m_firstChunk, false) && !m_reply.firstChunkSize.isEmpty();
                out.append(lie ? m_reply.firstChunkSize : QByteArray::number(n, 16))
                    .append("\r\n")
                    .append(data)
                    .append("\r\n");
            } else {
                out += data;
            }
            m_socket->write(out);
            m_sent += n;
            if (m_reply.pieceDelay.count() > 0 && m_sent < m_limit) {
                m_state = State::Waiting;
                m_timer.start(m_reply.pieceDelay);
                return;
            }
        }
        if (m_state == State::Sending) {
            if (!m_head.isEmpty())
                m_socket->write(std::exchange(m_head, QByteArray()));
            finish();
        }
    }

    void finish()
    {
        if (m_ending == Ending::Stall) {
            m_state = State::Stalled;
            return;
        }
        if (m_ending == Ending::Reset) {
            m_state = State::Resetting;
            resetWhenSent();
            return;
        }
        if (m_ending == Ending::Complete && m_reply.framing == Reply::Framing::Chunked &&
            !m_headOnly && !m_reply.rawBytes)
            m_socket->write("0\r\n\r\n");
        if (!m_keepAlive) {
            m_state = State::Closing;
            m_socket->disconnectFromHost();
            return;
        }
        m_state = State::Reading;
        if (!m_in.isEmpty())
            QMetaObject::invokeMethod(
                this, [this] { readRequests(); }, Qt::QueuedConnection);
    }

    void onTimer()
    {
        if (m_state != State::Waiting)
            return;
        if (!m_socket->isOpen())
            return;
        m_state = State::Sending;
        if (m_headSent)
            pump();
        else
            writeHead();
    }

    void onWritten()
    {
        if (m_state == State::Sending)
            pump();
        else if (m_state == State::Resetting)
            resetWhenSent();
    }

    // Once every byte written so far has left, the connection ends with RST instead of
    // FIN: a zero linger time makes the close abortive.
    void resetWhenSent()
    {
        if (unsent() > 0 || m_resetQueued)
            return; // bytesWritten brings us back
        // Not from inside the socket's own signal (the TLS layer is still at work there),
        // and a moment later: a reset can make the peer's system drop bytes it has not
        // read yet, and a mid-body reset is meant to come after the bytes before it.
        m_resetQueued = true;
        QTimer::singleShot(kResetGrace, this, [this] { resetNow(); });
    }

    void resetNow()
    {
        if (m_state != State::Resetting)
            return;
        const qintptr descriptor = m_socket->socketDescriptor();
        if (descriptor != -1) {
            struct linger abortive{};
            abortive.l_onoff = 1;
            abortive.l_linger = 0;
#if defined(Q_OS_WIN)
            ::setsockopt(static_cast<SOCKET>(descriptor), SOL_SOCKET, SO_LINGER,
                         reinterpret_cast<const char*>(&abortive), sizeof abortive);
#else
            ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &abortive,
                         sizeof abortive);
#endif
        }
        markGone();
        m_socket->abort();
        deleteLater();
    }

    void onGone()
    {
        if (m_state == State::Gone)
            return;
        if (!m_encrypted) {
            QMutexLocker lock(&m_shared.mutex);
            ++m_shared.handshakesFailed;
        }
        markGone();
        deleteLater();
    }

    void markGone()
    {
        m_state = State::Gone;
        m_timer.stop();
        if (std::exchange(m_open, false))
            m_shared.closed();
    }

    QTcpSocket* m_socket;
    Shared& m_shared;
    const int m_id;
    QTimer m_timer;
    QByteArray m_in;
    State m_state = State::Reading;
    Reply m_reply;
    QByteArray m_head; // the status line and headers, until the first body piece takes them
    Ending m_ending = Ending::Complete;
    qsizetype m_sent = 0;
    qsizetype m_limit = 0;
    bool m_keepAlive = false;
    bool m_headOnly = false;
    bool m_headSent = false;
    bool m_encrypted = false;
    bool m_resetQueued = false;
    bool m_open = true; // counted among the open connections
    // The head's lazily written part: extra headers or the endless line, with what is
    // left of it and the rest of the head that follows the extra headers.
    enum class Filler { None, Headers, EndlessLine };
    Filler m_filler = Filler::None;
    qsizetype m_fillerDone = 0;
    QByteArray m_headTail;
    bool m_firstChunk = true;
};

class Server final : public QTcpServer {
public:
    Server(Shared& shared, const LocalStorefront::Options& options,
           const ServerCredentials& credentials)
        : m_shared(shared)
        , m_tls(options.tls)
        , m_closeAfterHello(options.tls && options.closeAfterHello)
    {
        if (m_tls) {
            m_configuration = QSslConfiguration::defaultConfiguration();
            m_configuration.setLocalCertificate(credentials.certificate);
            m_configuration.setPrivateKey(credentials.key);
            m_configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            switch (options.tlsVersions) {
            case LocalStorefront::TlsVersions::V1_2OrLater:
                m_configuration.setProtocol(QSsl::TlsV1_2OrLater);
                break;
            case LocalStorefront::TlsVersions::V1_3Only:
                m_configuration.setProtocol(QSsl::TlsV1_3OrLater);
                break;
            case LocalStorefront::TlsVersions::V1_0Only:
                // Qt's own TLS 1.0 setting is deprecated, and OpenSSL 3 refuses TLS 1.0
                // (SHA-1 signatures) above security level 0: both go to OpenSSL directly,
                // and the commands apply after Qt's own protocol and cipher settings.
                m_configuration.setProtocol(QSsl::AnyProtocol);
                m_configuration.setBackendConfigurationOption("MinProtocol", "TLSv1");
                m_configuration.setBackendConfigurationOption("MaxProtocol", "TLSv1");
                m_configuration.setBackendConfigurationOption("CipherString",
                                                              "DEFAULT:@SECLEVEL=0");
                break;
            }
        }
    }

    void shutdown()
    {
        close();
        for (const QPointer<Connection>& connection : std::as_const(m_connections)) {
            if (connection) {
                connection->abort();
                delete connection.data();
            }
        }
        m_connections.clear();
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_hellos)) {
            if (socket) {
                socket->abort();
                delete socket.data();
            }
        }
        m_hellos.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = m_tls ? new QSslSocket : new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        int id = 0;
        {
            QMutexLocker lock(&m_shared.mutex);
            id = ++m_shared.connectionsAccepted;
        }
        m_shared.opened();
        if (m_closeAfterHello) {
            // The hello is read and dropped; the connection closes before any answer.
            socket->setParent(this);
            connect(socket, &QIODevice::readyRead, socket, [this, socket] {
                socket->readAll();
                {
                    QMutexLocker lock(&m_shared.mutex);
                    ++m_shared.handshakesFailed;
                }
                socket->disconnectFromHost();
            });
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            Shared* shared = &m_shared;
            connect(socket, &QObject::destroyed, [shared] { shared->closed(); });
            m_hellos.removeAll(nullptr);
            m_hellos.append(socket);
            return;
        }
        auto* connection = new Connection(socket, m_shared, id, this);
        m_connections.removeAll(nullptr);
        m_connections.append(connection);
        if (m_tls)
            connection->startTls(m_configuration);
    }

private:
    Shared& m_shared;
    const bool m_tls;
    const bool m_closeAfterHello;
    QSslConfiguration m_configuration;
    QList<QPointer<Connection>> m_connections;
    QList<QPointer<QTcpSocket>> m_hellos;
};

} // namespace

// ---------------------------------------------------------------------------- Request

QByteArray Request::path() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray Request::rawQuery() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

QByteArray Request::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool Request::hasHeader(QByteArrayView name) const
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto& h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

std::optional<QByteArray> Request::queryItem(QByteArrayView key) const
{
    const QByteArray wanted = QByteArray::fromPercentEncoding(key.toByteArray());
    for (const QByteArray& item : rawQuery().split('&')) {
        const qsizetype eq = item.indexOf('=');
        const QByteArray name = QByteArray::fromPercentEncoding(eq < 0 ? item : item.left(eq));
        if (name == wanted)
            return QByteArray::fromPercentEncoding(eq < 0 ? QByteArray() : item.mid(eq + 1));
    }
    return std::nullopt;
}

// ------------------------------------------------------------------------------ Reply

Reply Reply::html(QByteArray page, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.emplaceBack("Content-Type", "text/html; charset=windows-1252");
    reply.body = std::move(page);
    return reply;
}

Reply Reply::redirect(const QByteArray& location, int status)
{
    Reply reply = html(
        "<html><body><a href=\"" + htmlEscaped(location) + "\">Moved</a></body></html>\n", status);
    reply.headers.emplaceBack("Location", location);
    return reply;
}

Reply Reply::encodedHtml(QByteArray bodyAsSent, const QByteArray& contentEncoding, int status)
{
    Reply reply = html(std::move(bodyAsSent), status);
    reply.headers.emplaceBack("Content-Encoding", contentEncoding);
    return reply;
}

Reply Reply::rawResponse(QByteArray bytes)
{
    Reply reply;
    reply.body = std::move(bytes);
    reply.rawBytes = true;
    reply.closeConnection = true;
    return reply;
}

Reply::Interim Reply::earlyHints(const QByteArray& link)
{
    return Interim{103, {{"Link", link}}};
}

Reply Reply::notFound()
{
    return html(errorPage(404), 404);
}

Reply Reply::gzippedHtml(const QByteArray& page, int status)
{
    Reply reply = html(gzipped(page), status);
    reply.headers.emplaceBack("Content-Encoding", "gzip");
    return reply;
}

QByteArray gzipped(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFFu] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;

    // qCompress writes a 4-byte length, then a zlib stream: a 2-byte header, the deflate
    // data and a 4-byte Adler-32. gzip wants the deflate data between its own header
    // and trailer.
    const QByteArray zlib = qCompress(data, 9);
    if (zlib.size() < 10)
        return {};
    const auto le32 = [](quint32 v) {
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
        return out;
    };
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
    out += QByteArrayView(zlib).sliced(6, zlib.size() - 10);
    out += le32(crc);
    out += le32(static_cast<quint32>(static_cast<std::uint64_t>(data.size()) & 0xFFFFFFFFu));
    return out;
}

// ---------------------------------------------------------------------------- handlers

Handler storefrontHandler(Catalog catalog, QByteArray programId)
{
    return [catalog = std::move(catalog),
            programId = std::move(programId)](const Request& request) {
        if (request.path() != kSearchPath)
            return Reply::notFound();
        if (request.method != "GET" && request.method != "HEAD")
            return Reply::html(errorPage(405), 405);
        if (!programId.isEmpty() && request.queryItem("prog_id") != programId)
            return Reply::html(errorPage(403), 403);
        const Currency currency = currencyFromCookieHeader(request.header("Cookie").toStdString());
        const std::string domain =
            request.queryItem("domainToCheck").value_or(QByteArray()).toStdString();
        const QByteArray ci = request.queryItem("ci").value_or(QByteArray());
        if (ci == "570")
            return Reply::html(bytes(mainResultPage(catalog, searchedLabel(domain), currency)));
        if (ci == "4538")
            return Reply::html(bytes(suggestionPage(catalog, searchedLabel(domain), currency)));
        if (ci == "8962")
            return Reply::html(bytes(registrationPage(domain, currency)));
        return Reply::html(errorPage(400), 400);
    };
}

Handler fixedPagesHandler(QByteArray mainPage, QByteArray suggestionPage)
{
    return [mainPage = std::move(mainPage),
            suggestionPage = std::move(suggestionPage)](const Request& request) {
        const QByteArray ci = request.queryItem("ci").value_or(QByteArray());
        if (request.path() == kSearchPath && ci == "570")
            return Reply::html(mainPage);
        if (request.path() == kSearchPath && ci == "4538")
            return Reply::html(suggestionPage);
        return Reply::notFound();
    };
}

// ---------------------------------------------------------------------- LocalStorefront

struct LocalStorefront::Impl {
    Options options;
    Shared shared;
    std::unique_ptr<QThread> thread;
    Server* server = nullptr;
    quint16 port = 0;
    QSslCertificate authority;
};

LocalStorefront::LocalStorefront()
    : LocalStorefront(Options{})
{
}

LocalStorefront::LocalStorefront(Options options)
    : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->shared.handler = d->options.handler ? d->options.handler : storefrontHandler();
}

LocalStorefront::~LocalStorefront()
{
    if (isRunning())
        (void)stop();
}

bool LocalStorefront::start()
{
    if (isRunning())
        return false;
    ServerCredentials credentials;
    if (d->options.tls) {
        credentials = makeServerCredentials(d->options.certificate);
        if (credentials.isNull())
            return false;
    }
    {
        QMutexLocker lock(&d->shared.mutex);
        d->shared.requests.clear();
        d->shared.connectionsAccepted = 0;
        d->shared.handshakesFailed = 0;
        d->shared.openConnections = 0;
        d->shared.peakOpenConnections = 0;
    }
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(QStringLiteral("local storefront"));
    d->server = new Server(d->shared, d->options, credentials);
    d->server->moveToThread(d->thread.get());
    d->thread->start();

    bool listening = false;
    Server* server = d->server;
    QMetaObject::invokeMethod(
        server,
        [server, &listening, port = d->options.port] {
            // Room for a client that opens many connections at once.
            server->setListenBacklogSize(256);
            listening = server->listen(QHostAddress::LocalHost, port);
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        (void)stop();
        return false;
    }
    d->port = server->serverPort();
    d->authority = credentials.authority;
    return true;
}

bool LocalStorefront::stop()
{
    if (!isRunning())
        return false;
    Server* server = d->server;
    QThread* caller = QThread::currentThread();
    QMetaObject::invokeMethod(
        server,
        [server, caller] {
            server->shutdown();
            server->moveToThread(caller);
        },
        Qt::BlockingQueuedConnection);
    d->thread->quit();
    const bool ended = d->thread->wait(QDeadlineTimer(10000));
    delete d->server;
    d->server = nullptr;
    d->thread.reset();
    d->port = 0;
    d->authority = QSslCertificate();
    return ended;
}

bool LocalStorefront::isRunning() const
{
    return d->server != nullptr;
}

quint16 LocalStorefront::port() const
{
    return d->port;
}

QString LocalStorefront::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(d->port);
}

QUrl LocalStorefront::url(const QString& pathAndQuery) const
{
    const QString scheme = d->options.tls ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(scheme + QStringLiteral("://") + hostAndPort() +
                (pathAndQuery.isEmpty() ? QStringLiteral("/") : pathAndQuery));
}

QSslCertificate LocalStorefront::authority() const
{
    return d->authority;
}

bool LocalStorefront::writeAuthorityFile(const QString& path) const
{
    if (d->authority.isNull())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray pem = d->authority.toPem();
    return file.write(pem) == pem.size() && file.flush();
}

void LocalStorefront::setHandler(Handler handler)
{
    QMutexLocker lock(&d->shared.mutex);
    d->shared.handler = std::move(handler);
}

std::vector<Request> LocalStorefront::requests() const
{
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.requests;
}

void LocalStorefront::clearRequests()
{
    QMutexLocker lock(&d->shared.mutex);
    d->shared.requests.clear();
}

bool LocalStorefront::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        {
            QMutexLocker lock(&d->shared.mutex);
            if (d->shared.requests.size() >= count)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        if (QThread::currentThread()->eventDispatcher()) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            QThread::msleep(5);
        }
    }
}

int LocalStorefront::connectionsAccepted() const
{
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.connectionsAccepted;
}

int LocalStorefront::openConnections() const
{
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.openConnections;
}

int LocalStorefront::peakOpenConnections() const
{
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.peakOpenConnections;
}

void LocalStorefront::resetPeakOpenConnections()
{
    QMutexLocker lock(&d->shared.mutex);
    d->shared.peakOpenConnections = d->shared.openConnections;
}

int LocalStorefront::handshakesFailed() const
{
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.handshakesFailed;
}

} // namespace vellinor::storefront
