// A local HTTPS storefront for tests, benchmarks and the offline demo: a real TLS server
// on 127.0.0.1 with a certificate authority of its own, made fresh at each start. It
// answers on a thread of its own, so a client that blocks its thread is still served;
// that thread's event loop serves every connection at once, so a delayed or stalled
// reply holds up no other. Each test gives it a handler (or one of the ready ones below)
// deciding the reply.
#pragma once

#include "certificates.h"
#include "storefront_pages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellinor::storefront {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request as it arrived.
struct Request {
    QByteArray method;
    QByteArray target;  // path and query exactly as sent, nothing decoded
    QByteArray version; // "HTTP/1.1"
    HeaderList headers; // in order, names as sent
    QByteArray body;
    int connection = 0; // which connection carried it: 1 for the first one since start()

    QByteArray path() const;     // the target before "?"
    QByteArray rawQuery() const; // the target after "?", empty when there is none
    // The first header of that name, compared without letter case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The value of the first query item with that key, key and value percent-decoded
    // ("+" stays "+"); nothing when the key is absent. "prog%5Fid" is found as "prog_id".
    std::optional<QByteArray> queryItem(QByteArrayView key) const;
};

// What the storefront sends back, and how.
struct Reply {
    enum class Framing {
        ContentLength, // Content-Length announces the whole body
        Chunked,       // Transfer-Encoding: chunked, one chunk per piece
        UntilClose,    // no length: the body ends when the connection closes
    };

    // A 1xx answer that goes out before the final one, on the same connection.
    struct Interim {
        int status = 103;
        HeaderList headers;
    };

    int status = 200;
    HeaderList headers; // the server adds Content-Length or Transfer-Encoding, and Connection
    QByteArray body;
    Framing framing = Framing::ContentLength;

    std::chrono::milliseconds headerDelay{0}; // wait before the status line goes out
    qsizetype pieceSize = 0;                  // body bytes per write; 0: all at once
    std::chrono::milliseconds pieceDelay{0};  // pause between two pieces
    qsizetype stallAfter = -1;                // send this many body bytes, then nothing more; the
                               // connection stays open until the client or stop() ends it
    qsizetype cutAfter = -1;      // send this many body bytes, then close the connection
    qsizetype resetAfter = -1;    // send this many body bytes, then reset the connection (RST)
    qsizetype repeat = 1;         // the body goes out this many times in a row; a count far
                                  // beyond any page cap makes an endless body
    bool silent = false;          // read the request, never answer, hold the connection
    bool hangUp = false; // read the request, close the connection without answering (with
                         // RST when resetAfter is set)
    bool closeConnection = false; // close after this reply even if the client keeps alive

    // Hostile shapes. Each one is bounded, so that the storefront ends it by itself when a
    // client never does.

    // Sent as soon as the request is read, in order, before the final answer (which still
    // waits for headerDelay); also before a silent or hung-up reply.
    QList<Interim> interims;
    // One more header line after the given ones, "X-Endless: " and a value that never ends:
    // this many value bytes go out (pieceSize and pieceDelay pace them), then the
    // connection closes without the line ever ending. -1: none.
    qsizetype endlessHeaderBytes = -1;
    // This many short headers ("X-Filler-1: 1", ...) after the given ones, written in
    // pieces as the socket takes them (pieceSize and pieceDelay pace them, as for the
    // body); the reply then goes on as usual.
    qsizetype extraHeaders = 0;
    // Chunked framing only: the first chunk's size line says this instead of the size in
    // hex ("zz", "-10", "100000000000000000"); the chunk's bytes follow as usual.
    QByteArray firstChunkSize;
    // The body is the whole answer, sent as it is: no status line, headers or framing are
    // added (status, headers, framing and interims are unused), while pacing, repeat,
    // stall, cut and reset apply to its bytes. The connection is kept for a next request
    // as for any reply, unless closeConnection is set.
    bool rawBytes = false;

    // A page, Content-Type text/html; charset=windows-1252.
    static Reply html(QByteArray page, int status = 200);
    static Reply redirect(const QByteArray& location, int status = 302);
    static Reply notFound();
    // A page sent with Content-Encoding: gzip (the body is gzipped(page)).
    static Reply gzippedHtml(const QByteArray& page, int status = 200);
    // A page whose body goes out exactly as given under a Content-Encoding header that
    // may well lie: encodedHtml("<p>plain</p>", "gzip") claims gzip over plain text, and
    // encodedHtml(gzipped(page), "gzip, gzip") claims two layers over one.
    static Reply encodedHtml(QByteArray bodyAsSent, const QByteArray& contentEncoding,
                             int status = 200);
    // These bytes as the whole answer (see rawBytes); the connection closes after them.
    static Reply rawResponse(QByteArray bytes);
    // 103 Early Hints with one Link header.
    static Interim earlyHints(const QByteArray& link = "</style.css>; rel=preload");
};

// The gzip file format of data, as a Content-Encoding: gzip body carries it.
QByteArray gzipped(const QByteArray& data);

// Decides the reply to one request. It runs on the storefront's own thread, one request
// at a time: what it shares with the test must be safe to read from there. It returns at
// once; a slow answer is a Reply with a delay, so that other connections go on meanwhile.
using Handler = std::function<Reply(const Request&)>;

// The storefront as the program meets it: query 1 (ci=570) gets the main result page
// and query 2 (ci=4538) the suggestion page for the domainToCheck value, with prices in
// the cookie's currency; ci=8962 gets the registration page. Any other path is 404. A
// non-empty programId must match prog_id, or the answer is 403.
Handler storefrontHandler(Catalog catalog = {}, QByteArray programId = {});

// The same two pages whatever the name and currency: mainPage for query 1 (ci=570),
// suggestionPage for query 2 (ci=4538), 404 for anything else.
Handler fixedPagesHandler(QByteArray mainPage, QByteArray suggestionPage);

class LocalStorefront {
public:
    enum class TlsVersions {
        V1_2OrLater,
        V1_3Only,
        V1_0Only, // with a cipher list that OpenSSL 3 allows for TLS 1.0 (security level 0)
    };

    struct Options {
        bool tls = true; // false: plain HTTP on the same terms
        // What the server certificate is made for (names, addresses, expired or not).
        CertificateRequest certificate;
        // The handler until setHandler() is called; storefrontHandler() when empty.
        Handler handler;
        // TLS only: read the client's hello, then close the connection without a word.
        bool closeAfterHello = false;
        // The loopback port to listen on; 0 takes a free one. A fixed port lets a test
        // put a differently made storefront where another one has just stopped.
        quint16 port = 0;
        // TLS only: the protocol versions the server speaks. A client that insists on
        // TLS 1.2 or later meets a protocol-version refusal from a V1_0Only server.
        TlsVersions tlsVersions = TlsVersions::V1_2OrLater;
    };

    LocalStorefront();
    explicit LocalStorefront(Options options);
    ~LocalStorefront(); // stops the server
    LocalStorefront(const LocalStorefront&) = delete;
    LocalStorefront& operator=(const LocalStorefront&) = delete;

    // Listens on 127.0.0.1 on a free port (or Options::port), with a new authority and
    // certificate. The request log and counters start empty. False when already running
    // or when the certificate or the socket cannot be had.
    [[nodiscard]] bool start();
    // Closes the listener and every connection, stalled and silent ones included, and
    // ends the thread. False when it was not running.
    [[nodiscard]] bool stop();
    bool isRunning() const;

    quint16 port() const; // 0 when not running
    // "127.0.0.1:PORT": the storefront host for the program's settings and --storefront.
    QString hostAndPort() const;
    // https://127.0.0.1:PORT followed by pathAndQuery ("/" when empty), taken as written.
    QUrl url(const QString& pathAndQuery = QString()) const;

    // The authority that a client must trust to accept this run's certificate.
    QSslCertificate authority() const;
    // Writes the authority as PEM, for --ca-file. False when not running or on a write error.
    [[nodiscard]] bool writeAuthorityFile(const QString& path) const;

    // Takes effect from the next request; callable from any thread, also while running.
    void setHandler(Handler handler);

    // Every request received since start(), in arrival order.
    std::vector<Request> requests() const;
    void clearRequests();
    // Waits until at least count requests have arrived, serving the calling thread's
    // events meanwhile (a client on that thread goes on). False on time-out.
    [[nodiscard]] bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    int connectionsAccepted() const; // since start()
    int openConnections() const;     // accepted and not yet closed, now
    int peakOpenConnections() const; // the most open at the same time since start()
    // The peak starts again from the connections open now (between two runs of a client).
    void resetPeakOpenConnections();
    int handshakesFailed() const;    // TLS handshakes that did not complete, since start()

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vellinor::storefront
