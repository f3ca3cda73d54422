// A connection's life: requests read by hand from the socket, each reply written piece
// by piece so that every byte of it (and its timing) is the handler's to decide.
#include "storefront/connection.h"

#include "storefront/latch.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace vellinor::storefront {
namespace {

// Runs one accepted socket as a state machine driven by socket signals and a single timer.
// Incoming bytes collect in one buffer; while the state is Reading they are parsed into requests,
// logged in the shared state and answered by the handler. A reply then passes through hold, header
// delay, head, filler and body pieces, and finish() either returns to Reading or ends the
// connection as the reply's fault asks. Writing never blocks: it returns when too much is unsent
// or a pause is due, and a signal or the timer resumes it from the stored counters.
constexpr qsizetype kMaxHead = 64 * 1024;            // request line and headers
constexpr qsizetype kMaxRequestBody = 1024 * 1024;   // the program sends none
constexpr qsizetype kSlice = 256 * 1024;             // write size when no piece size is given
constexpr qint64 kHighWater = 1024 * 1024;           // unsent bytes before writing waits
constexpr std::chrono::milliseconds kResetGrace{50}; // between the last byte and a reset

} // namespace

// The caller must have called Shared::opened() for this socket already, because m_open starts true
// and is paid back by exactly one closed().
Connection::Connection(QTcpSocket* socket, Shared& shared, int id, QObject* parent)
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
    // An error that leaves the socket connected is ignored here; any other error ends the
    // connection even if no disconnected signal follows. onGone() tolerates being called by both.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            onGone();
    });
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket)) {
        connect(ssl, &QSslSocket::encrypted, this, [this] { m_encrypted = true; });
        // unsent() also counts encrypted bytes, so their departure must wake the writer too.
        // Listening to bytesWritten alone could leave a reply waiting at the high-water mark.
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this] { onWritten(); });
    } else {
        // Plain TCP has no handshake, so it counts as done from the start and onGone() never
        // records a failed one.
        m_encrypted = true;
    }
}

void Connection::startTls(const QSslConfiguration& configuration)
{
    // The cast is unchecked: call this only for a connection built on a QSslSocket.
    auto* ssl = static_cast<QSslSocket*>(m_socket);
    ssl->setSslConfiguration(configuration);
    ssl->startServerEncryption();
}

Connection::~Connection()
{
    if (m_open)
        m_shared.closed();
}

void Connection::abort()
{
    // Marked before the socket is aborted, so that the disconnected signal raised by abort() finds
    // the state Gone and onGone() does nothing. The object is not deleted here; that stays with
    // the caller.
    markGone();
    m_socket->abort();
}

void Connection::onReadyRead()
{
    // Bytes are taken in every state, but parsed only in Reading. A request that arrives during a
    // reply waits in m_in until finish() turns back to it.
    m_in += m_socket->readAll();
    if (m_state == State::Reading)
        readRequests();
}

void Connection::readRequests()
{
    // One read may hold several requests. If a reply completes at once, the state is Reading again
    // and the loop takes the next; otherwise the state stops the loop. A refusal always closes, so
    // its leftover bytes are not parsed again.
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
        if (!wire::parseRequestHead(QByteArrayView(m_in).first(headEnd), request))
            return refuse(400);
        if (request.hasHeader("Transfer-Encoding"))
            return refuse(501);
        bool lengthOk = true;
        const QByteArray lengthText = request.header("Content-Length");
        const qsizetype bodyLength = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&lengthOk);
        if (!lengthOk || bodyLength < 0)
            return refuse(400);
        // Checked before the length is used in sums, which keeps the additions below small.
        if (bodyLength > kMaxRequestBody)
            return refuse(413);
        // The 4 is the blank-line separator. With a head of 100 bytes and Content-Length 5, the
        // buffer must hold 109 bytes; the body starts at 104, and 109 bytes are removed, leaving
        // the start of the next request.
        if (m_in.size() < headEnd + 4 + bodyLength)
            return; // the body is still coming
        request.body = m_in.mid(headEnd + 4, bodyLength);
        m_in.remove(0, headEnd + 4 + bodyLength);
        request.connection = m_id;
        serve(request);
    }
}

void Connection::serve(const Request& request)
{
    {
        // The request is logged before the handler runs, so a waiting test sees it even while the
        // reply is held. The lock ends with this block because currentHandler() takes the same
        // non-recursive mutex, and the handler itself runs unlocked.
        QMutexLocker lock(&m_shared.mutex);
        m_shared.requests.push_back(request);
    }
    Reply reply;
    if (const Handler handler = m_shared.currentHandler()) {
        try {
            reply = handler(request);
        } catch (...) {
            reply = Reply::html(wire::errorPage(500), 500);
            reply.closeConnection = true;
        }
    } else {
        reply = Reply::notFound();
    }
    const QByteArray connectionHeader = request.header("Connection");
    // HTTP/1.0 closes unless keep-alive is asked for; later versions stay open unless close is
    // asked for.
    const bool clientKeepsAlive = request.version == "HTTP/1.0"
                                      ? wire::hasToken(connectionHeader, "keep-alive")
                                      : !wire::hasToken(connectionHeader, "close");
    begin(std::move(reply), clientKeepsAlive, request.method == "HEAD");
}

void Connection::refuse(int status)
{
    Reply reply = Reply::html(wire::errorPage(status), status);
    reply.closeConnection = true;
    begin(std::move(reply), false, false);
}

// Resets the per-reply counters, then turns the fault into two values that the writer follows:
// m_limit, how many body bytes go out, and m_ending, what finish() does after them. Silent and the
// two hang-ups leave early, after the interim responses but before any final head.
void Connection::begin(Reply reply, bool clientKeepsAlive, bool headOnly)
{
    m_reply = std::move(reply);
    m_headOnly = headOnly;
    m_sent = 0;
    m_headSent = false;
    m_filler = Filler::None;
    const bool raw = m_reply.framing == Reply::Framing::Raw;
    if (!raw)
        for (const Reply::Interim& interim : std::as_const(m_reply.interims))
            m_socket->write(wire::statusLine(interim.status) + wire::headerLines(interim.headers) +
                            "\r\n");
    // A HEAD reply sends no body bytes, though writeHead() still announces the full length. Raw
    // replies carry their own head in the body, so they are sent whole.
    const qsizetype size = headOnly && !raw ? 0 : totalBodySize();
    // A fault point beyond the body falls back to its end: for 3000 bytes, faultAfter 5000 gives
    // 3000. Cut and Reset still happen there, whereas Stall then becomes a normal complete reply.
    const qsizetype after = std::clamp<qsizetype>(m_reply.faultAfter, 0, size);
    m_limit = size;
    m_ending = Ending::Complete;
    switch (m_reply.fault) {
    case Reply::Fault::Silent:
        m_state = State::Silent;
        return;
    case Reply::Fault::HangUp:
        m_state = State::Closing;
        m_socket->disconnectFromHost();
        return;
    case Reply::Fault::HangUpReset:
        m_state = State::Resetting;
        resetWhenSent();
        return;
    case Reply::Fault::Stall:
        if (after < size) {
            m_limit = after;
            m_ending = Ending::Stall;
        }
        break;
    case Reply::Fault::Cut:
        m_limit = after;
        m_ending = Ending::Cut;
        break;
    case Reply::Fault::Reset:
        m_limit = after;
        m_ending = Ending::Reset;
        break;
    case Reply::Fault::None:
    case Reply::Fault::EndlessHeader:
        break;
    }
    // An UntilClose body has no other end mark than the close, so it can never keep the
    // connection.
    m_keepAlive = clientKeepsAlive && !m_reply.closeConnection && m_ending == Ending::Complete &&
                  m_reply.framing != Reply::Framing::UntilClose;
    if (m_reply.heldUntil) {
        m_state = State::Held;
        // The action arrives queued, possibly after this reply is over. It goes on only if the
        // connection is still held, and by the same latch.
        m_reply.heldUntil->whenReleased(this, [this, latch = m_reply.heldUntil.get()] {
            if (m_state == State::Held && m_reply.heldUntil.get() == latch)
                afterHold();
        });
        return;
    }
    afterHold();
}

void Connection::afterHold()
{
    if (m_reply.headerDelay.count() > 0) {
        m_state = State::Waiting;
        m_timer.start(m_reply.headerDelay);
    } else {
        writeHead();
    }
}

void Connection::writeHead()
{
    // Tells onTimer() that the next expiry belongs to the body or filler; before this, an expiry
    // means the header delay is over.
    m_headSent = true;
    m_state = State::Sending;
    if (m_reply.framing == Reply::Framing::Raw) {
        pump();
        return;
    }
    QByteArray head = wire::statusLine(m_reply.status) + "Server: vellinor-local-storefront\r\n" +
                      wire::headerLines(m_reply.headers);
    QByteArray tail;
    switch (m_reply.framing) {
    case Reply::Framing::ContentLength:
        // Always the full size, even when a fault stops the body earlier or the request was HEAD,
        // so a client can notice the missing bytes.
        tail += "Content-Length: " + QByteArray::number(totalBodySize()) + "\r\n";
        break;
    case Reply::Framing::Chunked:
        tail += "Transfer-Encoding: chunked\r\n";
        break;
    case Reply::Framing::UntilClose:
    case Reply::Framing::Raw:
        break;
    }
    tail += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    m_fillerDone = 0;
    if (m_reply.fault == Reply::Fault::EndlessHeader) {
        m_filler = Filler::EndlessLine;
        head += "X-Endless: ";
    } else if (m_reply.extraHeaders > 0) {
        // The closing lines are kept apart, since the blank line in them would end the head before
        // the extra headers.
        m_filler = Filler::Headers;
        m_headTail = tail;
    } else {
        head += tail;
    }
    m_head = head; // goes out with the first piece, as one write
    pump();
}

// Writes the lazy part of the head in pieces and returns true only when the body may follow. On
// false, the writer is waiting for the socket or timer, or the connection is closing; m_fillerDone
// keeps the place for the next call.
bool Connection::pumpFiller()
{
    while (m_state == State::Sending && m_filler != Filler::None) {
        if (unsent() >= kHighWater)
            return false; // bytesWritten brings us back
        const qsizetype piece = m_reply.pieceSize > 0 ? m_reply.pieceSize : kSlice;
        QByteArray out = std::exchange(m_head, QByteArray());
        if (m_filler == Filler::EndlessLine) {
            // With faultAfter at 600 KiB and no piece size, the line goes out as 256, 256 and 88
            // KiB, and then the connection closes with the head still unfinished.
            const qsizetype n = std::min(piece, m_reply.faultAfter - m_fillerDone);
            out += QByteArray(n, 'a');
            m_fillerDone += n;
            m_socket->write(out);
            if (m_fillerDone >= m_reply.faultAfter) {
                m_filler = Filler::None;
                m_state = State::Closing;
                m_socket->disconnectFromHost();
                return false;
            }
        } else {
            // The size is tested before each line is added, so a piece may exceed the limit by
            // part of one header but never splits one.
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

qsizetype Connection::totalBodySize() const
{
    return m_reply.body.size() * std::max<qsizetype>(m_reply.repeat, 0);
}

qint64 Connection::unsent() const
{
    const auto* ssl = qobject_cast<const QSslSocket*>(m_socket);
    // Under TLS, output waits first as plain bytes and then as encrypted ones; both count, or the
    // backlog would look smaller than it is.
    return m_socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
}

void Connection::pump()
{
    if (m_filler != Filler::None && !pumpFiller())
        return;
    // An empty body gives m_limit 0, so the loop is skipped and the remainder below never divides
    // by zero.
    while (m_state == State::Sending && m_sent < m_limit) {
        if (unsent() >= kHighWater)
            return; // bytesWritten brings us back
        const qsizetype piece = m_reply.pieceSize > 0 ? m_reply.pieceSize : kSlice;
        // A repeated body is sent round by round; a piece never spans two rounds.
        const qsizetype offset = m_sent % m_reply.body.size();
        // A 1000-byte body repeated, cut at 1500 with pieces of 600, goes out as 600, 400 (end of
        // the round) and 500 (the limit).
        const qsizetype n = std::min({piece, m_limit - m_sent, m_reply.body.size() - offset});
        const QByteArrayView data = QByteArrayView(m_reply.body).sliced(offset, n);
        QByteArray out = std::exchange(m_head, QByteArray());
        if (m_reply.framing == Reply::Framing::Chunked) {
            // Only the announced size of the first chunk is replaced; the data after it keeps its
            // real length. Otherwise the size is in hexadecimal, so 600 bytes are announced as
            // 258.
            const bool lie = m_sent == 0 && !m_reply.firstChunkSize.isEmpty();
            out.append(lie ? m_reply.firstChunkSize : QByteArray::number(n, 16))
                .append("\r\n")
                .append(data)
                .append("\r\n");
        } else {
            out += data;
        }
        m_socket->write(out);
        m_sent += n;
        // No pause follows the last piece, so the ending comes directly after it.
        if (m_reply.pieceDelay.count() > 0 && m_sent < m_limit) {
            m_state = State::Waiting;
            m_timer.start(m_reply.pieceDelay);
            return;
        }
    }
    if (m_state == State::Sending) {
        // With no body piece to carry it, the head is still unsent here and goes out alone.
        if (!m_head.isEmpty())
            m_socket->write(std::exchange(m_head, QByteArray()));
        finish();
    }
}

void Connection::finish()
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
    // A Cut reply gets no final chunk, so a chunked body is visibly incomplete when the connection
    // closes.
    if (m_ending == Ending::Complete && m_reply.framing == Reply::Framing::Chunked && !m_headOnly)
        m_socket->write("0\r\n\r\n");
    if (!m_keepAlive) {
        m_state = State::Closing;
        // Bytes already written are still sent before the socket closes.
        m_socket->disconnectFromHost();
        return;
    }
    m_state = State::Reading;
    // Needed when this reply ended from a timer or a write signal, where no reading loop is
    // active. Queued rather than called, so that pipelined requests do not nest ever deeper.
    if (!m_in.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { readRequests(); }, Qt::QueuedConnection);
}

void Connection::onTimer()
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

void Connection::onWritten()
{
    // Waiting is deliberately not resumed here: the pause between pieces belongs to the timer,
    // however fast the socket drains.
    if (m_state == State::Sending)
        pump();
    else if (m_state == State::Resetting)
        resetWhenSent();
}

void Connection::resetWhenSent()
{
    if (unsent() > 0 || m_resetQueued)
        return; // bytesWritten brings us back
    // Not from inside the socket's own signal (the TLS layer is still at work there),
    // and a moment later: a reset can make the peer's system drop bytes it has not
    // read yet, and a mid-body reset is meant to come after the bytes before it.
    m_resetQueued = true;
    QTimer::singleShot(kResetGrace, this, [this] { resetNow(); });
}

void Connection::resetNow()
{
    // The peer may have gone during the grace period.
    if (m_state != State::Resetting)
        return;
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor != -1) {
        // Lingering switched on with a time of zero makes the close send a reset instead of an
        // orderly end. It must be set while the descriptor is still valid, before abort().
        struct linger abortive {};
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

void Connection::onGone()
{
    if (m_state == State::Gone)
        return;
    // The lock must end before markGone(), which takes the same mutex through closed().
    if (!m_encrypted) {
        QMutexLocker lock(&m_shared.mutex);
        ++m_shared.handshakesFailed;
    }
    markGone();
    // Deferred, because this runs inside a signal of the socket that the connection owns.
    deleteLater();
}

void Connection::markGone()
{
    m_state = State::Gone;
    m_timer.stop();
    // The exchange makes the count drop once, whether the end comes from here or from the
    // destructor.
    if (std::exchange(m_open, false))
        m_shared.closed();
}

} // namespace vellinor::storefront
