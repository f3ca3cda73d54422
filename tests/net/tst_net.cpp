// The request-scoped network layer against the local storefront over real loopback TLS:
// trust, header bound, framing that contradicts itself, cookie on redirects, concurrent requests
// and the per-host cap.
#include "net/https_client.h"
#include "storefront/latch.h"
#include "storefront/local_storefront.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellinor;
using namespace vellinor::storefront;
using namespace std::chrono_literals;

namespace {

// What one request reported, in order.
struct Heard {
    int begins = 0;
    QByteArray body;
    std::optional<TransferOutcome> outcome;
    bool piecesBeforeBegin = false;
};

void listen(HttpsRequest& request, Heard& heard)
{
    QObject::connect(&request, &HttpsRequest::begins, [&heard] { ++heard.begins; });
    QObject::connect(&request, &HttpsRequest::piece, [&heard](const QByteArray& bytes) {
        heard.piecesBeforeBegin = heard.piecesBeforeBegin || heard.begins == 0;
        heard.body += bytes;
    });
    QObject::connect(&request, &HttpsRequest::ends,
                     [&heard](const TransferOutcome& outcome) { heard.outcome = outcome; });
}

bool waitForEnds(const std::vector<Heard*>& all, int ms = 300000)
{
    return QTest::qWaitFor(
        [&all] {
            return std::all_of(all.begin(), all.end(),
                               [](Heard* h) { return h->outcome.has_value(); });
        },
        ms);
}

} // namespace

class TestNet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void trust_data();
    void trust();
    void headersBeyondTheBoundFail_data();
    void headersBeyondTheBoundFail();
    void framingThatContradictsItself_data();
    void framingThatContradictsItself();
    void cookieStaysWithItsHost();
    void requestsRunAtOnceEachWithItsOwnAnswer();
    void hostCapSharesOneKeptAliveConnection();
    void abortedRequestIsSilent();
    void keptConnectionIsNotLentToLessTrust();
    void authoritiesAreWrittenOnceAsOneBundle();
    void keptConnectionsServeTheNextRound();

private:
    std::unique_ptr<LocalStorefront> m_store;
    QTemporaryDir m_dir;
    QString m_caFile;
};

void TestNet::init()
{
    m_store = std::make_unique<LocalStorefront>();
    QVERIFY(m_store->start());
    m_caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store->writeAuthorityFile(m_caFile));
    HttpsClient().setMaxHostConnections(0);
}

void TestNet::cleanup()
{
    if (m_store && m_store->isRunning())
        QVERIFY(m_store->stop());
    m_store.reset();
}

// The extra authorities are trusted beside the system's, not instead of them. The system
// bundle is stood in for by a second storefront's authority.
void TestNet::trust_data()
{
    QTest::addColumn<bool>("systemHasIt");
    QTest::addColumn<bool>("extraHasIt");
    QTest::addColumn<bool>("otherExtra");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("trusted by neither") << false << false << false << false;
    QTest::newRow("trusted by the system only") << true << false << false << true;
    QTest::newRow("trusted by the system beside another extra authority")
        << true << false << true << true;
    QTest::newRow("trusted by the extra authority only") << false << true << false << true;
}

void TestNet::trust()
{
    QFETCH(bool, systemHasIt);
    QFETCH(bool, extraHasIt);
    QFETCH(bool, otherExtra);
    QFETCH(bool, accepted);

    LocalStorefront other;
    QVERIFY(other.start());
    const QString otherCa = m_dir.filePath(QStringLiteral("other.pem"));
    QVERIFY(other.writeAuthorityFile(otherCa));

    HttpsClient client;
    if (extraHasIt)
        QVERIFY(client.addCaFile(m_caFile));
    if (otherExtra)
        QVERIFY(client.addCaFile(otherCa));
    client.setSystemAuthorities(systemHasIt ? m_caFile : otherCa);
    auto trusting = client.newRequest(m_store->url(QStringLiteral("/")).toEncoded(), {}, 1 << 20);
    Heard heard;
    listen(*trusting, heard);
    trusting->start();
    QVERIFY(waitForEnds({&heard}));
    QCOMPARE(heard.outcome->error, accepted ? TransferError::HttpStatus : TransferError::Tls);
    QCOMPARE(heard.begins, accepted ? 1 : 0);
    QCOMPARE(m_store->requests().size(), std::size_t(accepted ? 1 : 0));
    QVERIFY(other.stop());
}

void TestNet::headersBeyondTheBoundFail_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");

    QTest::newRow("one long header") << 1 << 90 * 1024;
    QTest::newRow("many short headers") << 8000 << 10;
}

void TestNet::headersBeyondTheBoundFail()
{
    QFETCH(int, count);
    QFETCH(int, length);
    m_store->setHandler([=](const Request&) {
        Reply reply = Reply::html("<html></html>");
        for (int i = 0; i < count; ++i)
            reply.headers.emplaceBack("X-Filler-" + QByteArray::number(i), QByteArray(length, 'a'));
        return reply;
    });
    HttpsClient client;
    QVERIFY(client.addCaFile(m_caFile));
    auto request = client.newRequest(m_store->url(QStringLiteral("/")).toEncoded(), {}, 1 << 20);
    Heard heard;
    listen(*request, heard);
    request->start();
    QVERIFY(waitForEnds({&heard}));
    QCOMPARE(heard.outcome->error, TransferError::HeadersTooLarge);
    QCOMPARE(heard.begins, 0);
    QVERIFY(heard.body.isEmpty());
}

void TestNet::framingThatContradictsItself_data()
{
    QTest::addColumn<QList<QByteArray>>("lengths"); // Content-Length values, one header each
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QString>("problem"); // empty: the answer is read whole
    const QByteArray whole = QByteArray::number(QByteArray("<html>framed</html>").size());
    QTest::newRow("the real length, then a smaller one")
        << QList<QByteArray>{whole, "5"} << false << "as 19 and as 5 bytes";
    QTest::newRow("a smaller length, then the real one")
        << QList<QByteArray>{"5", whole} << false << "as 5 and as 19 bytes";
    QTest::newRow("a list of two lengths")
        << QList<QByteArray>{whole + ", 5"} << false << "as 19 and as 5 bytes";
    QTest::newRow("a length that is no number")
        << QList<QByteArray>{"19x"} << false << "not a number";
    QTest::newRow("a length beside chunked framing")
        << QList<QByteArray>{whole} << true << "both a length and chunked framing";
    QTest::newRow("the same length twice") << QList<QByteArray>{whole, whole} << false << "";
    QTest::newRow("the same length twice in a list")
        << QList<QByteArray>{whole + ", " + whole} << false << "";
}

void TestNet::framingThatContradictsItself()
{
    QFETCH(QList<QByteArray>, lengths);
    QFETCH(bool, chunked);
    QFETCH(QString, problem);
    m_store->setHandler([=](const Request&) {
        Reply reply = Reply::html("<html>framed</html>");
        reply.framing = chunked ? Reply::Framing::Chunked : Reply::Framing::UntilClose;
        for (const QByteArray& length : lengths)
            reply.headers.emplaceBack("Content-Length", length);
        return reply;
    });
    HttpsClient client;
    QVERIFY(client.addCaFile(m_caFile));
    auto request = client.newRequest(m_store->url(QStringLiteral("/")).toEncoded(), {}, 1 << 20);
    Heard heard;
    listen(*request, heard);
    request->start();
    QVERIFY(waitForEnds({&heard}));
    if (problem.isEmpty()) {
        QCOMPARE(heard.outcome->error, TransferError::None);
        QCOMPARE(heard.body, QByteArray("<html>framed</html>"));
        return;
    }
    QCOMPARE(heard.outcome->error, TransferError::Malformed);
    QVERIFY2(heard.outcome->detail.contains(problem), qPrintable(heard.outcome->detail));
    QCOMPARE(heard.begins, 0);
    QVERIFY(heard.body.isEmpty());
}

// A redirect to another port is followed without the Cookie header.
void TestNet::cookieStaysWithItsHost()
{
    LocalStorefront other;
    QVERIFY(other.start());
    const QString otherCa = m_dir.filePath(QStringLiteral("other.pem"));
    QVERIFY(other.writeAuthorityFile(otherCa));
    other.setHandler([](const Request&) { return Reply::html("<html>elsewhere</html>"); });
    const QByteArray target = other.url(QStringLiteral("/landing")).toEncoded();
    m_store->setHandler([target](const Request&) { return Reply::redirect(target); });

    HttpsClient client;
    QVERIFY(client.addCaFile(m_caFile));
    QVERIFY(client.addCaFile(otherCa));
    auto request = client.newRequest(m_store->url(QStringLiteral("/start")).toEncoded(),
                                     {{"Cookie", "currency483021=potableSourceStr=EUR"}}, 1 << 20);
    Heard heard;
    listen(*request, heard);
    request->start();
    QVERIFY(waitForEnds({&heard}));
    QCOMPARE(heard.outcome->error, TransferError::None);
    QCOMPARE(heard.body, QByteArray("<html>elsewhere</html>"));
    QCOMPARE(m_store->requests().size(), std::size_t(1));
    QCOMPARE(m_store->requests()[0].header("Cookie"),
             QByteArray("currency483021=potableSourceStr=EUR"));
    QCOMPARE(other.requests().size(), std::size_t(1));
    QVERIFY(!other.requests()[0].hasHeader("Cookie"));
    QVERIFY(other.stop());
}

void TestNet::requestsRunAtOnceEachWithItsOwnAnswer()
{
    // The first asked is answered last: held until the others have ended.
    const auto firstHeld = std::make_shared<Latch>();
    m_store->setHandler([firstHeld](const Request& request) {
        Reply reply = Reply::html("<html>" + request.path() + "</html>");
        if (request.path() == "/0")
            reply.heldUntil = firstHeld;
        reply.pieceSize = 3;
        return reply;
    });
    HttpsClient client;
    QVERIFY(client.addCaFile(m_caFile));
    constexpr int kCount = 5;
    std::vector<std::unique_ptr<HttpsRequest>> requests;
    std::vector<Heard> heard(kCount);
    std::vector<Heard*> all;
    for (int i = 0; i < kCount; ++i) {
        requests.push_back(
            client.newRequest(m_store->url(QStringLiteral("/%1").arg(i)).toEncoded(), {}, 1 << 20));
        listen(*requests.back(), heard[std::size_t(i)]);
        all.push_back(&heard[std::size_t(i)]);
        requests.back()->start();
    }
    QVERIFY(waitForEnds({all.begin() + 1, all.end()}));
    QVERIFY(!heard[0].outcome);
    firstHeld->release();
    QVERIFY(waitForEnds(all));
    for (int i = 0; i < kCount; ++i) {
        const Heard& h = heard[std::size_t(i)];
        QCOMPARE(h.outcome->error, TransferError::None);
        QCOMPARE(h.begins, 1);
        QVERIFY(!h.piecesBeforeBegin);
        QCOMPARE(h.body, "<html>/" + QByteArray::number(i) + "</html>");
    }
}

void TestNet::hostCapSharesOneKeptAliveConnection()
{
    HttpsClient client;
    client.setMaxHostConnections(1);
    QVERIFY(client.addCaFile(m_caFile));
    std::vector<std::unique_ptr<HttpsRequest>> requests;
    std::vector<Heard> heard(4);
    std::vector<Heard*> all;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        requests.push_back(
            client.newRequest(m_store->url(QStringLiteral("/x")).toEncoded(), {}, 1 << 20));
        listen(*requests.back(), heard[i]);
        all.push_back(&heard[i]);
        requests.back()->start();
    }
    QVERIFY(waitForEnds(all));
    QCOMPARE(m_store->requests().size(), heard.size());
    QCOMPARE(m_store->connectionsAccepted(), 1);
    for (const auto& request : m_store->requests())
        QCOMPARE(request.connection, 1);
}

void TestNet::abortedRequestIsSilent()
{
    const auto held = std::make_shared<Latch>();
    m_store->setHandler([held](const Request&) {
        Reply reply = Reply::html("<html>slow</html>");
        reply.heldUntil = held;
        return reply;
    });
    HttpsClient client;
    QVERIFY(client.addCaFile(m_caFile));
    auto request = client.newRequest(m_store->url(QStringLiteral("/")).toEncoded(), {}, 1 << 20);
    Heard heard;
    listen(*request, heard);
    request->start();
    QVERIFY(m_store->waitForRequests(1, 300s));
    request->abort();
    QVERIFY(!request->running());
    // The answer goes out after the abort.
    held->release();

    // The engine goes on with the next request; by its end the aborted one's answer has
    // been sent, and it told nothing.
    auto next = client.newRequest(m_store->url(QStringLiteral("/")).toEncoded(), {}, 1 << 20);
    Heard nextHeard;
    listen(*next, nextHeard);
    next->start();
    QVERIFY(waitForEnds({&nextHeard}));
    QCOMPARE(nextHeard.body, QByteArray("<html>slow</html>"));
    QCOMPARE(heard.begins, 0);
    QVERIFY(!heard.outcome);
}

// A connection kept alive for a client that trusts the storefront's authority is never
// handed to a client that does not: that one meets the certificate afresh.
void TestNet::keptConnectionIsNotLentToLessTrust()
{
    LocalStorefront other;
    QVERIFY(other.start());
    const QString otherCa = m_dir.filePath(QStringLiteral("other.pem"));
    QVERIFY(other.writeAuthorityFile(otherCa));
    QVERIFY(other.stop());

    HttpsClient trusting;
    QVERIFY(trusting.addCaFile(m_caFile));
    HttpsClient doubting;
    QVERIFY(doubting.addCaFile(otherCa));
    const QByteArray url = m_store->url(QStringLiteral("/")).toEncoded();
    for (HttpsClient* client : {&trusting, &doubting, &trusting}) {
        auto request = client->newRequest(url, {}, 1 << 20);
        Heard heard;
        listen(*request, heard);
        request->start();
        QVERIFY(waitForEnds({&heard}));
        QCOMPARE(heard.outcome->error,
                 client == &trusting ? TransferError::HttpStatus : TransferError::Tls);
    }
    QCOMPARE(m_store->requests().size(), std::size_t(2));
    // The trusting client's second request went over its kept-alive connection.
    QCOMPARE(m_store->requests()[1].connection, m_store->requests()[0].connection);
}

// The system's authorities and the extra ones go to the network layer as one file, written
// once and never changed while the program runs; other authorities get a file of their own.
void TestNet::authoritiesAreWrittenOnceAsOneBundle()
{
    LocalStorefront other;
    QVERIFY(other.start());
    const QString otherCa = m_dir.filePath(QStringLiteral("other.pem"));
    QVERIFY(other.writeAuthorityFile(otherCa));
    QVERIFY(other.stop());
    const auto extra = TrustedAuthorities::fromPemFile(m_caFile);
    const auto another = TrustedAuthorities::fromPemFile(otherCa);
    QVERIFY(extra && another);

    const QByteArray system = QFile::encodeName(otherCa);
    const QByteArray path = extra->bundleFile(system);
    QVERIFY(!path.isEmpty());
    QCOMPARE(extra->bundleFile(system), path);
    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bundle = file.readAll();
    QFile systemFile(otherCa);
    QVERIFY(systemFile.open(QIODevice::ReadOnly));
    QVERIFY(bundle.startsWith(systemFile.readAll()));
    QFile extraFile(m_caFile);
    QVERIFY(extraFile.open(QIODevice::ReadOnly));
    QVERIFY(bundle.trimmed().endsWith(extraFile.readAll().trimmed()));

    const QByteArray otherPath = another->bundleFile(system);
    QVERIFY(!otherPath.isEmpty());
    QVERIFY(otherPath != path);
}

// With connections kept for every job, a second round of as many requests at once opens
// no connection: each finds one left by the first round.
void TestNet::keptConnectionsServeTheNextRound()
{
    m_store->setHandler([](const Request&) {
        Reply reply = Reply::html("<html>kept</html>");
        reply.headerDelay = 100ms; // the round's requests overlap
        return reply;
    });
    constexpr int kJobs = 24; // more than are kept by default
    HttpsClient client;
    QVERIFY(client.addCaFile(m_caFile));
    client.setMaxHostConnections(kJobs);
    client.keepConnections(HttpsClient::Keeper::Storefront, kJobs);
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<HttpsRequest>> requests;
        std::vector<Heard> heard(kJobs);
        std::vector<Heard*> all;
        // All are started before the event loop runs, so none finds an idle connection in
        // the first round.
        for (Heard& h : heard) {
            requests.push_back(
                client.newRequest(m_store->url(QStringLiteral("/r")).toEncoded(), {}, 1 << 20));
            listen(*requests.back(), h);
            all.push_back(&h);
            requests.back()->start();
        }
        QVERIFY(waitForEnds(all, 60000));
        for (const Heard& h : heard)
            QCOMPARE(h.outcome->error, TransferError::None);
        QCOMPARE(m_store->connectionsAccepted(), kJobs);
    }
    QCOMPARE(m_store->requests().size(), std::size_t(2 * kJobs));
    client.keepConnections(HttpsClient::Keeper::Storefront, 0);
}

QTEST_GUILESS_MAIN(TestNet)
#include "tst_net.moc"
