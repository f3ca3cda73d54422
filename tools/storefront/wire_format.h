// The local storefront's HTTP/1.x wire format: a request as it arrived, a reply as the
// handler describes it (with the faults it may carry), and the text pieces both are made of.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace vellinor::storefront {

class Latch;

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
        Raw,           // the body is the whole answer as it is: no status line, headers or framing
                       // are added (status, headers and interims are unused); pacing, repeat and
                       // the body faults apply to its bytes
    };

    // How the reply goes wrong, if it does. One fault a reply; the body faults count
    // body bytes in faultAfter (beyond the body's end they take the whole body).
    enum class Fault {
        None,
        Silent,      // read the request, never answer, hold the connection
        HangUp,      // read the request, close the connection without answering
        HangUpReset, // read the request, reset the connection (RST) without answering
        Stall,       // send faultAfter body bytes, then nothing more; the connection stays open
                     // until the client or stop() ends it (no stall when the body is shorter)
        Cut,         // send faultAfter body bytes, then close the connection
        Reset,       // send faultAfter body bytes, then reset the connection (RST)
        // One more header line after the given ones, "X-Endless: " and a value that never
        // ends: faultAfter value bytes go out (pieceSize and pieceDelay pace them), then
        // the connection closes without the line ever ending.
        EndlessHeader,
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
    Fault fault = Fault::None;
    qsizetype faultAfter = 0;

    std::chrono::milliseconds headerDelay{0}; // wait before the status line goes out
    // When set, the status line also waits until the test releases this latch (the
    // interims go out before); headerDelay counts from the release.
    std::shared_ptr<Latch> heldUntil;
    qsizetype pieceSize = 0;                 // body bytes per write; 0: all at once
    std::chrono::milliseconds pieceDelay{0}; // pause between two pieces
    qsizetype repeat = 1;         // the body goes out this many times in a row; a count far
                                  // beyond any page cap makes an endless body
    bool closeConnection = false; // close after this reply even if the client keeps alive

    // Hostile shapes that still end in a whole answer. Each one is bounded, so that the
    // storefront ends it by itself when a client never does.

    // Sent as soon as the request is read, in order, before the final answer (which still
    // waits for headerDelay); also before a silent or hung-up reply.
    QList<Interim> interims;
    // This many short headers ("X-Filler-1: 1", ...) after the given ones, written in
    // pieces as the socket takes them (pieceSize and pieceDelay pace them, as for the
    // body); the reply then goes on as usual.
    qsizetype extraHeaders = 0;
    // Chunked framing only: the first chunk's size line says this instead of the size in
    // hex ("zz", "-10", "100000000000000000"); the chunk's bytes follow as usual.
    QByteArray firstChunkSize;

    // This reply with that fault after that many bytes.
    Reply withFault(Fault kind, qsizetype after = 0) &&;

    // A page, Content-Type text/html; charset=windows-1252.
    static Reply html(QByteArray page, int status = 200);
    static Reply redirect(const QByteArray& location, int status = 302);
    static Reply notFound();
    // A reply that never comes: the request is read and the connection held.
    static Reply silent();
    // A page sent with Content-Encoding: gzip (the body is gzipped(page)).
    static Reply gzippedHtml(const QByteArray& page, int status = 200);
    // A page whose body goes out exactly as given under a Content-Encoding header that
    // may well lie: encodedHtml("<p>plain</p>", "gzip") claims gzip over plain text, and
    // encodedHtml(gzipped(page), "gzip, gzip") claims two layers over one.
    static Reply encodedHtml(QByteArray bodyAsSent, const QByteArray& contentEncoding,
                             int status = 200);
    // These bytes as the whole answer (Framing::Raw); the connection closes after them.
    static Reply rawResponse(QByteArray bytes);
    // 103 Early Hints with one Link header.
    static Interim earlyHints(const QByteArray& link = "</style.css>; rel=preload");
};

// The gzip file format of data, as a Content-Encoding: gzip body carries it.
QByteArray gzipped(const QByteArray& data);

// The text pieces the server writes and reads.
namespace wire {

QByteArray reasonPhrase(int status);
QByteArray statusLine(int status); // "HTTP/1.1 200 OK\r\n"
QByteArray headerLines(const HeaderList& headers);
QByteArray errorPage(int status); // a small HTML page naming the status
// Whether a comma-separated header value holds the token, without letter case.
bool hasToken(QByteArrayView headerValue, QByteArrayView token);
// The request line and header lines (without the blank line); false when malformed.
bool parseRequestHead(QByteArrayView head, Request& request);

} // namespace wire

} // namespace vellinor::storefront
