// The local storefront as a peer: real TLS on loopback, replies shaped by each test's
// handler, seen from a plain Qt Network client that trusts the run's authority.
#include "scrape/addresses.h"
#include "scrape/readers.h"
#include "storefront/local_storefront.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSslCipher>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#if defined(Q_OS_UNIX)
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

using namespace vellinor;
using namespace vellinor::storefront;
using namespace std::chrono_literals;

// QTest::addColumn and QFETCH pass these enums through QVariant, which needs them known to the
// meta-type system. The macro has to stand outside every namespace, hence the full names.
Q_DECLARE_METATYPE(vellinor::storefront::Reply::Framing)
Q_DECLARE_METATYPE(vellinor::storefront::Reply::Fault)
Q_DECLARE_METATYPE(vellinor::storefront::LocalStorefront::TlsVersions)

namespace {

// The page most tests serve and compare with. Its lines are numbered, so a piece that is lost,
// sent twice or out of order changes the bytes and fails a plain comparison.
const QByteArray kBody = [] {
    QByteArray body;
    // The bound is checked before each line, so the body ends on a whole line just past it: ten
    // lines of 14 bytes, ninety of 15 and 157 of 16 make 4002 bytes. The piece counts in the tests
    // below follow from that size.
    for (int i = 0; body.size() < 4000; ++i)
        body += "<p>line " + QByteArray::number(i) + "</p>\n";
    return body;
}();

// What get() brings back from one request, filled in by its slots while the event loop runs and
// completed once the reply has finished.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when no status line arrived, because an unset attribute converts to 0. Tests use
    // that to tell silence or a failed handshake from an HTTP error.
    int status = 0;
    QByteArray body;
    QList<QSslError> sslErrors;
    int pieces = 0; // readyRead signals seen
    // Counted from just before the request is made, so it takes in the connection and the
    // handshake. That makes it good for lower bounds on a delay, not for upper ones.
    qint64 elapsedMs = 0;
};

// One GET with a client that trusts only the given authority (none: the system's). The
// transfer time-out only catches a hang; started, when given, sees the reply as soon as it
// exists, so that a test can end it on an event of its own.
Fetched get(const QUrl& url, const QSslCertificate& authority, const QByteArray& cookie = {},
            int transferTimeoutMs = 120000, QNetworkAccessManager* manager = nullptr,
            const std::function<void(QNetworkReply*)>& started = {})
{
    // A manager made for this call takes its connections with it, so each such get() connects
    // afresh. A test about keeping a connection alive passes one manager to several calls instead.
    QNetworkAccessManager own;
    QNetworkAccessManager& nam = manager ? *manager : own;
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // A null authority leaves the default list in place. The storefront's authority is not in it,
    // so an https request then fails its handshake, while a plain http one is not affected.
    if (!authority.isNull())
        tls.setCaCertificates({authority});
    request.setSslConfiguration(tls);
    request.setTransferTimeout(transferTimeoutMs);
    // Redirects are followed as long as they do not go from https to http, so status and body are
    // those of the last page, not of the redirect.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);

    Fetched result;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = nam.get(request);
    // The slots write to this function's locals by reference. That holds because the reply, which
    // is their context object, is deleted before those locals go out of scope. Reading at each
    // signal, not once at the end, is what makes the count of pieces meaningful.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        ++result.pieces;
        result.body += reply->readAll();
    });
    // Called before the loop is entered, so whatever a test attaches here is in place before the
    // first byte can be delivered.
    if (started)
        started(reply);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&](const QList<QSslError>& errors) { result.sslErrors = errors; });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its signal has gone by and nothing would quit the loop,
    // so the wait is skipped.
    if (!reply->isFinished())
        loop.exec();
    // An aborted reply may already be closed, and reading a closed device gives a warning and no
    // bytes. What arrived earlier is in the result through readyRead.
    if (reply->isOpen())
        result.body += reply->readAll();
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.elapsedMs = clock.elapsed();
    // Deleted directly, not with deleteLater: no event loop need run after this, and the reply has
    // to go before the locals its slots refer to. It also keeps finished replies from piling up in
    // a manager shared between calls.
    delete reply;
    return result;
}

// Sends raw request bytes (over TLS unless the storefront is a plain one) and reads until
// the storefront closes, or until maxBytes have come, blocking this thread throughout (no
// event loop runs).
QByteArray exchange(const LocalStorefront& store, const QByteArray& requestBytes,
                    qsizetype maxBytes = -1)
{
    // Held as the base class so that the code after the connection is the same for both kinds. A
    // null authority is the sign of a plain storefront. If the connection or the handshake fails,
    // the answer is empty.
    std::unique_ptr<QTcpSocket> socket;
    if (store.authority().isNull()) {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, store.port());
        if (!socket->waitForConnected(120000))
            return {};
    } else {
        auto ssl = std::make_unique<QSslSocket>();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({store.authority()});
        ssl->setSslConfiguration(tls);
        ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), store.port());
        if (!ssl->waitForEncrypted(120000))
            return {};
        socket = std::move(ssl);
    }
    socket->write(requestBytes);
    QByteArray answer;
    // The wait returns false when the storefront closes, and that is the normal end of an exchange
    // without maxBytes. So the request has to ask for the close, or the reply has to bring it
    // about; on a connection left open this would sit out the full 120 seconds. maxBytes is a
    // point to stop at, not a cap, since one readAll() can go past it.
    while ((maxBytes < 0 || answer.size() < maxBytes) && socket->waitForReadyRead(120000))
        answer += socket->readAll();
    // Takes what is still buffered. The socket is destroyed on return, which closes the connection
    // from the client's side, and the test for a leaving client relies on that.
    return answer + socket->readAll();
}

// The body of a whole answer with a Content-Length; empty when the answer is not whole.
QByteArray wholeBody(const QByteArray& answer)
{
    // Traced with "HTTP/1.1 200 OK", "Content-Length: 2" and the body "hi": the length header's
    // line break is at 15, the value at 33 and the end of the head at 34, so 34 + 4 + 2 = 40 bytes
    // make the answer whole.
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    const qsizetype lengthAt = answer.indexOf("\r\nContent-Length: ");
    // A match after the end of the head is text inside the body, not a header. Chunked answers and
    // those that run until the close have no length, so they come back empty here too.
    if (headEnd < 0 || lengthAt < 0 || lengthAt > headEnd)
        return {};
    // 18 is the length of the search text: the two bytes of the line break and the sixteen of
    // "Content-Length: ".
    const qsizetype valueAt = lengthAt + 18;
    const qsizetype length =
        answer.mid(valueAt, answer.indexOf("\r\n", valueAt) - valueAt).toLongLong();
    // The 4 is the blank line between head and body. Bytes beyond the announced length are left
    // out of the result and do not make the answer invalid. A body announced as 0 bytes long gives
    // the same empty result as an incomplete answer, so callers that test for emptiness need pages
    // with content.
    if (answer.size() < headEnd + 4 + length)
        return {};
    return answer.mid(headEnd + 4, length);
}

// Opens one connection per target at once, from this thread's event loop, sends each its
// GET and keeps every connection open until `wanted` of them have a whole answer (or the
// time is up). A server that served one connection at a time would never answer a
// second one while the first stays open. The answers come back in target order.
QList<QByteArray> answersWhileAllHeld(quint16 port, const QSslCertificate& authority,
                                      const QList<QByteArray>& targets, qsizetype wanted,
                                      std::chrono::milliseconds timeout = 120s)
{
    // Sized before a socket exists and not resized later. Each slot writes to its own index, which
    // is how the answers keep target order whichever arrives first.
    QList<QByteArray> answers(targets.size());
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QEventLoop loop;
    // Recounts from the gathered bytes on each call, so nothing has to track which connections are
    // done. A partial answer counts for nothing until its last body byte is in.
    const auto whole = [&answers] {
        return std::count_if(answers.begin(), answers.end(),
                             [](const QByteArray& a) { return !wholeBody(a).isEmpty(); });
    };
    for (qsizetype i = 0; i < targets.size(); ++i) {
        // With no "Connection: close", HTTP/1.1 keeps the connection open after the answer. Its
        // end must therefore be told from Content-Length, which is why whole() goes through
        // wholeBody().
        const QByteArray request = "GET " + targets[i] + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        QTcpSocket* socket = nullptr;
        if (authority.isNull()) {
            socket = sockets.emplace_back(std::make_unique<QTcpSocket>()).get();
            QObject::connect(socket, &QTcpSocket::connected, socket,
                             [socket, request] { socket->write(request); });
            socket->connectToHost(QHostAddress::LocalHost, port);
        } else {
            // The plain pointer is kept beside the owning one because the vector holds QTcpSocket,
            // and the TLS set-up needs the derived type. The vector owns the socket from the next
            // line on.
            auto* ssl = new QSslSocket;
            sockets.emplace_back(ssl);
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates({authority});
            ssl->setSslConfiguration(tls);
            // The request waits for the end of the handshake, where the plain branch waits for the
            // connection alone.
            QObject::connect(ssl, &QSslSocket::encrypted, ssl,
                             [ssl, request] { ssl->write(request); });
            ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            socket = ssl;
        }
        // The socket and the index are captured by value because they change with each round of
        // the loop; the rest are locals that live until the event loop has ended.
        QObject::connect(socket, &QIODevice::readyRead, socket, [&, socket, i] {
            answers[i] += socket->readAll();
            if (whole() >= wanted)
                loop.quit();
        });
    }
    // When the time is up the loop ends with whatever has come. Missing answers are not reported
    // here; the caller finds them because wholeBody() gives nothing for them.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    // Returning destroys the sockets, so this is the moment at which the storefront sees its
    // connections close.
    return answers;
}

// Builds a handler that makes a fresh 200 page of kBody for each request and lets shape alter it
// before it is sent. The storefront calls handlers from its own thread, so the shapes given here
// carry their values as copies, not as references to a test's locals.
Handler bodyWith(std::function<void(Reply&)> shape)
{
    return [shape = std::move(shape)](const Request&) {
        Reply reply = Reply::html(kBody);
        shape(reply);
        return reply;
    };
}

} // namespace

// QTest calls init() and cleanup() around each test function, and around each row of a data-driven
// one, so every case starts with a new storefront with default options, an empty log and counters
// at zero. Tests that need other options, such as plain HTTP or a fixed port, build a second
// storefront of their own and stop it themselves.
class TestLocalStorefront : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startsOnLoopbackAndStops();
    void answersBothQueriesWithReadablePages_data();
    void answersBothQueriesWithReadablePages();
    void recordsRequestsAsSent();
    void keepsOneConnectionAlive();
    void programIdAndPathAreChecked();
    void deliveryShapes_data();
    void deliveryShapes();
    void headerDelayHoldsTheWholeReply();
    void stallKeepsTheConnectionUntilStop();
    void cutClosesBeforeTheAnnouncedLength();
    void silentNeverAnswers();
    void redirectIsServed();
    void handlerCanChangeWhileRunning();
    void waitingForRequestsServesThisThread();
    void throwingHandlerGivesServerError();
    void largeBodyArrivesWhole();
    void certificatesAreMadeAsAsked_data();
    void certificatesAreMadeAsAsked();
    void failedHandshakesAreCounted();
    void localhostNameIsCovered();
    void authorityFileHoldsTheAuthority();
    void clientBlockingItsThreadIsServed();
    void plainHttpWhenAsked();
    void abruptEndings_data();
    void abruptEndings();
    void repeatedBodyGoesOutWhole_data();
    void repeatedBodyGoesOutWhole();
    void gzippedPageIsUnpackedByTheClient();
    void selfSignedCertificateIsItsOwnAuthority();
    void closeAfterHelloEndsTheHandshake();
    void plainServerRefusesATlsHello();
    void givenPortIsTaken();
    void servesConnectionsAtOnce_data();
    void servesConnectionsAtOnce();
    void interimAnswersComeBeforeTheFinalOne();
    void endlessHeaderLineEndsByItself();
    void endlessHeaderLineEndsWhenTheClientLeaves();
    void manyHeadersThenTheBody();
    void chunkSizeCanLie_data();
    void chunkSizeCanLie();
    void contentEncodingCanLie_data();
    void contentEncodingCanLie();
    void rawBytesAreTheWholeAnswer();
    void anyStatusAndAnyRedirectTarget_data();
    void anyStatusAndAnyRedirectTarget();
    void tlsVersions_data();
    void tlsVersions();
    void logShowsWhatAnotherStorefrontReceived();
    void programDelaysEveryAnswerWithoutHoldingOthers();
    void programRefusesABadDelay_data();
    void programRefusesABadDelay();

private:
    // Set by init() and emptied by cleanup(). A test may stop it early or start it again.
    std::unique_ptr<LocalStorefront> m_store;
};

void TestLocalStorefront::init()
{
    // No handler is given, so the default one serves. It answers the two shop queries and gives
    // 404 for paths it does not know, and many tests use that 404 as proof that a request got
    // through.
    m_store = std::make_unique<LocalStorefront>();
    QVERIFY(m_store->start());
}

void TestLocalStorefront::cleanup()
{
    // stop() returns false on a storefront that is not running, and some tests have stopped theirs
    // by now, so it is called only while there is something to stop.
    if (m_store && m_store->isRunning())
        QVERIFY(m_store->stop());
    m_store.reset();
}

void TestLocalStorefront::startsOnLoopbackAndStops()
{
    // Kept because port() falls back to 0 once the storefront has stopped, and the probe below
    // needs the old number.
    const quint16 port = m_store->port();
    QVERIFY(port > 0);
    QCOMPARE(m_store->hostAndPort(), QStringLiteral("127.0.0.1:%1").arg(port));
    QCOMPARE(m_store->url(QStringLiteral("/a?b=c")).toString(),
             QStringLiteral("https://127.0.0.1:%1/a?b=c").arg(port));
    QVERIFY(!m_store->start()); // already running
    // Copied before the stop, to be compared with the authority that the restart makes.
    const QSslCertificate first = m_store->authority();
    QVERIFY(!first.isNull());

    QVERIFY(m_store->stop());
    QVERIFY(!m_store->isRunning());
    QVERIFY(!m_store->stop());
    QCOMPARE(m_store->port(), quint16(0));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    // The listening socket is gone, so the connection has to fail. One second is enough on
    // loopback, where a refusal comes at once.
    QVERIFY(!probe.waitForConnected(1000));

    // A restart makes a new authority and answers again.
    QVERIFY(m_store->start());
    QVERIFY(m_store->authority() != first);
    QCOMPARE(get(m_store->url(QStringLiteral("/nothing-here")), m_store->authority()).status, 404);
}

void TestLocalStorefront::answersBothQueriesWithReadablePages_data()
{
    QTest::addColumn<QString>("currency");
    // Bytes, not a QString, because the page is compared in the encoding it was sent in.
    QTest::addColumn<QByteArray>("firstInternational");

    QTest::newRow("US dollars") << "USD" << QByteArray("fastcars2009.co.uk - $7.99");
    // The pound sign is the single Latin-1 byte A3. The literal is split after it because a hex
    // escape takes in every hex digit that follows, and the 4 of the price would become part of
    // it.
    QTest::newRow("pounds") << "GBP"
                            << QByteArray("fastcars2009.co.uk - \xA3"
                                          "4.95");
}

void TestLocalStorefront::answersBothQueriesWithReadablePages()
{
    QFETCH(QString, currency);
    QFETCH(QByteArray, firstInternational);
    const StorefrontSettings settings{m_store->hostAndPort().toStdString(), "483021"};
    // The cookie carries the currency, and its name is built from the program id in the settings,
    // so both have to come from the same settings as the address.
    const QByteArray cookie =
        QByteArray::fromStdString(currencyCookie(settings, currency.toStdString()));

    const Fetched main = get(QUrl(QString::fromStdString(query1Address(settings, "fastcars2009"))),
                             m_store->authority(), cookie);
    QCOMPARE(main.error, QNetworkReply::NoError);
    const MainPageTrees trees = readMainPage(main.body.toStdString());
    // This checks the served page through the scraper's own reader: the sample page has to parse
    // into the trees the reader expects, not just arrive.
    QCOMPARE(trees.common.children.size(), std::size_t(6));
    QCOMPARE(QByteArray::fromStdString(trees.international.children.front()), firstInternational);
    // A reader that finds nothing leaves this marker as the first entry, so a list that is merely
    // not empty would prove nothing.
    QVERIFY(trees.premium.children.front() != kNoDomainsFound);

    // The second query goes to the same storefront with the same cookie, and its page is read by
    // the other reader.
    const Fetched smart = get(QUrl(QString::fromStdString(query2Address(settings, "fastcars2009"))),
                              m_store->authority(), cookie);
    QCOMPARE(smart.error, QNetworkReply::NoError);
    QCOMPARE(readSuggestionPage(smart.body.toStdString()).children.front(),
             std::string("myfastcars2009.com"));
}

void TestLocalStorefront::recordsRequestsAsSent()
{
    // A raw socket, so the bytes on the wire are known: Qt's own client would write the
    // escaped underscores of the query as plain ones.
    const StorefrontSettings settings{m_store->hostAndPort().toStdString(), "483021"};
    const QByteArray address = QByteArray::fromStdString(query1Address(settings, "fastcars2009"));
    // The address is a whole URL, while a request line carries only the path and query, so
    // everything before the path is cut off.
    const QByteArray target = address.mid(address.indexOf("/gdshop/"));
    // The request asks for the close because exchange() reads until the connection ends.
    const QByteArray answer =
        exchange(*m_store, "GET " + target + " HTTP/1.1\r\nHost: " + settings.host.c_str() +
                               "\r\nCookie: currency483021=potableSourceStr=CAD"
                               "\r\nConnection: close\r\n\r\n");
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));

    const std::vector<Request> requests = m_store->requests();
    QCOMPARE(requests.size(), std::size_t(1));
    const Request& request = requests.front();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, target);
    // The log holds the target exactly as it came, with %5F still escaped. The lookups by name
    // below find the same items under their decoded names, "prog_id" and "app_hdr".
    QVERIFY(request.target.contains("&prog%5Fid=483021&app%5Fhdr=&"));
    QCOMPARE(request.path(), QByteArray("/gdshop/registrar/search.asp"));
    // Looked up in lower case although it was sent as "Cookie": header names match whatever their
    // case. The value keeps its second equals sign.
    QCOMPARE(request.header("cookie"), QByteArray("currency483021=potableSourceStr=CAD"));
    QCOMPARE(request.queryItem("prog_id"), std::optional<QByteArray>("483021"));
    // The value comes out as a plus sign and is not turned into a space.
    QCOMPARE(request.queryItem("se"), std::optional<QByteArray>("+"));
    // An item that is there with no value gives an empty array, while one that is missing, such as
    // oTab below, gives nullopt. Callers can tell the two apart.
    QCOMPARE(request.queryItem("app_hdr"), std::optional<QByteArray>(""));
    QCOMPARE(request.queryItem("domainToCheck"), std::optional<QByteArray>("fastcars2009.COM"));
    QCOMPARE(request.queryItem("oTab"), std::nullopt);

    m_store->clearRequests();
    QVERIFY(m_store->requests().empty());
}

void TestLocalStorefront::keepsOneConnectionAlive()
{
    QNetworkAccessManager nam;
    // The shared manager lets the client reuse its connection, and each get() returns only after
    // its reply has finished, so the three requests follow one another and do not need a second
    // connection. The 404 answers must therefore leave the connection open.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(
            get(m_store->url(QStringLiteral("/x")), m_store->authority(), {}, 120000, &nam).status,
            404);
    QCOMPARE(m_store->connectionsAccepted(), 1);
    // Connections are numbered from 1, and each logged request carries the number of the one it
    // came in on.
    for (const Request& request : m_store->requests())
        QCOMPARE(request.connection, 1);
}

void TestLocalStorefront::programIdAndPathAreChecked()
{
    // This handler is tied to one program id, so the same query gets 200 with that id and 403 with
    // another.
    m_store->setHandler(storefrontHandler({}, "483021"));
    const StorefrontSettings right{m_store->hostAndPort().toStdString(), "483021"};
    const StorefrontSettings wrong{m_store->hostAndPort().toStdString(), "1"};
    QCOMPARE(
        get(QUrl(QString::fromStdString(query1Address(right, "fastcars"))), m_store->authority())
            .status,
        200);
    QCOMPARE(
        get(QUrl(QString::fromStdString(query1Address(wrong, "fastcars"))), m_store->authority())
            .status,
        403);
    // Path and program id are both right here, so the 400 is for the rest of the query. The
    // unknown path further down gives 404 instead.
    QCOMPARE(get(m_store->url(QStringLiteral("/gdshop/registrar/search.asp?prog%5Fid=483021&ci=1")),
                 m_store->authority())
                 .status,
             400);
    QCOMPARE(get(m_store->url(QStringLiteral("/elsewhere")), m_store->authority()).status, 404);
}

void TestLocalStorefront::deliveryShapes_data()
{
    QTest::addColumn<Reply::Framing>("framing");
    // A piece size of 0 means that the body is not split: it goes out in one write or, when
    // chunked, as one chunk.
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::addColumn<int>("pieceDelayMs");

    QTest::newRow("announced length, one write")
        << Reply::Framing::ContentLength << qsizetype(0) << 0;
    QTest::newRow("announced length, paced pieces")
        << Reply::Framing::ContentLength << qsizetype(500) << 30;
    QTest::newRow("chunked, paced pieces") << Reply::Framing::Chunked << qsizetype(333) << 30;
    QTest::newRow("chunked, one chunk") << Reply::Framing::Chunked << qsizetype(0) << 0;
    // Nothing announces the length in this framing, so the end of the body is the close itself.
    QTest::newRow("until the connection closes")
        << Reply::Framing::UntilClose << qsizetype(700) << 10;
}

void TestLocalStorefront::deliveryShapes()
{
    QFETCH(Reply::Framing, framing);
    QFETCH(qsizetype, pieceSize);
    QFETCH(int, pieceDelayMs);
    // The values are copied into the shape because the handler runs on another thread.
    m_store->setHandler(bodyWith([=](Reply& reply) {
        reply.framing = framing;
        reply.pieceSize = pieceSize;
        reply.pieceDelay = std::chrono::milliseconds(pieceDelayMs);
    }));
    const Fetched fetched = get(m_store->url(QStringLiteral("/page")), m_store->authority());
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.body, kBody);
    if (pieceDelayMs > 0) {
        // Rounds up, since the last piece may be short: 4002 bytes in pieces of 500 make (4002 +
        // 499) / 500 = 9.
        const qsizetype pieces = (kBody.size() + pieceSize - 1) / pieceSize;
        // There is a pause between pieces but none has to come before the first, hence one less.
        // For 9 pieces at 30 ms that is 240 ms, and the factor 8 / 10 lowers the demand to 192 ms
        // to allow for timers that fire a little early.
        QVERIFY(fetched.elapsedMs >= (pieces - 1) * pieceDelayMs * 8 / 10);
        QVERIFY(fetched.pieces > 1); // the client saw the body arrive bit by bit
    }
}

void TestLocalStorefront::headerDelayHoldsTheWholeReply()
{
    m_store->setHandler(bodyWith([](Reply& reply) { reply.headerDelay = 300ms; }));
    const Fetched fetched = get(m_store->url(QStringLiteral("/slow")), m_store->authority());
    QCOMPARE(fetched.body, kBody);
    // A little under the 300 ms asked for, to leave room for the coarseness of timers.
    QVERIFY(fetched.elapsedMs >= 280);
}

void TestLocalStorefront::stallKeepsTheConnectionUntilStop()
{
    m_store->setHandler(bodyWith([](Reply& reply) {
        // The storefront announces the full length, sends the first 1000 bytes of the body and
        // then leaves the connection open without another byte.
        reply.fault = Reply::Fault::Stall;
        reply.faultAfter = 1000;
    }));
    // The client gives up 600 ms after the last bytes it got: its clock starts from the
    // answer, not from the connection's set-up.
    const Fetched fetched = get(
        m_store->url(QStringLiteral("/stall")), m_store->authority(), {}, 120000, nullptr,
        [](QNetworkReply* reply) {
            // Made a child of the reply, so it goes when the reply does. It is started by
            // readyRead alone, and each new piece starts it again, so a slow connection cannot set
            // it off early.
            auto* idle = new QTimer(reply);
            idle->setSingleShot(true);
            idle->setInterval(600);
            // QTimer::start has several overloads; qOverload<>() picks the one without an
            // argument, which uses the interval set above.
            QObject::connect(reply, &QNetworkReply::readyRead, idle, qOverload<>(&QTimer::start));
            QObject::connect(idle, &QTimer::timeout, reply, &QNetworkReply::abort);
        });
    QCOMPARE(fetched.error, QNetworkReply::OperationCanceledError); // the client's own time-out
    QCOMPARE(fetched.body, kBody.left(1000));
    QVERIFY(fetched.elapsedMs >= 550);

    // A stalled and a silent connection still open do not hold stop() up: neither would
    // ever end by itself, and stop() closes both.
    QSslSocket held;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({m_store->authority()});
    held.setSslConfiguration(tls);
    held.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_store->port());
    QVERIFY(held.waitForEncrypted(120000));
    held.write("GET /stall HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waiting for the first bytes makes sure the storefront is in the middle of this answer when
    // stop() is called; otherwise the stop might come before the stall has begun.
    QVERIFY(held.waitForReadyRead(120000));
    QVERIFY(m_store->stop());
    // The socket may have noticed the close already. waitForDisconnected() returns false on a
    // socket that is no longer connected, so the state is looked at first.
    QVERIFY(held.state() == QAbstractSocket::UnconnectedState || held.waitForDisconnected(120000));
}

void TestLocalStorefront::cutClosesBeforeTheAnnouncedLength()
{
    m_store->setHandler(bodyWith([](Reply& reply) {
        // The head still announces all 4002 bytes, so the close after 1500 is an error for the
        // client and not a normal end. The bytes that did arrive are kept in the result.
        reply.fault = Reply::Fault::Cut;
        reply.faultAfter = 1500;
    }));
    const Fetched fetched = get(m_store->url(QStringLiteral("/cut")), m_store->authority());
    QVERIFY(fetched.error != QNetworkReply::NoError);
    QCOMPARE(fetched.body, kBody.left(1500));
}

void TestLocalStorefront::silentNeverAnswers()
{
    // The client gives up 500 ms after the request has arrived.
    QObject arrivals;
    // A guarded pointer: it turns null when get() deletes the reply, so a queued call that runs
    // late finds nothing to abort.
    QPointer<QNetworkReply> current;
    m_store->setHandler([&arrivals, &current](const Request&) {
        // The handler runs on the storefront's thread, and the reply may be touched only on this
        // one. The queued call goes through an object that lives here, so the inner function runs
        // in the loop that get() is turning.
        QMetaObject::invokeMethod(
            &arrivals,
            [&current] {
                if (current)
                    QTimer::singleShot(500, current.data(), &QNetworkReply::abort);
            },
            Qt::QueuedConnection);
        Reply reply;
        reply.fault = Reply::Fault::Silent;
        return reply;
    });
    // The reply is stored through the started hook, before get() enters its loop. The queued call
    // from the handler runs inside that loop, so it finds the pointer already set.
    const Fetched fetched =
        get(m_store->url(QStringLiteral("/silent")), m_store->authority(), {}, 120000, nullptr,
            [&current](QNetworkReply* reply) { current = reply; });
    QCOMPARE(fetched.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(fetched.status, 0);
    QVERIFY(fetched.body.isEmpty());
    // A request is logged even though it gets no answer.
    QCOMPARE(m_store->requests().size(), std::size_t(1));
}

void TestLocalStorefront::redirectIsServed()
{
    // Only /old is redirected. Every other path gets the page, so the client's second request ends
    // the chain.
    m_store->setHandler([](const Request& request) {
        if (request.path() == "/old")
            return Reply::redirect("/new");
        return Reply::html(kBody);
    });
    const Fetched fetched = get(m_store->url(QStringLiteral("/old")), m_store->authority());
    QCOMPARE(fetched.body, kBody);
    // Qt 6.4's client at times sends the redirected GET twice on one connection; the
    // storefront logs what arrives, so only the order is certain.
    const std::vector<Request> requests = m_store->requests();
    QCOMPARE(requests.front().path(), QByteArray("/old"));
    QCOMPARE(requests.back().path(), QByteArray("/new"));
}

// Each get() uses a manager of its own, so the second request comes in on a new connection, and it
// has to meet the new handler without a restart of the storefront.
void TestLocalStorefront::handlerCanChangeWhileRunning()
{
    m_store->setHandler([](const Request&) { return Reply::html("first"); });
    QCOMPARE(get(m_store->url(), m_store->authority()).body, QByteArray("first"));
    m_store->setHandler([](const Request&) { return Reply::html("second"); });
    QCOMPARE(get(m_store->url(), m_store->authority()).body, QByteArray("second"));
}

void TestLocalStorefront::waitingForRequestsServesThisThread()
{
    // The client runs on this thread's event loop, which the wait keeps turning.
    QNetworkAccessManager nam;
    QNetworkRequest request(m_store->url(QStringLiteral("/a")));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({m_store->authority()});
    request.setSslConfiguration(tls);
    // Declared after the manager, so it is destroyed before it; the manager is the reply's parent.
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QVERIFY(m_store->waitForRequests(1, 120s));
    QCOMPARE(m_store->requests().front().path(), QByteArray("/a"));
    // No second request is coming, so the wait has to run out and return false. That is why this
    // time-out is short while those for expected events are long.
    QVERIFY(!m_store->waitForRequests(2, 200ms));
}

void TestLocalStorefront::throwingHandlerGivesServerError()
{
    // The return type is spelt out because the body only throws. Without it the lambda would be
    // taken to return void and would not fit a Handler.
    m_store->setHandler(
        [](const Request&) -> Reply { throw std::runtime_error("broken handler"); });
    QCOMPARE(get(m_store->url(), m_store->authority()).status, 500);
    // An exception costs only the request that met it: the same storefront goes on to serve a good
    // page.
    m_store->setHandler(bodyWith([](Reply&) {}));
    QCOMPARE(get(m_store->url(), m_store->authority()).body, kBody);
}

void TestLocalStorefront::largeBodyArrivesWhole()
{
    QByteArray big(24 * 1024 * 1024, '\0');
    // The values repeat every 251 bytes: 0, 7, 14 and so on, with byte 36 giving 252 % 251 = 1.
    // 251 is prime, so the pattern does not line up with buffers whose size is a power of two, and
    // a block that was dropped or moved shows up in the comparison.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    m_store->setHandler([big](const Request&) { return Reply::html(big); });
    const Fetched fetched =
        get(m_store->url(QStringLiteral("/big")), m_store->authority(), {}, 60000);
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QVERIFY(fetched.body == big);
}

// The certificates are made as asked; what a client makes of them is the fault
// catalogue's (tests/faults).
void TestLocalStorefront::certificatesAreMadeAsAsked_data()
{
    QTest::addColumn<bool>("wrongHost");
    QTest::addColumn<bool>("expired");

    QTest::newRow("for loopback, valid") << false << false;
    QTest::newRow("made for another host") << true << false;
    QTest::newRow("expired") << false << true;
}

void TestLocalStorefront::certificatesAreMadeAsAsked()
{
    QFETCH(bool, wrongHost);
    QFETCH(bool, expired);

    CertificateRequest request;
    // Replaces the whole request, with one DNS name and no addresses, so the loopback entries are
    // gone. The expired flag has to be set after this, or the assignment would wipe it.
    if (wrongHost)
        request = {{QStringLiteral("elsewhere.example")}, {}, false};
    request.expired = expired;
    const ServerCredentials made = makeServerCredentials(request);
    QVERIFY(!made.isNull());

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The authority is in date in every row, including the expired one, so only the server's
    // certificate can be at fault there.
    QVERIFY(made.authority.effectiveDate() <= now && now < made.authority.expiryDate());
    QCOMPARE(made.certificate.expiryDate() < now, expired);
    // The certificate is issued by the authority made with it, so a client that trusts the one can
    // check the other.
    QCOMPARE(made.certificate.issuerDisplayName(), made.authority.subjectDisplayName());
    const auto names = made.certificate.subjectAlternativeNames();
    // The alternative names are a map from kind to name. An address counts as such only under its
    // own kind, so the loopback address is looked up as an IP entry and the other host as a DNS
    // one.
    QCOMPARE(names.contains(QSsl::IpAddressEntry, QStringLiteral("127.0.0.1")), !wrongHost);
    QCOMPARE(names.contains(QSsl::DnsEntry, QStringLiteral("elsewhere.example")), wrongHost);
}

void TestLocalStorefront::failedHandshakesAreCounted()
{
    // A null certificate leaves the client with its default authorities, none of which signed this
    // storefront's certificate, so the client breaks the handshake off itself.
    const Fetched fetched = get(m_store->url(QStringLiteral("/x")), QSslCertificate());
    QCOMPARE(fetched.error, QNetworkReply::SslHandshakeFailedError);
    QVERIFY(m_store->requests().empty());
    // The storefront counts on its own thread and may learn of the failure after the client has
    // given up, so the count is polled and not read once.
    QTRY_VERIFY_WITH_TIMEOUT(m_store->handshakesFailed() >= 1, 120000);
}

void TestLocalStorefront::localhostNameIsCovered()
{
    QUrl url = m_store->url(QStringLiteral("/x"));
    url.setHost(QStringLiteral("localhost"));
    const Fetched fetched = get(url, m_store->authority());
    // Qt reports a 404 as this error. Getting that far means the certificate passed the check of
    // the host name, because a mismatch would have ended in a handshake error with no status.
    QCOMPARE(fetched.error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(fetched.status, 404);
}

void TestLocalStorefront::authorityFileHoldsTheAuthority()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store->writeAuthorityFile(path));
    // Read back with Qt's own PEM reader, which has to find exactly one certificate.
    const QList<QSslCertificate> read = QSslCertificate::fromPath(path);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.front(), m_store->authority());
    // The directory is not there and is not created; the call returns false.
    QVERIFY(!m_store->writeAuthorityFile(dir.filePath(QStringLiteral("missing/ca.pem"))));
}

void TestLocalStorefront::clientBlockingItsThreadIsServed()
{
    // exchange() runs no event loop on this thread while it waits: the storefront
    // answers from its own.
    const QByteArray answer = exchange(
        *m_store, "GET /gdshop/registrar/search.asp?ci=4538&domainToCheck=fastcars HTTP/1.0\r\n"
                  "Cookie: currency1=potableSourceStr=EUR\r\n\r\n");
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    // HTTP/1.0 closes after an answer unless keep-alive is asked for. The request does not ask,
    // and exchange() returns because of that close.
    QVERIFY(answer.contains("\r\nConnection: close\r\n")); // HTTP/1.0 without keep-alive
    // The currency in the cookie shows in the prices of the page.
    QVERIFY(answer.contains("&euro;"));
    const qsizetype bodyAt = answer.indexOf("\r\n\r\n") + 4;
    QCOMPARE(readSuggestionPage(answer.mid(bodyAt).toStdString()).children.front(),
             std::string("myfastcars.com"));
}

void TestLocalStorefront::plainHttpWhenAsked()
{
    LocalStorefront plain({.tls = false, .certificate = {}, .handler = bodyWith([](Reply&) {})});
    QVERIFY(plain.start());
    QCOMPARE(plain.url().scheme(), QStringLiteral("http"));
    // With no TLS there is no authority, and both exchange() and answersWhileAllHeld() take the
    // null certificate as their sign to connect without it.
    QVERIFY(plain.authority().isNull());
    QCOMPARE(get(plain.url(QStringLiteral("/p")), QSslCertificate()).body, kBody);
    QVERIFY(plain.stop());
}

void TestLocalStorefront::abruptEndings_data()
{
    QTest::addColumn<Reply::Fault>("fault");
    // Counts bytes of the body, not of the head: a value of 1200 lets the whole head and 1200 body
    // bytes through.
    QTest::addColumn<qsizetype>("faultAfter");
    QTest::addColumn<bool>("expectReset");
    QTest::addColumn<qsizetype>("bodyBytes"); // -1: no answer at all

    QTest::newRow("reset mid-body")
        << Reply::Fault::Reset << qsizetype(1200) << true << qsizetype(1200);
    QTest::newRow("cut mid-body") << Reply::Fault::Cut << qsizetype(700) << false << qsizetype(700);
    QTest::newRow("hang up without an answer")
        << Reply::Fault::HangUp << qsizetype(0) << false << qsizetype(-1);
    // Differs from the row above only in how the connection ends: with a reset instead of an
    // orderly close, and in neither case with a byte sent before it.
    QTest::newRow("reset without an answer")
        << Reply::Fault::HangUpReset << qsizetype(0) << true << qsizetype(-1);
}

// Read with a plain blocking socket, so that a reset shows as ECONNRESET and a close as
// the end of the stream.
void TestLocalStorefront::abruptEndings()
{
#if defined(Q_OS_UNIX)
    QFETCH(Reply::Fault, fault);
    QFETCH(qsizetype, faultAfter);
    QFETCH(bool, expectReset);
    QFETCH(qsizetype, bodyBytes);

    LocalStorefront plain({.tls = false, .certificate = {}, .handler = bodyWith([=](Reply& reply) {
                                                                reply.fault = fault;
                                                                reply.faultAfter = faultAfter;
                                                            })});
    QVERIFY(plain.start());

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // The checks below return from the function when they fail, and this closes the descriptor on
    // those paths as well.
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    // If the storefront neither sends nor closes, recv() gives up after five seconds with an error
    // other than ECONNRESET, so a hang fails the comparison below and does not block the run.
    timeval wait{5, 0};
    QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(plain.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QByteArray request = "GET /abrupt HTTP/1.1\r\nHost: x\r\n\r\n";
    QCOMPARE(::send(fd, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));

    QByteArray answer;
    int endError = 0;
    // Bounded, so that a storefront that went on sending could not hold the test for ever.
    for (int rounds = 0; rounds < 10000; ++rounds) {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, qsizetype(n));
            continue;
        }
        // Zero bytes mean an orderly close, reported here as 0, and a negative count an error.
        // errno is read straight away, before another call can change it.
        endError = n < 0 ? errno : 0;
        break;
    }
    QCOMPARE(endError, expectReset ? ECONNRESET : 0);
    if (bodyBytes < 0) {
        QVERIFY(answer.isEmpty());
    } else {
        const qsizetype bodyAt = answer.indexOf("\r\n\r\n") + 4;
        QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
        // The head promises the full body even though less of it follows, so what the client sees
        // is an ending cut short and not simply a shorter page.
        QVERIFY(answer.contains("\r\nContent-Length: " + QByteArray::number(kBody.size())));
        QCOMPARE(answer.mid(bodyAt), kBody.left(bodyBytes));
    }
    QCOMPARE(plain.requests().size(), std::size_t(1));
    QVERIFY(plain.stop());
#else
    QSKIP("reads the reset with POSIX sockets");
#endif
}

void TestLocalStorefront::repeatedBodyGoesOutWhole_data()
{
    QTest::addColumn<Reply::Framing>("framing");
    QTest::addColumn<qsizetype>("pieceSize");

    QTest::newRow("announced length") << Reply::Framing::ContentLength << qsizetype(0);
    // 1500 does not divide the 4002 bytes of one round, so the seam between two rounds does not
    // fall on a piece boundary, which is where bytes could be lost or sent twice.
    QTest::newRow("chunked, pieces across rounds") << Reply::Framing::Chunked << qsizetype(1500);
    QTest::newRow("until the connection closes") << Reply::Framing::UntilClose << qsizetype(0);
}

void TestLocalStorefront::repeatedBodyGoesOutWhole()
{
    QFETCH(Reply::Framing, framing);
    QFETCH(qsizetype, pieceSize);
    m_store->setHandler(bodyWith([=](Reply& reply) {
        reply.framing = framing;
        reply.pieceSize = pieceSize;
        // The body goes out three times over as one answer, 12006 bytes in all, and the framing
        // has to account for the total and not for a single round.
        reply.repeat = 3;
    }));
    const Fetched fetched = get(m_store->url(QStringLiteral("/thrice")), m_store->authority());
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.body, kBody + kBody + kBody);
}

void TestLocalStorefront::gzippedPageIsUnpackedByTheClient()
{
    // Qt's client asks for compressed answers and unpacks them by itself as long as the caller
    // sets no Accept-Encoding header, and get() sets none. So the body compared below is the
    // unpacked one.
    m_store->setHandler([](const Request&) { return Reply::gzippedHtml(kBody); });
    const Fetched fetched = get(m_store->url(QStringLiteral("/packed")), m_store->authority());
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.body, kBody);
    const QByteArray packed = gzipped(kBody);
    // These bytes open a gzip stream: two of signature, then 8 for deflate.
    QVERIFY(packed.startsWith("\x1f\x8b\x08"));
    QVERIFY(packed.size() < kBody.size());
}

void TestLocalStorefront::selfSignedCertificateIsItsOwnAuthority()
{
    LocalStorefront::Options options;
    options.certificate.selfSigned = true;
    LocalStorefront store(options);
    QVERIFY(store.start());
    // The storefront's certificate and its authority are one and the same, so issuer and subject
    // agree.
    QCOMPARE(store.authority().issuerDisplayName(), store.authority().subjectDisplayName());

    // Trusted as its own authority, it serves like any other.
    const Fetched trusted = get(store.url(QStringLiteral("/x")), store.authority());
    QCOMPARE(trusted.status, 404);
    QVERIFY(store.stop());
}

void TestLocalStorefront::closeAfterHelloEndsTheHandshake()
{
    LocalStorefront::Options options;
    options.closeAfterHello = true;
    LocalStorefront store(options);
    QVERIFY(store.start());
    const Fetched fetched = get(store.url(QStringLiteral("/x")), store.authority());
    QVERIFY(fetched.error != QNetworkReply::NoError);
    QCOMPARE(fetched.status, 0);
    QVERIFY(fetched.body.isEmpty());
    QVERIFY(store.requests().empty());
    // A client may try again after a broken handshake, so the number of connections has a lower
    // bound and not a fixed value.
    QVERIFY(store.connectionsAccepted() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(store.handshakesFailed() >= 1, 120000);
    QVERIFY(store.stop());
}

void TestLocalStorefront::plainServerRefusesATlsHello()
{
    LocalStorefront plain({.tls = false, .certificate = {}, .handler = bodyWith([](Reply&) {})});
    QVERIFY(plain.start());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, plain.port());
    QVERIFY(socket.waitForConnected(120000));
    // The length is given because the bytes include zeros, and without it QByteArray would stop at
    // the first one.
    socket.write(QByteArray("\x16\x03\x01\x00\x2f\x01\x00\x00\x2b\x03\x03", 11));
    QByteArray answer;
    // Ends when the storefront closes, which it does after the refusal; the client sends nothing
    // more.
    while (socket.waitForReadyRead(120000))
        answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 400 Bad Request\r\n"), answer.left(40).constData());
    QVERIFY(plain.requests().empty());
    QVERIFY(plain.stop());
}

void TestLocalStorefront::givenPortIsTaken()
{
    // Read before the stop, after which it would be 0. Stopping frees the port for the second
    // storefront.
    const quint16 port = m_store->port();
    QVERIFY(m_store->stop());
    LocalStorefront::Options options;
    options.port = port;
    LocalStorefront again(options);
    QVERIFY(again.start());
    QCOMPARE(again.port(), port);
    const Fetched fetched = get(again.url(QStringLiteral("/nothing")), again.authority());
    QCOMPARE(fetched.status, 404);
    QVERIFY(again.stop());
}

void TestLocalStorefront::servesConnectionsAtOnce_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("headerDelayMs");
    QTest::addColumn<int>("pieceDelayMs");
    QTest::addColumn<bool>("firstStalls");
    QTest::addColumn<int>("clients");

    QTest::newRow("TLS, delayed answers") << true << 300 << 0 << false << 8;
    QTest::newRow("plain, delayed answers") << false << 300 << 0 << false << 8;
    QTest::newRow("TLS, slowly paced bodies") << true << 0 << 40 << false << 8;
    // One answer never completes here, and the other seven still have to.
    QTest::newRow("TLS, the first answer stalls") << true << 100 << 0 << true << 8;
    QTest::newRow("TLS, sixty-four delayed answers") << true << 300 << 0 << false << 64;
}

void TestLocalStorefront::servesConnectionsAtOnce()
{
    QFETCH(bool, tls);
    QFETCH(int, headerDelayMs);
    QFETCH(int, pieceDelayMs);
    QFETCH(bool, firstStalls);
    QFETCH(int, clients);
    LocalStorefront store({.tls = tls, .certificate = {}, .handler = [=](const Request& request) {
                               Reply reply = Reply::html(kBody);
                               reply.headerDelay = std::chrono::milliseconds(headerDelayMs);
                               reply.pieceDelay = std::chrono::milliseconds(pieceDelayMs);
                               // A delay between pieces matters only when there is more than one
                               // piece. In pieces of 1000, the 4002 bytes make five with four
                               // pauses, or about 160 ms per answer at 40 ms each.
                               reply.pieceSize = pieceDelayMs > 0 ? 1000 : 0;
                               // faultAfter is set on every reply but has an effect only together
                               // with a fault, so the other paths still send the whole body.
                               if (request.path() == "/stall")
                                   reply.fault = Reply::Fault::Stall;
                               reply.faultAfter = 100;
                               return reply;
                           }});
    QVERIFY(store.start());
    QList<QByteArray> targets;
    for (int i = 0; i < clients; ++i)
        targets.append(firstStalls && i == 0 ? "/stall" : "/page/" + QByteArray::number(i));
    // The stalled answer never becomes whole. Waiting for it as well would run into the 120 second
    // limit.
    const qsizetype wanted = firstStalls ? clients - 1 : clients;

    const QList<QByteArray> answers =
        answersWhileAllHeld(store.port(), store.authority(), targets, wanted);
    for (int i = firstStalls ? 1 : 0; i < clients; ++i)
        QVERIFY2(wholeBody(answers[i]) == kBody, qPrintable(QStringLiteral("client %1").arg(i)));
    if (firstStalls)
        QVERIFY(wholeBody(answers[0]).isEmpty());
    QCOMPARE(store.connectionsAccepted(), clients);
    // The peak equals the number of clients because answersWhileAllHeld() closes none of its
    // sockets until the wanted answers are in. A lower figure would mean that some connections
    // were taken only after others had gone.
    QCOMPARE(store.peakOpenConnections(), clients);
    QCOMPARE(store.requests().size(), std::size_t(clients));
    // The clients have gone: the storefront sees every connection close.
    QTRY_COMPARE_WITH_TIMEOUT(store.openConnections(), 0, 120000);
    // The peak is a high-water mark and does not fall when the connections close.
    QCOMPARE(store.peakOpenConnections(), clients);

    // A second run is measured on its own.
    store.resetPeakOpenConnections();
    // The reset is made with nothing open, so the new peak starts at 0 and the single connection
    // below brings it to 1.
    QCOMPARE(store.peakOpenConnections(), 0);
    QCOMPARE(wholeBody(answersWhileAllHeld(store.port(), store.authority(), {"/again"}, 1)[0]),
             kBody);
    QCOMPARE(store.peakOpenConnections(), 1);
    QVERIFY(store.stop());
}

void TestLocalStorefront::interimAnswersComeBeforeTheFinalOne()
{
    m_store->setHandler([](const Request& request) {
        Reply reply = Reply::html(request.path());
        // Two interim answers go out before the final one: a bare 102 without headers and a 103
        // with its Link header.
        reply.interims = {{102, {}}, Reply::earlyHints()};
        reply.headerDelay = 100ms;
        return reply;
    });
    // Two requests at once on one kept-alive connection: each gets its interims, then
    // its own final answer, in order.
    const QByteArray answer = exchange(*m_store, "GET /one HTTP/1.1\r\nHost: x\r\n\r\n"
                                                 "GET /two HTTP/1.1\r\nHost: x\r\n"
                                                 "Connection: close\r\n\r\n");
    const QByteArray interims = "HTTP/1.1 102 Processing\r\n\r\n"
                                "HTTP/1.1 103 Early Hints\r\n"
                                "Link: </style.css>; rel=preload\r\n\r\n";
    QVERIFY2(answer.startsWith(interims + "HTTP/1.1 200 OK\r\n"), answer.left(200).constData());
    // The search starts just past the first answer's interims, so it finds those of the second.
    // The bytes between are exactly the first final answer, which is cut out and checked below.
    const qsizetype second = answer.indexOf(interims, interims.size());
    QVERIFY(second > 0);
    QCOMPARE(wholeBody(answer.mid(interims.size(), second - interims.size())), QByteArray("/one"));
    QVERIFY(answer.mid(second + interims.size()).startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(answer.endsWith("\r\n\r\n/two"));
    QCOMPARE(m_store->connectionsAccepted(), 1);
}

void TestLocalStorefront::endlessHeaderLineEndsByItself()
{
    LocalStorefront plain({.tls = false, .certificate = {}, .handler = bodyWith([](Reply& reply) {
                                                                reply.fault =
                                                                    Reply::Fault::EndlessHeader;
                                                                // The storefront gives up after 1 MiB of header
                                                                // value. Pieces of 10000 bytes do not divide that
                                                                // evenly, so the last one, the 105th, has to be cut
                                                                // to fit.
                                                                reply.faultAfter = 1024 * 1024;
                                                                reply.pieceSize = 10000;
                                                            })});
    QVERIFY(plain.start());
    const QByteArray answer = exchange(plain, "GET /endless HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    const qsizetype lineAt = answer.indexOf("\r\nX-Endless: ");
    QVERIFY(lineAt > 0);
    // 13 is the length of the search text: the line break, the nine letters and signs of the name,
    // and the colon with its space.
    const QByteArray value = answer.mid(lineAt + 13);
    QCOMPARE(value.size(), 1024 * 1024);
    QCOMPARE(value.count('a'), value.size()); // the line never ended, and no body came
    QVERIFY(!answer.contains("\r\n\r\n"));
    QVERIFY(plain.stop());
}

void TestLocalStorefront::endlessHeaderLineEndsWhenTheClientLeaves()
{
    m_store->setHandler(bodyWith([](Reply& reply) {
        reply.fault = Reply::Fault::EndlessHeader;
        // One tebibyte. At 4096 bytes each millisecond that would take about three days, so within
        // the test the answer can end only because the client has left.
        reply.faultAfter = qsizetype(1) << 40;
        reply.pieceSize = 4096;
        reply.pieceDelay = 1ms;
    }));
    // Returns once 64 KiB have come and destroys the socket. The storefront has to notice the
    // close while it is still sending.
    const QByteArray answer =
        exchange(*m_store, "GET /endless HTTP/1.1\r\nHost: x\r\n\r\n", 64 * 1024);
    QVERIFY(answer.size() >= 64 * 1024);
    QVERIFY(answer.contains("\r\nX-Endless: aaaa"));
    QTRY_COMPARE_WITH_TIMEOUT(m_store->openConnections(), 0, 120000);
}

void TestLocalStorefront::manyHeadersThenTheBody()
{
    // Being a compile-time constant, it can be used inside the handler without a capture.
    constexpr qsizetype kHeaders = 1'000'000;
    LocalStorefront plain({.tls = false, .certificate = {}, .handler = bodyWith([](Reply& reply) {
                                                                reply.extraHeaders = kHeaders;
                                                            })});
    QVERIFY(plain.start());
    const QByteArray answer = exchange(plain, "GET /many HTTP/1.1\r\nHost: x\r\n"
                                              "Connection: close\r\n\r\n");
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    QVERIFY(headEnd > 0);
    // Keeps the line break that ends the last header but not the blank line, so each header in the
    // view ends in one and can be matched as a full line.
    const QByteArrayView head = QByteArrayView(answer).first(headEnd + 2);
    QCOMPARE(head.count("\r\nX-Filler-"), kHeaders);
    QVERIFY(head.contains("\r\nX-Filler-1: 1\r\n"));
    // The filler headers come in counting order and before the length, so a reader has to go
    // through a million of them before it learns how long the body is.
    QVERIFY(head.endsWith("\r\nX-Filler-1000000: 1000000\r\nContent-Length: " +
                          QByteArray::number(kBody.size()) + "\r\nConnection: close\r\n"));
    QCOMPARE(wholeBody(answer), kBody);
    QVERIFY(plain.stop());
}

void TestLocalStorefront::chunkSizeCanLie_data()
{
    QTest::addColumn<QByteArray>("size");

    QTest::newRow("not a number") << QByteArray("zz");
    QTest::newRow("negative") << QByteArray("-10");
    // Chunk sizes are hexadecimal: a 1 with 17 zeros is 16 to the 17th, or 2 to the 68th, which
    // does not fit in 64 bits.
    QTest::newRow("two to the 68th") << QByteArray("100000000000000000");
}

void TestLocalStorefront::chunkSizeCanLie()
{
    QFETCH(QByteArray, size);
    m_store->setHandler(bodyWith([size](Reply& reply) {
        reply.framing = Reply::Framing::Chunked;
        reply.pieceSize = 1000;
        // Replaces the text of the first size line and leaves the chunk's data as it is: 1000 true
        // bytes follow whatever the line says.
        reply.firstChunkSize = size;
    }));
    const QByteArray answer = exchange(*m_store, "GET /chunks HTTP/1.1\r\nHost: x\r\n"
                                                 "Connection: close\r\n\r\n");
    const qsizetype bodyAt = answer.indexOf("\r\n\r\n") + 4;
    QVERIFY(answer.left(bodyAt).contains("\r\nTransfer-Encoding: chunked\r\n"));
    // The lie is the first chunk's only; the later chunks say their true size.
    QVERIFY(answer.mid(bodyAt).startsWith(size + "\r\n" + kBody.left(1000) + "\r\n3e8\r\n"));
    QVERIFY(answer.endsWith("\r\n0\r\n\r\n"));
}

void TestLocalStorefront::contentEncodingCanLie_data()
{
    QTest::addColumn<QByteArray>("bodyAsSent");
    QTest::addColumn<QByteArray>("encoding");

    QTest::newRow("gzip over plain text") << kBody << QByteArray("gzip");
    // The body is packed once while the header claims two layers, so a client that believes it
    // finds plain HTML where it expects a second gzip stream.
    QTest::newRow("two layers over one") << gzipped(kBody) << QByteArray("gzip, gzip");
}

void TestLocalStorefront::contentEncodingCanLie()
{
    QFETCH(QByteArray, bodyAsSent);
    QFETCH(QByteArray, encoding);
    m_store->setHandler([=](const Request&) { return Reply::encodedHtml(bodyAsSent, encoding); });
    const QByteArray answer = exchange(*m_store, "GET /packed HTTP/1.1\r\nHost: x\r\n"
                                                 "Connection: close\r\n\r\n");
    QVERIFY(answer.left(answer.indexOf("\r\n\r\n"))
                .contains("\r\nContent-Encoding: " + encoding + "\r\n"));
    // The length counts the bytes as sent, and exchange() unpacks nothing, so the body comes back
    // just as the handler gave it.
    QCOMPARE(wholeBody(answer), bodyAsSent);
}

void TestLocalStorefront::rawBytesAreTheWholeAnswer()
{
    const QByteArray bytes = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
    m_store->setHandler([&](const Request&) { return Reply::rawResponse(bytes); });
    // The request does not ask for a close, yet exchange() comes back with these bytes alone: a
    // raw reply ends its connection unless told otherwise.
    QCOMPARE(exchange(*m_store, "GET /raw HTTP/1.1\r\nHost: x\r\n\r\n"), bytes);

    // Kept for the next request when asked: two requests, the bytes twice, then the
    // close that the second request asks for.
    m_store->setHandler([&](const Request&) {
        Reply reply = Reply::rawResponse(bytes);
        reply.closeConnection = false;
        return reply;
    });
    QCOMPARE(exchange(*m_store, "GET /1 HTTP/1.1\r\nHost: x\r\n\r\n"
                                "GET /2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
             bytes + bytes);
    // One connection for each exchange. The two requests of the second one shared theirs.
    QCOMPARE(m_store->connectionsAccepted(), 2);
}

void TestLocalStorefront::anyStatusAndAnyRedirectTarget_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location"); // empty: a page with a made-up header
    QTest::addColumn<QByteArray>("statusLine");

    QTest::newRow("proxy authentication from a storefront")
        << 407 << QByteArray() << QByteArray("HTTP/1.1 407 Proxy Authentication Required");
    // For a number without a known reason phrase the status line says just "Status".
    QTest::newRow("a status without a name")
        << 599 << QByteArray() << QByteArray("HTTP/1.1 599 Status");
    QTest::newRow("redirect to a file")
        << 302 << QByteArray("file:///etc/passwd") << QByteArray("HTTP/1.1 302 Found");
    // The target holds an angle bracket, quotes and an ampersand, which have to be escaped in the
    // page but not in the header.
    QTest::newRow("redirect to data") << 301 << QByteArray("data:text/html,<b>\"x\"</b>&y")
                                      << QByteArray("HTTP/1.1 301 Moved Permanently");
    QTest::newRow("redirect to ftp") << 307 << QByteArray("ftp://127.0.0.1/pub/x")
                                     << QByteArray("HTTP/1.1 307 Temporary Redirect");
}

void TestLocalStorefront::anyStatusAndAnyRedirectTarget()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, statusLine);
    m_store->setHandler([=](const Request&) {
        // A given location makes the reply a redirect with the row's status. Without one it is the
        // usual page under that status, with an extra header added by hand.
        if (!location.isEmpty())
            return Reply::redirect(location, status);
        Reply reply = Reply::html(kBody, status);
        reply.headers.emplaceBack("Proxy-Authenticate", "Basic realm=\"shop\"");
        return reply;
    });
    const QByteArray answer = exchange(*m_store, "GET /x HTTP/1.1\r\nHost: x\r\n"
                                                 "Connection: close\r\n\r\n");
    QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.left(60).constData());
    // Keeps the last header's line break, so that a header can be matched as a full line wherever
    // it stands.
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n") + 2);
    if (location.isEmpty()) {
        QVERIFY(head.contains("\r\nProxy-Authenticate: Basic realm=\"shop\"\r\n"));
        QCOMPARE(wholeBody(answer), kBody);
    } else {
        QVERIFY(head.contains("\r\nLocation: " + location + "\r\n")); // exactly as given
        if (location.contains('<')) // the page's link is escaped, the header is not
            QVERIFY(!wholeBody(answer).contains(location));
    }
}

void TestLocalStorefront::tlsVersions_data()
{
    QTest::addColumn<LocalStorefront::TlsVersions>("server");
    // An old client speaks TLS 1.0 and nothing newer, so it fails against a server that has only
    // 1.3, just as a client of today fails against one that has only 1.0.
    QTest::addColumn<bool>("clientAllowsTls10");
    QTest::addColumn<bool>("connects");

    QTest::newRow("TLS 1.0 only, a client of today")
        << LocalStorefront::TlsVersions::V1_0Only << false << false;
    QTest::newRow("TLS 1.0 only, an old client")
        << LocalStorefront::TlsVersions::V1_0Only << true << true;
    QTest::newRow("TLS 1.3 only, a client of today")
        << LocalStorefront::TlsVersions::V1_3Only << false << true;
    QTest::newRow("TLS 1.3 only, an old client")
        << LocalStorefront::TlsVersions::V1_3Only << true << false;
}

void TestLocalStorefront::tlsVersions()
{
    QFETCH(LocalStorefront::TlsVersions, server);
    QFETCH(bool, clientAllowsTls10);
    QFETCH(bool, connects);
    LocalStorefront::Options options;
    options.tlsVersions = server;
    options.handler = bodyWith([](Reply&) {});
    LocalStorefront store(options);
    QVERIFY(store.start());

    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({store.authority()});
    if (clientAllowsTls10) {
        // Only TLS 1.0, as a client from before TLS 1.2 speaks it.
        tls.setProtocol(QSsl::AnyProtocol);
        // These options go straight to OpenSSL, which then offers exactly one version.
        tls.setBackendConfigurationOption("MinProtocol", "TLSv1");
        tls.setBackendConfigurationOption("MaxProtocol", "TLSv1");
        // OpenSSL 3 does not allow TLS 1.0 at its default security level, so without this the
        // handshake would fail on the client's side whatever the server accepted.
        tls.setBackendConfigurationOption("CipherString", "DEFAULT:@SECLEVEL=0");
    } else {
        tls.setProtocol(QSsl::TlsV1_2OrLater);
    }
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), store.port());
    const bool encrypted = socket.waitForEncrypted(120000);
    QVERIFY2(encrypted == connects, qPrintable(socket.errorString()));
    if (connects) {
        // Both ends have to have agreed on the version under test, so a connection made with
        // another one does not pass.
        QCOMPARE(socket.sessionCipher().protocolString(),
                 clientAllowsTls10 ? QStringLiteral("TLSv1") : QStringLiteral("TLSv1.3"));
        socket.write("GET /v HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(120000))
            answer += socket.readAll();
        QCOMPARE(wholeBody(answer + socket.readAll()), kBody);
    } else {
        // The refusal names the version, not the certificate.
        QCOMPARE(socket.error(), QAbstractSocket::SslHandshakeFailedError);
        QVERIFY2(socket.errorString().contains(QStringLiteral("protocol version")),
                 qPrintable(socket.errorString()));
        // This list holds complaints about the certificate. Its being empty shows that the
        // handshake ended before the certificate came into question.
        QVERIFY(socket.sslHandshakeErrors().isEmpty());
        QVERIFY(store.requests().empty());
    }
    QVERIFY(store.stop());
}

void TestLocalStorefront::logShowsWhatAnotherStorefrontReceived()
{
    LocalStorefront other({.tls = true, .certificate = {}, .handler = bodyWith([](Reply&) {})});
    QVERIFY(other.start());
    const QByteArray elsewhere = other.url(QStringLiteral("/landing")).toEncoded();
    m_store->setHandler([elsewhere](const Request&) { return Reply::redirect(elsewhere); });

    // A client that trusts both storefronts follows the redirect to the other port.
    QNetworkAccessManager nam;
    QNetworkRequest request(m_store->url(QStringLiteral("/start")));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Each storefront makes an authority of its own, so the client needs both to follow the
    // redirect. get() takes only one, which is why the request is built by hand here.
    tls.setCaCertificates({m_store->authority(), other.authority()});
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Cookie", "currency1=potableSourceStr=EUR");
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    // The client runs in this thread, and the wait keeps its event loop turning. The second log
    // shows the request before the client has the whole answer, so the end of the reply is waited
    // for separately.
    QVERIFY(other.waitForRequests(1, 120s));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 120000);

    QCOMPARE(m_store->requests().front().header("Cookie"),
             QByteArray("currency1=potableSourceStr=EUR"));
    // Copied out, because requests() returns its list by value and a reference into that list
    // would not outlive this line.
    const Request arrived = other.requests().front();
    QCOMPARE(arrived.path(), QByteArray("/landing"));
    QCOMPARE(arrived.header("Host"), other.hostAndPort().toLatin1());
    // Qt's access manager carries a Cookie header set by hand on to the other port: the
    // other storefront's own log is where that shows.
    QCOMPARE(arrived.header("Cookie"), QByteArray("currency1=potableSourceStr=EUR"));
    QVERIFY(other.stop());
}

void TestLocalStorefront::programDelaysEveryAnswerWithoutHoldingOthers()
{
#if defined(Q_OS_UNIX)
    QTemporaryDir dir;
    const QString ready = dir.filePath(QStringLiteral("ready"));
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    QProcess program;
    program.start(QStringLiteral(VELLINOR_STOREFRONT_PROGRAM),
                  {QStringLiteral("--delay"), QStringLiteral("300"), QStringLiteral("--ca-file"),
                   caFile, QStringLiteral("--ready-file"), ready});
    QVERIFY(program.waitForStarted(120000));
    // Ends the program when a check fails before the clean stop at the end. After that stop the
    // process has already gone and there is nothing left to kill.
    const auto stopProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(120000);
    });
    // The program writes this file when it is listening, and the file holds the host and port it
    // got. Connecting earlier would be a race, and the port is not known before.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 120000);
    QFile readyFile(ready);
    QVERIFY(readyFile.open(QIODevice::ReadOnly));
    const QByteArray hostAndPort = readyFile.readAll().trimmed();
    const quint16 port = hostAndPort.mid(hostAndPort.lastIndexOf(':') + 1).toUShort();
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(caFile);
    QCOMPARE(authority.size(), 1);

    // Both queries and a path it does not know: every answer waits, none waits for another.
    const StorefrontSettings settings{hostAndPort.toStdString(), "483021"};
    // Cuts a full address down to the path and query that a request line needs.
    const auto target = [](const std::string& address) {
        const QByteArray bytes = QByteArray::fromStdString(address);
        return bytes.mid(bytes.indexOf("/gdshop/"));
    };
    const QList<QByteArray> targets = {target(query1Address(settings, "fastcars")),
                                       target(query2Address(settings, "fastcars")),
                                       target(query1Address(settings, "slowboats")), "/elsewhere"};
    // All four connections are open together and none is closed until every answer is whole, so a
    // program that served them one by one would leave the later ones empty.
    const QList<QByteArray> answers =
        answersWhileAllHeld(port, authority.front(), targets, targets.size());
    for (const QByteArray& answer : answers)
        QVERIFY2(!wholeBody(answer).isEmpty(), answer.left(60).constData());
    QVERIFY(answers[0].startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(wholeBody(answers[2]).contains("slowboats"));
    QVERIFY(answers[3].startsWith("HTTP/1.1 404 Not Found\r\n"));

    program.terminate(); // SIGTERM: a clean stop
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
#else
    QSKIP("stops the program with SIGTERM");
#endif
}

void TestLocalStorefront::programRefusesABadDelay_data()
{
    QTest::addColumn<QString>("delay");

    QTest::newRow("negative") << QStringLiteral("-1");
    QTest::newRow("not a number") << QStringLiteral("soon");
    QTest::newRow("fractional") << QStringLiteral("1.5");
}

void TestLocalStorefront::programRefusesABadDelay()
{
    QFETCH(QString, delay);
    QTemporaryDir dir;
    QProcess program;
    program.start(QStringLiteral(VELLINOR_STOREFRONT_PROGRAM),
                  {QStringLiteral("--delay"), delay, QStringLiteral("--ca-file"),
                   dir.filePath(QStringLiteral("ca.pem"))});
    // A program that accepted the value would go on serving and not end, so the wait itself is
    // part of the check.
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitCode(), 2);
    // The message has to name the option at fault.
    QVERIFY(program.readAllStandardError().contains("--delay"));
}

// Runs the tests under a QCoreApplication: sockets and timers need its event loop, and no display
// is needed. The include below brings in the moc output for the class, which is needed here
// because the class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLocalStorefront)
#include "tst_local_storefront.moc"
