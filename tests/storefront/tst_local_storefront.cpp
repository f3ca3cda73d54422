// The local storefront as a peer: real TLS on loopback, replies shaped by each test's
// handler, seen from a plain Qt Network client that trusts the run's authority.
#include "addresses.h"
#include "local_storefront.h"
#include "readers.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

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

Q_DECLARE_METATYPE(vellinor::storefront::Reply::Framing)

namespace {

const QByteArray kBody = [] {
    QByteArray body;
    for (int i = 0; body.size() < 4000; ++i)
        body += "<p>line " + QByteArray::number(i) + "</p>\n";
    return body;
}();

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QSslError> sslErrors;
    int pieces = 0; // readyRead signals seen
    qint64 elapsedMs = 0;
};

// One GET with a client that trusts only the given authority (none: the system's).
Fetched get(const QUrl& url, const QSslCertificate& authority, const QByteArray& cookie = {},
            int transferTimeoutMs = 5000, QNetworkAccessManager* manager = nullptr)
{
    QNetworkAccessManager own;
    QNetworkAccessManager& nam = manager ? *manager : own;
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!authority.isNull())
        tls.setCaCertificates({authority});
    request.setSslConfiguration(tls);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);

    Fetched result;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = nam.get(request);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        ++result.pieces;
        result.body += reply->readAll();
    });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&](const QList<QSslError>& errors) { result.sslErrors = errors; });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (reply->isOpen())
        result.body += reply->readAll();
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.elapsedMs = clock.elapsed();
    delete reply;
    return result;
}

// Sends raw request bytes over TLS and reads until the storefront closes, blocking this
// thread throughout (no event loop runs).
QByteArray exchange(const LocalStorefront& store, const QByteArray& requestBytes)
{
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({store.authority()});
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), store.port());
    if (!socket.waitForEncrypted(5000))
        return {};
    socket.write(requestBytes);
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

Handler bodyWith(std::function<void(Reply&)> shape)
{
    return [shape = std::move(shape)](const Request&) {
        Reply reply = Reply::html(kBody);
        shape(reply);
        return reply;
    };
}

bool hasError(const QList<QSslError>& errors, QSslError::SslError wanted)
{
    return std::any_of(errors.begin(), errors.end(),
                       [wanted](const QSslError& e) { return e.error() == wanted; });
}

} // namespace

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
    void certificateFaults_data();
    void certificateFaults();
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

private:
    std::unique_ptr<LocalStorefront> m_store;
};

void TestLocalStorefront::init()
{
    m_store = std::make_unique<LocalStorefront>();
    QVERIFY(m_store->start());
}

void TestLocalStorefront::cleanup()
{
    if (m_store && m_store->isRunning())
        QVERIFY(m_store->stop());
    m_store.reset();
}

void TestLocalStorefront::startsOnLoopbackAndStops()
{
    const quint16 port = m_store->port();
    QVERIFY(port > 0);
    QCOMPARE(m_store->hostAndPort(), QStringLiteral("127.0.0.1:%1").arg(port));
    QCOMPARE(m_store->url(QStringLiteral("/a?b=c")).toString(),
             QStringLiteral("https://127.0.0.1:%1/a?b=c").arg(port));
    QVERIFY(!m_store->start()); // already running
    const QSslCertificate first = m_store->authority();
    QVERIFY(!first.isNull());

    QVERIFY(m_store->stop());
    QVERIFY(!m_store->isRunning());
    QVERIFY(!m_store->stop());
    QCOMPARE(m_store->port(), quint16(0));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!probe.waitForConnected(1000));

    // A restart makes a new authority and answers again.
    QVERIFY(m_store->start());
    QVERIFY(m_store->authority() != first);
    QCOMPARE(get(m_store->url(QStringLiteral("/nothing-here")), m_store->authority()).status, 404);
}

void TestLocalStorefront::answersBothQueriesWithReadablePages_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QByteArray>("firstInternational");

    QTest::newRow("US dollars") << "USD" << QByteArray("fastcars2009.co.uk - $7.99");
    QTest::newRow("pounds") << "GBP"
                            << QByteArray("fastcars2009.co.uk - \xA3"
                                          "4.95");
}

void TestLocalStorefront::answersBothQueriesWithReadablePages()
{
    QFETCH(QString, currency);
    QFETCH(QByteArray, firstInternational);
    const StorefrontSettings settings{m_store->hostAndPort().toStdString(), "483021"};
    const QByteArray cookie =
        QByteArray::fromStdString(currencyCookie(settings, currency.toStdString()));

    const Fetched main = get(QUrl(QString::fromStdString(query1Address(settings, "fastcars2009"))),
                             m_store->authority(), cookie);
    QCOMPARE(main.error, QNetworkReply::NoError);
    const MainPageTrees trees = readMainPage(main.body.toStdString());
    QCOMPARE(trees.common.children.size(), std::size_t(6));
    QCOMPARE(QByteArray::fromStdString(trees.international.children.front()), firstInternational);
    QVERIFY(trees.premium.children.front() != kNoDomainsFound);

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
    const QByteArray target = address.mid(address.indexOf("/gdshop/"));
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
    QVERIFY(request.target.contains("&prog%5Fid=483021&app%5Fhdr=&"));
    QCOMPARE(request.path(), QByteArray("/gdshop/registrar/search.asp"));
    QCOMPARE(request.header("cookie"), QByteArray("currency483021=potableSourceStr=CAD"));
    QCOMPARE(request.queryItem("prog_id"), std::optional<QByteArray>("483021"));
    QCOMPARE(request.queryItem("se"), std::optional<QByteArray>("+"));
    QCOMPARE(request.queryItem("app_hdr"), std::optional<QByteArray>(""));
    QCOMPARE(request.queryItem("domainToCheck"), std::optional<QByteArray>("fastcars2009.COM"));
    QCOMPARE(request.queryItem("oTab"), std::nullopt);

    m_store->clearRequests();
    QVERIFY(m_store->requests().empty());
}

void TestLocalStorefront::keepsOneConnectionAlive()
{
    QNetworkAccessManager nam;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(
            get(m_store->url(QStringLiteral("/x")), m_store->authority(), {}, 5000, &nam).status,
            404);
    QCOMPARE(m_store->connectionsAccepted(), 1);
    for (const Request& request : m_store->requests())
        QCOMPARE(request.connection, 1);
}

void TestLocalStorefront::programIdAndPathAreChecked()
{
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
    QCOMPARE(get(m_store->url(QStringLiteral("/gdshop/registrar/search.asp?prog%5Fid=483021&ci=1")),
                 m_store->authority())
                 .status,
             400);
    QCOMPARE(get(m_store->url(QStringLiteral("/elsewhere")), m_store->authority()).status, 404);
}

void TestLocalStorefront::deliveryShapes_data()
{
    QTest::addColumn<Reply::Framing>("framing");
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::addColumn<int>("pieceDelayMs");

    QTest::newRow("announced length, one write")
        << Reply::Framing::ContentLength << qsizetype(0) << 0;
    QTest::newRow("announced length, paced pieces")
        << Reply::Framing::ContentLength << qsizetype(500) << 30;
    QTest::newRow("chunked, paced pieces") << Reply::Framing::Chunked << qsizetype(333) << 30;
    QTest::newRow("chunked, one chunk") << Reply::Framing::Chunked << qsizetype(0) << 0;
    QTest::newRow("until the connection closes")
        << Reply::Framing::UntilClose << qsizetype(700) << 10;
}

void TestLocalStorefront::deliveryShapes()
{
    QFETCH(Reply::Framing, framing);
    QFETCH(qsizetype, pieceSize);
    QFETCH(int, pieceDelayMs);
    m_store->setHandler(bodyWith([=](Reply& reply) {
        reply.framing = framing;
        reply.pieceSize = pieceSize;
        reply.pieceDelay = std::chrono::milliseconds(pieceDelayMs);
    }));
    const Fetched fetched = get(m_store->url(QStringLiteral("/page")), m_store->authority());
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.body, kBody);
    if (pieceDelayMs > 0) {
        const qsizetype pieces = (kBody.size() + pieceSize - 1) / pieceSize;
        QVERIFY(fetched.elapsedMs >= (pieces - 1) * pieceDelayMs * 8 / 10);
        QVERIFY(fetched.pieces > 1); // the client saw the body arrive bit by bit
    }
}

void TestLocalStorefront::headerDelayHoldsTheWholeReply()
{
    m_store->setHandler(bodyWith([](Reply& reply) { reply.headerDelay = 300ms; }));
    const Fetched fetched = get(m_store->url(QStringLiteral("/slow")), m_store->authority());
    QCOMPARE(fetched.body, kBody);
    QVERIFY(fetched.elapsedMs >= 280);
}

void TestLocalStorefront::stallKeepsTheConnectionUntilStop()
{
    m_store->setHandler(bodyWith([](Reply& reply) { reply.stallAfter = 1000; }));
    const Fetched fetched =
        get(m_store->url(QStringLiteral("/stall")), m_store->authority(), {}, 600);
    QCOMPARE(fetched.error, QNetworkReply::OperationCanceledError); // the client's own time-out
    QCOMPARE(fetched.body, kBody.left(1000));
    QVERIFY(fetched.elapsedMs >= 550);

    // A stalled and a silent connection still open do not hold stop() up.
    QSslSocket held;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({m_store->authority()});
    held.setSslConfiguration(tls);
    held.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_store->port());
    QVERIFY(held.waitForEncrypted(5000));
    held.write("GET /stall HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(held.waitForReadyRead(5000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_store->stop());
    QVERIFY(clock.elapsed() < 2000);
}

void TestLocalStorefront::cutClosesBeforeTheAnnouncedLength()
{
    m_store->setHandler(bodyWith([](Reply& reply) { reply.cutAfter = 1500; }));
    const Fetched fetched = get(m_store->url(QStringLiteral("/cut")), m_store->authority());
    QVERIFY(fetched.error != QNetworkReply::NoError);
    QCOMPARE(fetched.body, kBody.left(1500));
}

void TestLocalStorefront::silentNeverAnswers()
{
    m_store->setHandler([](const Request&) {
        Reply reply;
        reply.silent = true;
        return reply;
    });
    const Fetched fetched =
        get(m_store->url(QStringLiteral("/silent")), m_store->authority(), {}, 500);
    QCOMPARE(fetched.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(fetched.status, 0);
    QVERIFY(fetched.body.isEmpty());
    QCOMPARE(m_store->requests().size(), std::size_t(1));
}

void TestLocalStorefront::redirectIsServed()
{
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
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QVERIFY(m_store->waitForRequests(1, 5s));
    QCOMPARE(m_store->requests().front().path(), QByteArray("/a"));
    QVERIFY(!m_store->waitForRequests(2, 200ms));
}

void TestLocalStorefront::throwingHandlerGivesServerError()
{
    m_store->setHandler(
        [](const Request&) -> Reply { throw std::runtime_error("broken handler"); });
    QCOMPARE(get(m_store->url(), m_store->authority()).status, 500);
    m_store->setHandler(bodyWith([](Reply&) {}));
    QCOMPARE(get(m_store->url(), m_store->authority()).body, kBody);
}

void TestLocalStorefront::largeBodyArrivesWhole()
{
    QByteArray big(24 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    m_store->setHandler([big](const Request&) { return Reply::html(big); });
    const Fetched fetched =
        get(m_store->url(QStringLiteral("/big")), m_store->authority(), {}, 60000);
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QVERIFY(fetched.body == big);
}

void TestLocalStorefront::certificateFaults_data()
{
    QTest::addColumn<bool>("trustAuthority");
    QTest::addColumn<bool>("wrongHost");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<QSslError::SslError>("expectedError");

    QTest::newRow("authority not trusted")
        << false << false << false << QSslError::UnableToGetLocalIssuerCertificate;
    QTest::newRow("made for another host") << true << true << false << QSslError::HostNameMismatch;
    QTest::newRow("expired") << true << false << true << QSslError::CertificateExpired;
}

void TestLocalStorefront::certificateFaults()
{
    QFETCH(bool, trustAuthority);
    QFETCH(bool, wrongHost);
    QFETCH(bool, expired);
    QFETCH(QSslError::SslError, expectedError);

    LocalStorefront::Options options;
    if (wrongHost)
        options.certificate = {{QStringLiteral("elsewhere.example")}, {}, false};
    options.certificate.expired = expired;
    LocalStorefront store(options);
    QVERIFY(store.start());
    const Fetched fetched = get(store.url(QStringLiteral("/x")),
                                trustAuthority ? store.authority() : QSslCertificate());
    QCOMPARE(fetched.error, QNetworkReply::SslHandshakeFailedError);
    QVERIFY2(hasError(fetched.sslErrors, expectedError),
             qPrintable(fetched.sslErrors.value(0).errorString()));
    QVERIFY(store.requests().empty());
    QTRY_VERIFY(store.handshakesFailed() >= 1);
    QVERIFY(store.stop());
}

void TestLocalStorefront::localhostNameIsCovered()
{
    QUrl url = m_store->url(QStringLiteral("/x"));
    url.setHost(QStringLiteral("localhost"));
    const Fetched fetched = get(url, m_store->authority());
    QCOMPARE(fetched.error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(fetched.status, 404);
}

void TestLocalStorefront::authorityFileHoldsTheAuthority()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store->writeAuthorityFile(path));
    const QList<QSslCertificate> read = QSslCertificate::fromPath(path);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.front(), m_store->authority());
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
    QVERIFY(answer.contains("\r\nConnection: close\r\n")); // HTTP/1.0 without keep-alive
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
    QVERIFY(plain.authority().isNull());
    QCOMPARE(get(plain.url(QStringLiteral("/p")), QSslCertificate()).body, kBody);
    QVERIFY(plain.stop());
}

void TestLocalStorefront::abruptEndings_data()
{
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<qsizetype>("resetAfter");
    QTest::addColumn<qsizetype>("cutAfter");
    QTest::addColumn<bool>("expectReset");
    QTest::addColumn<qsizetype>("bodyBytes"); // -1: no answer at all

    QTest::newRow("reset mid-body") << false << qsizetype(1200) << qsizetype(-1) << true
                                    << qsizetype(1200);
    QTest::newRow("reset before a cut comes first")
        << false << qsizetype(700) << qsizetype(1500) << true << qsizetype(700);
    QTest::newRow("cut before a reset comes first")
        << false << qsizetype(1500) << qsizetype(700) << false << qsizetype(700);
    QTest::newRow("hang up without an answer")
        << true << qsizetype(-1) << qsizetype(-1) << false << qsizetype(-1);
    QTest::newRow("reset without an answer")
        << true << qsizetype(0) << qsizetype(-1) << true << qsizetype(-1);
}

// Read with a plain blocking socket, so that a reset shows as ECONNRESET and a close as
// the end of the stream.
void TestLocalStorefront::abruptEndings()
{
#if defined(Q_OS_UNIX)
    QFETCH(bool, hangUp);
    QFETCH(qsizetype, resetAfter);
    QFETCH(qsizetype, cutAfter);
    QFETCH(bool, expectReset);
    QFETCH(qsizetype, bodyBytes);

    LocalStorefront plain({.tls = false,
                           .certificate = {},
                           .handler = bodyWith([=](Reply& reply) {
                               reply.hangUp = hangUp;
                               reply.resetAfter = resetAfter;
                               reply.cutAfter = cutAfter;
                           })});
    QVERIFY(plain.start());

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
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
    for (int rounds = 0; rounds < 10000; ++rounds) {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, qsizetype(n));
            continue;
        }
        endError = n < 0 ? errno : 0;
        break;
    }
    QCOMPARE(endError, expectReset ? ECONNRESET : 0);
    if (bodyBytes < 0) {
        QVERIFY(answer.isEmpty());
    } else {
        const qsizetype bodyAt = answer.indexOf("\r\n\r\n") + 4;
        QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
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
        reply.repeat = 3;
    }));
    const Fetched fetched = get(m_store->url(QStringLiteral("/thrice")), m_store->authority());
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.body, kBody + kBody + kBody);
}

void TestLocalStorefront::gzippedPageIsUnpackedByTheClient()
{
    m_store->setHandler([](const Request&) { return Reply::gzippedHtml(kBody); });
    const Fetched fetched = get(m_store->url(QStringLiteral("/packed")), m_store->authority());
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.body, kBody);
    const QByteArray packed = gzipped(kBody);
    QVERIFY(packed.startsWith("\x1f\x8b\x08"));
    QVERIFY(packed.size() < kBody.size());
}

void TestLocalStorefront::selfSignedCertificateIsItsOwnAuthority()
{
    LocalStorefront::Options options;
    options.certificate.selfSigned = true;
    LocalStorefront store(options);
    QVERIFY(store.start());
    QCOMPARE(store.authority().issuerDisplayName(), store.authority().subjectDisplayName());

    const Fetched untrusted = get(store.url(QStringLiteral("/x")), m_store->authority());
    QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    QVERIFY2(hasError(untrusted.sslErrors, QSslError::SelfSignedCertificate),
             qPrintable(untrusted.sslErrors.value(0).errorString()));
    QVERIFY(store.requests().empty());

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
    QVERIFY(store.connectionsAccepted() >= 1);
    QTRY_VERIFY(store.handshakesFailed() >= 1);
    QVERIFY(store.stop());
}

void TestLocalStorefront::plainServerRefusesATlsHello()
{
    LocalStorefront plain({.tls = false, .certificate = {}, .handler = bodyWith([](Reply&) {})});
    QVERIFY(plain.start());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, plain.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(QByteArray("\x16\x03\x01\x00\x2f\x01\x00\x00\x2b\x03\x03", 11));
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 400 Bad Request\r\n"), answer.left(40).constData());
    QVERIFY(plain.requests().empty());
    QVERIFY(plain.stop());
}

void TestLocalStorefront::givenPortIsTaken()
{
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

QTEST_GUILESS_MAIN(TestLocalStorefront)
#include "tst_local_storefront.moc"
