// The fault catalogue: whatever the storefront, the network or a proxy does wrong, a
// search ends in bounded time with no earlier search's results in its trees or in the
// page buffer, one plain message per query that failed, and the sequence ready for the
// next search. Each row runs one good search first, so that "no earlier results" means
// something. Real loopback TLS, the local storefront, Debian's tinyproxy and a proxy
// that misbehaves on purpose. Searches run on the product's time-out; a row about the
// time-out shortens it from the event its clock starts at (the response began, or the
// request that will never be answered arrived), so no row races the machine's speed.
#include "fetch/page_fetch.h"
#include "net/https_client.h"
#include "scrape/addresses.h"
#include "scrape/readers.h"
#include "storefront/local_storefront.h"
#include "support/misbehaving_proxy.h"
#include "support/test_search.h"
#include "support/tinyproxy_process.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace vellinor;
using namespace vellinor::storefront;
using namespace std::chrono_literals;

namespace {

const std::string kProgramId = "483021";
const std::string kEarlierName = "earlierpick"; // the good search before each fault
const std::string kFreshName = "freshpick";     // the search that meets the fault
// The time-out of a row about the time-out, from the event that starts its clock.
constexpr int kTimeoutMs = 800;
// Far above two of the product's time-outs: a search still running past it hangs.
constexpr int kWatchdogMs = 4 * PageFetch::kTimeoutMs;

// A reply for one query, given the request and the reply the storefront would have sent.
using Fault = std::function<Reply(const Request& request, Reply standard)>;

enum Queries { Query1 = 1, Query2 = 2, BothQueries = Query1 | Query2 };

// What the page buffer holds after the search that met the fault.
enum class PageAfter {
    Emptied,         // nothing: the last query brought no answer
    PartOfTheAnswer, // bytes of the last query's answer, as many as were read
    WhatWasSent,     // exactly the body bytes the storefront sent before the fault
    FullToTheCap,    // the first page cap's worth of an answer larger than the cap
};

// How the TLS connection to the storefront goes wrong.
enum class TlsFault {
    AnotherHost,      // a trusted certificate made for another host
    SelfSigned,       // a certificate that is its own authority
    Expired,          // a trusted certificate past its validity
    UnknownAuthority, // issued by an authority the client does not trust
    PlainHttp,        // no TLS at all on the port
    CloseAfterHello,  // the server reads the hello and closes
};

int queryOf(const Request& request)
{
    const QByteArray ci = request.queryItem("ci").value_or(QByteArray());
    return ci == "570" ? Query1 : ci == "4538" ? Query2 : 0;
}

// Every caption in the given trees, roots included.
std::vector<std::string> captions(std::initializer_list<const ResultTree*> trees)
{
    std::vector<std::string> all;
    for (const ResultTree* tree : trees) {
        all.push_back(tree->root);
        all.insert(all.end(), tree->children.begin(), tree->children.end());
    }
    return all;
}

std::vector<std::string> captions(const MainPageTrees& main)
{
    return captions({&main.common, &main.international, &main.premium});
}

std::vector<std::string> captions(const SearchReport& report)
{
    return captions(
        {&report.main.common, &report.main.international, &report.main.premium, &report.smart});
}

bool mentions(const std::vector<std::string>& texts, const std::string& word)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&word](const std::string& t) { return t.find(word) != std::string::npos; });
}

// Words of the network layer that a person should never be shown.
const char* const kJargon[] = {"QNetwork",     "Error transferring", "QSsl",  "QAbstractSocket",
                               "error code",   "server replied",     "\n",    "Unknown error",
                               "SslHandshake", "RemoteHostClosed",   "errno", "(null)"};

QString jargonIn(const std::string& message)
{
    for (const char* word : kJargon)
        if (message.find(word) != std::string::npos)
            return QString::fromUtf8(word);
    return {};
}

// A gzip body that unpacks to many times its size: spaces behind a small page head.
QByteArray gzipBomb(qsizetype unpackedBytes)
{
    QByteArray page = "<html><body><table>";
    page += QByteArray(unpackedBytes - page.size(), ' ');
    return gzipped(page);
}

// A small page that carries none of the markers the readers look for.
const QByteArray kMarkerlessPage = "<html><head><title>Down for maintenance</title></head>"
                                   "<body><p>We will be back shortly.</p></body></html>";

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(PageAfter)
Q_DECLARE_METATYPE(TlsFault)

class TestFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void storefrontAnswersBadly_data();
    void storefrontAnswersBadly();
    void connectionFails_data();
    void connectionFails();
    void tlsRefused_data();
    void tlsRefused();
    void proxyFails_data();
    void proxyFails();
    void proxySwitchedOffGoesDirectWhateverTheEnvironment();
    void interimAnswersNeverCross();
    void redirectToAnotherPortLeavesTheCookieBehind();
    void oldTlsIsRefusedInItsOwnWords();

private:
    // A client trusting the good storefront's authority, its fetch for the given host
    // with the shortened time-out, and the search sequence over it.
    void makeRig(const std::string& host);
    // The good search whose results must not come back as the fault's.
    void runEarlierSearch();
    // The search that meets the fault, ended by a watchdog if it would hang. An answer
    // that begins while shortFromBegin() holds has kTimeoutMs from its beginning.
    SearchReport runFaultySearch(const std::function<bool()>& shortFromBegin = {});
    // Called on any thread when a request arrives that will never be answered: from now
    // on the fetch has kTimeoutMs.
    void timeOutFromHere();
    // The checks every row shares. When the first query brought no answer at all, the
    // second is not sent and only the first says what failed.
    void checkAftermath(const SearchReport& report, int failingQueries, const QString& messagePart,
                        bool pageEmptied, bool firstUnanswered);

    QTemporaryDir m_dir;
    QString m_caFile;
    std::unique_ptr<LocalStorefront> m_store;
    std::unique_ptr<HttpsClient> m_client;
    std::unique_ptr<PageFetch> m_fetch;
    std::unique_ptr<testing::TestSearch> m_search;
};

void TestFaults::init()
{
    QVERIFY(m_dir.isValid());
    m_store = std::make_unique<LocalStorefront>();
    QVERIFY(m_store->start());
    m_caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store->writeAuthorityFile(m_caFile));
    makeRig(m_store->hostAndPort().toStdString());
}

void TestFaults::cleanup()
{
    m_search.reset();
    m_fetch.reset();
    m_client.reset();
    if (m_store && m_store->isRunning())
        QVERIFY(m_store->stop());
    m_store.reset();
}

void TestFaults::makeRig(const std::string& host)
{
    m_search.reset();
    m_fetch.reset();
    m_client = std::make_unique<HttpsClient>();
    QVERIFY(m_client->addCaFile(m_caFile));
    m_fetch = std::make_unique<PageFetch>(*m_client, StorefrontSettings{host, kProgramId});
    m_search = std::make_unique<testing::TestSearch>(*m_fetch);
}

void TestFaults::runEarlierSearch()
{
    const SearchReport report = m_search->run(kEarlierName);
    QVERIFY2(report.complete, report.messages.empty() ? "" : report.messages.front().c_str());
    QVERIFY(mentions(captions(report), kEarlierName));
    QVERIFY(m_fetch->pageText().find(kEarlierName) != std::string::npos);
}

SearchReport TestFaults::runFaultySearch(const std::function<bool()>& shortFromBegin)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [this] { m_search->cancel(); });
    watchdog.start(kWatchdogMs);
    QList<QMetaObject::Connection> clocks;
    if (shortFromBegin) {
        // The fetch restarts its time-out when the answer begins, and so does this: the
        // new interval takes effect at once. Each next query starts on the product's.
        clocks << connect(m_fetch.get(), &PageFetch::answerBegins, this, [this, shortFromBegin] {
            if (shortFromBegin())
                m_fetch->setTimeoutInterval(kTimeoutMs);
        });
    }
    // Whichever runs first, this or the job's start of the next query, that query runs
    // on the product's time-out: the interval applies at the next start, or restarts the
    // running one.
    clocks << connect(m_fetch.get(), &PageFetch::finished, this,
                      [this] { m_fetch->setTimeoutInterval(PageFetch::kTimeoutMs); });
    SearchReport report = m_search->run(kFreshName);
    for (const auto& clock : clocks)
        disconnect(clock);
    m_fetch->setTimeoutInterval(PageFetch::kTimeoutMs);
    return report;
}

void TestFaults::timeOutFromHere()
{
    QMetaObject::invokeMethod(
        m_fetch.get(), [fetch = m_fetch.get()] { fetch->setTimeoutInterval(kTimeoutMs); },
        Qt::QueuedConnection);
}

void TestFaults::checkAftermath(const SearchReport& report, int failingQueries,
                                const QString& messagePart, bool pageEmptied, bool firstUnanswered)
{
    QVERIFY2(!report.cancelled, "the search hung until the watchdog cancelled it");
    QVERIFY(!m_search->running()); // the window enables Search again on this

    const QString all = [&report] {
        QStringList list;
        for (const std::string& m : report.messages)
            list << QString::fromStdString(m);
        return list.join(QStringLiteral(" | "));
    }();
    QCOMPARE(report.complete, failingQueries == 0);
    const int messages = firstUnanswered ? 1 : failingQueries;
    QVERIFY2(report.messages.size() == std::size_t(messages), qPrintable(all));
    QCOMPARE(report.status(),
             failingQueries == 0 ? "complete"
             : report.mainStatus == QueryStatus::Failed || report.smartStatus == QueryStatus::Failed
                 ? "failed"
                 : "partial");
    for (const std::string& message : report.messages) {
        QVERIFY(!message.empty());
        QVERIFY2(jargonIn(message).isEmpty(),
                 qPrintable(QStringLiteral("\"%1\" in: %2").arg(jargonIn(message), all)));
        QVERIFY2(QString::fromStdString(message).contains(messagePart), qPrintable(all));
    }

    QVERIFY2(!mentions(captions(report), kEarlierName), "an earlier result came back");
    QVERIFY2(m_fetch->pageText().find(kEarlierName) == std::string::npos,
             "the page buffer still holds the earlier page");
    if (pageEmptied)
        QVERIFY(m_fetch->pageText().empty());

    // A failure never reads as "none available": a tree whose query brought no complete
    // answer shows a notice in place of the fallback.
    const auto checkTree = [](const ResultTree& tree, QueryStatus status) {
        if (status == QueryStatus::Complete)
            return;
        QVERIFY2(tree.children != std::vector<std::string>{std::string(kNoDomainsFound)},
                 tree.root.c_str());
        if (status == QueryStatus::Failed) {
            QVERIFY(tree.children.empty());
            QCOMPARE(tree.notice, std::string(kNoAnswerCaption));
        }
    };
    for (const ResultTree* tree :
         {&report.main.common, &report.main.international, &report.main.premium})
        checkTree(*tree, report.mainStatus);
    checkTree(report.smart, report.smartStatus);
    if (firstUnanswered) {
        QCOMPARE(report.mainStatus, QueryStatus::Failed);
        QCOMPARE(report.smartStatus, QueryStatus::Failed);
    }
}

// ----------------------------------------------------------- the storefront answers badly

void TestFaults::storefrontAnswersBadly_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("faultyQueries");
    QTest::addColumn<qsizetype>("pageCap"); // 0: the product's
    QTest::addColumn<int>("failingQueries");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<PageAfter>("pageAfter");

    QTest::newRow("accepted but never answered") << Fault([](const Request&, Reply) {
        Reply reply;
        reply.fault = Reply::Fault::Silent;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2 << "did not answer"
                                                 << PageAfter::Emptied;

    QTest::newRow("headers, then a stall") << Fault([](const Request&, Reply reply) {
        reply.fault = Reply::Fault::Stall;
        reply.faultAfter = 0;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2
                                           << "stopped answering" << PageAfter::Emptied;

    QTest::newRow("part of the body, then a stall") << Fault([](const Request&, Reply reply) {
        reply.fault = Reply::Fault::Stall;
        reply.faultAfter = reply.body.size() / 2;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2 << "stopped answering"
                                                    << PageAfter::WhatWasSent;

    // One byte every 40 ms never lets the transfer go idle; the page would take minutes.
    QTest::newRow("slow drip longer than the time-out") << Fault([](const Request&, Reply reply) {
        reply.pieceSize = 1;
        reply.pieceDelay = 40ms;
        reply.framing = Reply::Framing::Chunked;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2 << "stopped answering"
                                                        << PageAfter::PartOfTheAnswer;

    QTest::newRow("slow drip after slow headers") << Fault([](const Request&, Reply reply) {
        reply.headerDelay = std::chrono::milliseconds(kTimeoutMs / 2);
        reply.pieceSize = 7;
        reply.pieceDelay = 30ms;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2 << "stopped answering"
                                                  << PageAfter::PartOfTheAnswer;

    QTest::newRow("body cut short of its length") << Fault([](const Request&, Reply reply) {
        reply.fault = Reply::Fault::Cut;
        reply.faultAfter = reply.body.size() / 3;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2 << "broke off"
                                                  << PageAfter::WhatWasSent;

    QTest::newRow("chunked body cut short") << Fault([](const Request&, Reply reply) {
        reply.framing = Reply::Framing::Chunked;
        reply.pieceSize = 500;
        reply.fault = Reply::Fault::Cut;
        reply.faultAfter = reply.body.size() / 3;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2
                                            << "broke off" << PageAfter::PartOfTheAnswer;

    QTest::newRow("connection reset mid-body") << Fault([](const Request&, Reply reply) {
        reply.fault = Reply::Fault::Reset;
        reply.faultAfter = reply.body.size() / 2;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2 << "broke off"
                                               << PageAfter::PartOfTheAnswer;

    QTest::newRow("connection closed without an answer") << Fault([](const Request&, Reply reply) {
        reply.fault = Reply::Fault::HangUp;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2 << "" << PageAfter::Emptied;

    QTest::newRow("connection reset without an answer") << Fault([](const Request&, Reply reply) {
        reply.fault = Reply::Fault::HangUpReset;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2 << "" << PageAfter::Emptied;

    QTest::newRow("redirect loop")
        << Fault([](const Request& request, Reply) { return Reply::redirect(request.target); })
        << int(BothQueries) << qsizetype(0) << 2 << "redirect loop" << PageAfter::Emptied;

    QTest::newRow("redirect from https down to http") << Fault([](const Request& request, Reply) {
        return Reply::redirect("http://" + request.header("Host") + request.target);
    }) << int(BothQueries) << qsizetype(0) << 2 << "unencrypted"
                                                      << PageAfter::Emptied;

    QTest::newRow("redirect to an address that refuses the connection")
        << Fault([](const Request&, Reply) { return Reply::redirect("https://127.0.0.1:1/"); })
        << int(BothQueries) << qsizetype(0) << 2 << "The address 127.0.0.1:1" << PageAfter::Emptied;

    // A message whose framing contradicts itself is refused whole, not read by one of its
    // lengths (libcurl alone takes the last header, the first of a list, or the chunks).
    QTest::newRow("two Content-Length headers that differ")
        << Fault([](const Request&, Reply reply) {
               reply.framing = Reply::Framing::UntilClose;
               reply.headers.emplaceBack("Content-Length", QByteArray::number(reply.body.size()));
               reply.headers.emplaceBack("Content-Length", "100");
               return reply;
           })
        << int(BothQueries) << qsizetype(0) << 2 << "framing contradicts itself"
        << PageAfter::Emptied;
    QTest::newRow("Content-Length as a list of two values that differ")
        << Fault([](const Request&, Reply reply) {
               reply.framing = Reply::Framing::UntilClose;
               reply.headers.emplaceBack("Content-Length",
                                         QByteArray::number(reply.body.size()) + ", 100");
               return reply;
           })
        << int(BothQueries) << qsizetype(0) << 2 << "framing contradicts itself"
        << PageAfter::Emptied;
    QTest::newRow("Content-Length beside chunked framing")
        << Fault([](const Request&, Reply reply) {
               reply.framing = Reply::Framing::Chunked;
               reply.headers.emplaceBack("Content-Length", "100");
               return reply;
           })
        << int(BothQueries) << qsizetype(0) << 2 << "framing contradicts itself"
        << PageAfter::Emptied;
    QTest::newRow("the same Content-Length twice, and as a list")
        << Fault([](const Request&, Reply reply) {
               const QByteArray size = QByteArray::number(reply.body.size());
               reply.framing = Reply::Framing::UntilClose;
               reply.headers.emplaceBack("Content-Length", size);
               reply.headers.emplaceBack("Content-Length", size + ", " + size);
               return reply;
           })
        << int(BothQueries) << qsizetype(0) << 0 << "" << PageAfter::WhatWasSent;

    QTest::newRow("error status with an HTML body") << Fault([](const Request&, Reply) {
        return Reply::html("<html><body><h1>Service Unavailable</h1>"
                           "<p>The search is resting.</p></body></html>",
                           503);
    }) << int(BothQueries) << qsizetype(0) << 2 << "HTTP status 503"
                                                    << PageAfter::WhatWasSent;

    QTest::newRow("gzip bomb beyond the page cap")
        << Fault([bomb = gzipBomb(8 * 1024 * 1024)](const Request&, Reply) {
               Reply reply = Reply::html(bomb);
               reply.headers.emplaceBack("Content-Encoding", "gzip");
               return reply;
           })
        << int(BothQueries) << qsizetype(1024 * 1024) << 2 << "larger than"
        << PageAfter::PartOfTheAnswer;

    // Below the product's cap the network layer's own check of the unpacking ratio ends it.
    QTest::newRow("gzip bomb under the product's page cap")
        << Fault([bomb = gzipBomb(24 * 1024 * 1024)](const Request&, Reply) {
               Reply reply = Reply::html(bomb);
               reply.headers.emplaceBack("Content-Encoding", "gzip");
               return reply;
           })
        << int(BothQueries) << qsizetype(0) << 2 << "could not be read to its end"
        << PageAfter::PartOfTheAnswer;

    QTest::newRow("endless body") << Fault([](const Request&, Reply reply) {
        reply.framing = Reply::Framing::Chunked;
        reply.repeat = qsizetype(1) << 30; // far beyond any cap
        return reply;
    }) << int(BothQueries) << qsizetype(1024 * 1024)
                                  << 2 << "larger than" << PageAfter::FullToTheCap;

    QTest::newRow("endless body without a length") << Fault([](const Request&, Reply reply) {
        reply.framing = Reply::Framing::UntilClose;
        reply.repeat = qsizetype(1) << 30;
        return reply;
    }) << int(BothQueries) << qsizetype(1024 * 1024)
                                                   << 2 << "larger than" << PageAfter::FullToTheCap;

    QTest::newRow("first query answered, second never answered")
        << Fault([](const Request&, Reply) {
               Reply reply;
               reply.fault = Reply::Fault::Silent;
               return reply;
           })
        << int(Query2) << qsizetype(0) << 1 << "did not answer" << PageAfter::Emptied;

    QTest::newRow("first query answered, second reset mid-body")
        << Fault([](const Request&, Reply reply) {
               reply.fault = Reply::Fault::Reset;
               reply.faultAfter = reply.body.size() / 2;
               return reply;
           })
        << int(Query2) << qsizetype(0) << 1 << "broke off" << PageAfter::PartOfTheAnswer;

    QTest::newRow("first query answered, second with a server error")
        << Fault([](const Request&, Reply) {
               return Reply::html("<html><body>Internal error</body></html>", 500);
           })
        << int(Query2) << qsizetype(0) << 1 << "HTTP status 500" << PageAfter::PartOfTheAnswer;

    QTest::newRow("first query answered, second redirected to http")
        << Fault([](const Request& request, Reply) {
               return Reply::redirect("http://" + request.header("Host") + request.target);
           })
        << int(Query2) << qsizetype(0) << 1 << "unencrypted" << PageAfter::Emptied;

    QTest::newRow("first query failing, second answered")
        << Fault([](const Request&, Reply) { return Reply::html("", 502); }) << int(Query1)
        << qsizetype(0) << 1 << "HTTP status 502" << PageAfter::PartOfTheAnswer;

    QTest::newRow("pages without any of the markers")
        << Fault([](const Request&, Reply) { return Reply::html(kMarkerlessPage); })
        << int(BothQueries) << qsizetype(0) << 0 << "" << PageAfter::PartOfTheAnswer;

    // Hostile answers: each ends in a message, never as a silent, complete answer, and
    // an interim answer is never read as the final one.
    QTest::newRow("103 Early Hints before each answer") << Fault([](const Request&, Reply reply) {
        reply.interims = {Reply::earlyHints()};
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 0 << "" << PageAfter::PartOfTheAnswer;
    QTest::newRow("102 and 103 before each answer") << Fault([](const Request&, Reply reply) {
        reply.interims = {Reply::Interim{102, {}}, Reply::earlyHints()};
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 0 << ""
                                                    << PageAfter::PartOfTheAnswer;
    QTest::newRow("one endless header line") << Fault([](const Request&, Reply reply) {
        reply.fault = Reply::Fault::EndlessHeader;
        reply.faultAfter = 16 * 1024 * 1024;
        reply.pieceSize = 4096;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2
                                             << "headers larger than 64 KiB" << PageAfter::Emptied;
    QTest::newRow("a million short headers") << Fault([](const Request&, Reply reply) {
        reply.extraHeaders = 1000000;
        reply.pieceSize = 64 * 1024;
        return reply;
    }) << int(BothQueries) << qsizetype(0) << 2
                                             << "headers larger than 64 KiB" << PageAfter::Emptied;
    for (const char* size : {"zz", "-10", "100000000000000000"}) {
        QTest::addRow("chunk size %s", size)
            << Fault([size = QByteArray(size)](const Request&, Reply reply) {
                   reply.framing = Reply::Framing::Chunked;
                   reply.firstChunkSize = size;
                   return reply;
               })
            << int(BothQueries) << qsizetype(0) << 2 << "could not be read to its end"
            << PageAfter::PartOfTheAnswer;
    }
    QTest::newRow("gzip claimed over a body that is not gzip")
        << Fault([](const Request&, Reply reply) {
               return Reply::encodedHtml(reply.body, "gzip", reply.status);
           })
        << int(BothQueries) << qsizetype(0) << 2 << "could not be read to its end"
        << PageAfter::PartOfTheAnswer;
    QTest::newRow("gzip, gzip claimed over one layer") << Fault([](const Request&, Reply reply) {
        return Reply::encodedHtml(gzipped(reply.body), "gzip, gzip", reply.status);
    }) << int(BothQueries) << qsizetype(0) << 2 << "could not be read to its end"
                                                       << PageAfter::PartOfTheAnswer;
    QTest::newRow("407 from the storefront without a proxy")
        << Fault([](const Request&, Reply reply) {
               reply.status = 407;
               reply.headers.emplaceBack("Proxy-Authenticate", "Basic realm=\"shop\"");
               return reply;
           })
        << int(BothQueries) << qsizetype(0) << 2 << "The storefront" << PageAfter::PartOfTheAnswer;
    for (const char* target :
         {"file:///etc/passwd", "data:text/html,<p>hi</p>", "ftp://127.0.0.1/x"}) {
        QTest::addRow("redirect to %s", target)
            << Fault([target = QByteArray(target)](const Request&, Reply) {
                   return Reply::redirect(target);
               })
            << int(BothQueries) << qsizetype(0) << 2 << "not https" << PageAfter::Emptied;
    }
}

void TestFaults::storefrontAnswersBadly()
{
    QFETCH(Fault, fault);
    QFETCH(int, faultyQueries);
    QFETCH(qsizetype, pageCap);
    QFETCH(int, failingQueries);
    QFETCH(QString, messagePart);
    QFETCH(PageAfter, pageAfter);

    runEarlierSearch();
    if (QTest::currentTestFailed())
        return;

    const Handler standard = storefrontHandler();
    const Handler faulty = [=](const Request& request) {
        Reply reply = standard(request);
        return (queryOf(request) & faultyQueries) ? fault(request, std::move(reply)) : reply;
    };
    // Rows that end in the time-out run it from the event that starts its clock.
    const bool timeOutRow = messagePart == QLatin1String("did not answer") ||
                            messagePart == QLatin1String("stopped answering");
    m_store->setHandler([this, faulty, timeOutRow](const Request& request) {
        Reply reply = faulty(request);
        if (timeOutRow && reply.fault == Reply::Fault::Silent)
            timeOutFromHere();
        return reply;
    });
    if (pageCap > 0)
        m_fetch->setPageCap(std::size_t(pageCap));
    m_store->clearRequests();

    // Only the faulty query's answer runs on the short time-out: the storefront has
    // logged the request it is answering before the answer begins.
    const auto answeringTheFault = [this, faultyQueries] {
        const auto requests = m_store->requests();
        return !requests.empty() && (queryOf(requests.back()) & faultyQueries) != 0;
    };
    const SearchReport report =
        runFaultySearch(timeOutRow ? std::function<bool()>(answeringTheFault) : nullptr);
    // Headers and then nothing are an answer, if an empty one: only a first query that
    // got no answer at all keeps the second from being sent.
    const bool firstUnanswered =
        (faultyQueries & Query1) && report.mainStatus == QueryStatus::Failed;
    checkAftermath(report, failingQueries, messagePart, pageAfter == PageAfter::Emptied,
                   firstUnanswered);
    if (QTest::currentTestFailed())
        return;

    // What the buffer holds came from the last query's answer, not from the one before.
    const Reply last = faulty(m_store->requests().back());
    if (pageAfter == PageAfter::WhatWasSent) {
        const bool brokeOff = last.fault == Reply::Fault::Stall || last.fault == Reply::Fault::Cut;
        QCOMPARE(QByteArray::fromStdString(m_fetch->pageText()),
                 brokeOff ? last.body.left(last.faultAfter) : last.body);
    }
    if (pageAfter == PageAfter::FullToTheCap)
        QCOMPARE(m_fetch->pageText().size(), std::size_t(pageCap));
    if (!last.body.isEmpty() && !m_fetch->pageText().empty() &&
        last.headers.indexOf({"Content-Encoding", "gzip"}) < 0) {
        const std::string& page = m_fetch->pageText();
        const qsizetype size = last.body.size();
        bool fromLast = true;
        for (std::size_t i = 0; i < page.size() && fromLast; ++i)
            fromLast = page[i] == last.body[qsizetype(i % std::size_t(size))];
        QVERIFY2(fromLast, "the page buffer holds something the last query was not sent");
    }
    // The buffer never held more than the cap.
    QVERIFY(m_fetch->pageText().size() <=
            (pageCap > 0 ? std::size_t(pageCap) : PageFetch::kPageCap));
    // A query the fault spared is read in full: its trees show the fresh name.
    if (!(faultyQueries & Query1))
        QVERIFY(mentions(captions(report.main), kFreshName));
    if (!(faultyQueries & Query2))
        QVERIFY(mentions(report.smart.children, kFreshName));
    // Every request loop ends well short of endless, a redirect loop included.
    QVERIFY(m_store->requests().size() <= 256);
    // A refused redirect is not followed: one request for each query that was asked.
    if (messagePart == QLatin1String("unencrypted") || messagePart == QLatin1String("not https"))
        QCOMPARE(m_store->requests().size(), std::size_t(firstUnanswered ? 1 : 2));
    // A storefront that did not answer the first query is not asked the second.
    if (firstUnanswered)
        for (const Request& request : m_store->requests())
            QCOMPARE(queryOf(request), int(Query1));
}

// ------------------------------------------------------------ no connection to be had

void TestFaults::connectionFails_data()
{
    QTest::addColumn<bool>("unknownHost");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("connection refused") << false << "refused the connection";
    QTest::newRow("host unknown") << true << "could not be found";
}

void TestFaults::connectionFails()
{
    QFETCH(bool, unknownHost);
    QFETCH(QString, messagePart);

    if (unknownHost) {
        // The fetch is made for a name that cannot resolve; the earlier page reaches the
        // same page buffer through the good storefront's own query addresses.
        makeRig("storefront.test");
        const StorefrontSettings good{m_store->hostAndPort().toStdString(), kProgramId};
        QCOMPARE(
            testing::fetchPage(*m_fetch, query1Address(m_fetch->settings(), kEarlierName)).kind,
            FetchResult::Kind::Failed);
        QCOMPARE(testing::fetchPage(*m_fetch, query1Address(good, kEarlierName)).kind,
                 FetchResult::Kind::Complete);
        QVERIFY(m_fetch->pageText().find(kEarlierName) != std::string::npos);
    } else {
        runEarlierSearch();
        QVERIFY(m_store->stop());
    }

    const SearchReport report = runFaultySearch();
    checkAftermath(report, 2, messagePart, true, true);
}

// ----------------------------------------------------------------------- TLS refused

void TestFaults::tlsRefused_data()
{
    QTest::addColumn<TlsFault>("fault");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("certificate for another host") << TlsFault::AnotherHost << "certificate";
    QTest::newRow("self-signed certificate") << TlsFault::SelfSigned << "certificate";
    QTest::newRow("expired certificate") << TlsFault::Expired << "certificate";
    QTest::newRow("unknown authority") << TlsFault::UnknownAuthority << "certificate";
    QTest::newRow("plain HTTP on the TLS port") << TlsFault::PlainHttp << "";
    QTest::newRow("connection closed after the hello") << TlsFault::CloseAfterHello << "";
}

void TestFaults::tlsRefused()
{
    QFETCH(TlsFault, fault);
    QFETCH(QString, messagePart);

    runEarlierSearch();
    if (QTest::currentTestFailed())
        return;

    // The faulty storefront takes the good one's place, on the same port.
    LocalStorefront::Options options;
    options.port = m_store->port();
    options.tls = fault != TlsFault::PlainHttp;
    options.closeAfterHello = fault == TlsFault::CloseAfterHello;
    options.certificate.expired = fault == TlsFault::Expired;
    options.certificate.selfSigned = fault == TlsFault::SelfSigned;
    if (fault == TlsFault::AnotherHost) {
        options.certificate.dnsNames = {QStringLiteral("elsewhere.example")};
        options.certificate.addresses = {};
    }
    QVERIFY(m_store->stop());
    m_store = std::make_unique<LocalStorefront>(options);
    QVERIFY(m_store->start());
    // Only the unknown, self-signed and plain ones are untrusted: the others fail on
    // their own merits.
    if (fault == TlsFault::AnotherHost || fault == TlsFault::Expired) {
        const QString ca = m_dir.filePath(QStringLiteral("faulty-ca.pem"));
        QVERIFY(m_store->writeAuthorityFile(ca));
        QVERIFY(m_client->addCaFile(ca));
    }

    const SearchReport report = runFaultySearch();
    checkAftermath(report, 2, messagePart, true, true);
    QVERIFY(m_store->connectionsAccepted() > 0); // the fault was met, not skipped
    QVERIFY2(m_store->requests().empty(), "a request crossed a refused handshake");
}

// ---------------------------------------------------------------------------- proxies

namespace {

enum class ProxyFault {
    PortClosed,
    HostUnknown,
    ConnectForbidden,      // tinyproxy, CONNECT to a port it does not allow: 403
    ConnectNeedsLogin,     // tinyproxy with BasicAuth: 407
    StorefrontUnreachable, // tinyproxy cannot reach the storefront
    BadGateway,            // CONNECT answered 502
    ClosesOnConnect,
    StallsOnConnect,
};

} // namespace

Q_DECLARE_METATYPE(ProxyFault)

void TestFaults::proxyFails_data()
{
    QTest::addColumn<ProxyFault>("fault");

    QTest::newRow("proxy port closed") << ProxyFault::PortClosed;
    QTest::newRow("proxy host unknown") << ProxyFault::HostUnknown;
    QTest::newRow("CONNECT answered 403") << ProxyFault::ConnectForbidden;
    QTest::newRow("CONNECT answered 407") << ProxyFault::ConnectNeedsLogin;
    QTest::newRow("proxy cannot reach the storefront") << ProxyFault::StorefrontUnreachable;
    QTest::newRow("CONNECT answered 502") << ProxyFault::BadGateway;
    QTest::newRow("proxy closes on CONNECT") << ProxyFault::ClosesOnConnect;
    QTest::newRow("proxy stalls on CONNECT") << ProxyFault::StallsOnConnect;
}

void TestFaults::proxyFails()
{
    QFETCH(ProxyFault, fault);

    runEarlierSearch();
    if (QTest::currentTestFailed())
        return;

    testing::TinyproxyProcess tinyproxy;
    std::unique_ptr<testing::MisbehavingProxy> misbehaving;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    switch (fault) {
    case ProxyFault::PortClosed:
        port = testing::closedLoopbackPort();
        break;
    case ProxyFault::HostUnknown:
        host = QStringLiteral("proxy.invalid");
        port = 3128;
        break;
    case ProxyFault::ConnectForbidden:
    case ProxyFault::ConnectNeedsLogin:
    case ProxyFault::StorefrontUnreachable:
        if (!testing::TinyproxyProcess::available())
            QSKIP("tinyproxy is not installed");
        if (fault == ProxyFault::ConnectForbidden)
            tinyproxy.setExtraConfiguration(QStringLiteral("ConnectPort 443"));
        if (fault == ProxyFault::ConnectNeedsLogin)
            tinyproxy.setExtraConfiguration(QStringLiteral("BasicAuth vellinor s3cret"));
        QVERIFY(tinyproxy.start());
        port = tinyproxy.port();
        if (fault == ProxyFault::StorefrontUnreachable)
            QVERIFY(m_store->stop());
        break;
    case ProxyFault::BadGateway:
        misbehaving = std::make_unique<testing::MisbehavingProxy>(
            testing::MisbehavingProxy::Conduct::Answer,
            "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: 44\r\n\r\n"
            "<html><body>upstream is gone</body></html>\r\n");
        break;
    case ProxyFault::ClosesOnConnect:
        misbehaving = std::make_unique<testing::MisbehavingProxy>(
            testing::MisbehavingProxy::Conduct::CloseAfterRequest);
        break;
    case ProxyFault::StallsOnConnect:
        misbehaving = std::make_unique<testing::MisbehavingProxy>(
            testing::MisbehavingProxy::Conduct::StallAfterRequest);
        break;
    }
    if (misbehaving) {
        // A proxy that holds the CONNECT unanswered starts the time-out's clock.
        if (fault == ProxyFault::StallsOnConnect)
            misbehaving->setOnRequest([this] { timeOutFromHere(); });
        QVERIFY(misbehaving->start());
        port = misbehaving->port();
    }

    m_client->setUseHttpProxy(true);
    m_client->setProxyHost(host);
    m_client->setProxyPort(port);
    if (m_store->isRunning())
        m_store->clearRequests();

    const SearchReport report = runFaultySearch();
    // Every message names the proxy (below); the words around it depend on the fault.
    checkAftermath(report, 2, QString(), true, true);
    const QString proxyName = QStringLiteral("proxy server %1:%2").arg(host).arg(port);
    for (const std::string& message : report.messages)
        QVERIFY2(QString::fromStdString(message).contains(proxyName), message.c_str());
    if (m_store->isRunning())
        QVERIFY2(m_store->requests().empty(), "a request went round the proxy");
    if (misbehaving) {
        QVERIFY(!misbehaving->requestHeads().isEmpty());
        QVERIFY(misbehaving->requestHeads().front().startsWith("CONNECT 127.0.0.1:"));
    }
}

// With the proxy off, the queries go direct even when the environment names a proxy
// that is not there.
void TestFaults::proxySwitchedOffGoesDirectWhateverTheEnvironment()
{
    const QByteArray closed =
        "http://127.0.0.1:" + QByteArray::number(testing::closedLoopbackPort());
    const char* const names[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "all_proxy"};
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved;
    for (const char* name : names) {
        saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        qputenv(name, closed);
    }
    const auto restore = qScopeGuard([&saved] {
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    });

    makeRig(m_store->hostAndPort().toStdString());
    m_client->setProxyHost(QStringLiteral("127.0.0.1"));
    m_client->setProxyPort(testing::closedLoopbackPort());
    m_client->setUseHttpProxy(false);
    const SearchReport report = m_search->run(kFreshName);
    QVERIFY2(report.complete, report.messages.empty() ? "" : report.messages.front().c_str());
    QCOMPARE(m_store->requests().size(), std::size_t(2));
    QVERIFY(mentions(captions(report), kFreshName));
}

// 1xx answers on a kept-alive connection: every query, and every next name, reads the
// answer meant for it.
void TestFaults::interimAnswersNeverCross()
{
    const Handler standard = storefrontHandler();
    m_store->setHandler([standard](const Request& request) {
        Reply reply = standard(request);
        reply.interims = {Reply::Interim{102, {}}, Reply::earlyHints()};
        return reply;
    });
    const std::string names[] = {"alphapick", "betapick", "gammapick"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const SearchReport report = m_search->run(names[i]);
        QVERIFY2(report.complete, report.messages.empty() ? "" : report.messages.front().c_str());
        QVERIFY(mentions(captions(report.main), names[i]));
        QVERIFY(mentions(report.smart.children, names[i]));
        if (i > 0) {
            QVERIFY(!mentions(captions(report.main), names[i - 1]));
            QVERIFY(!mentions(report.smart.children, names[i - 1]));
        }
    }
    const auto requests = m_store->requests();
    QCOMPARE(requests.size(), std::size_t(6));
    for (const auto& request : requests)
        QCOMPARE(request.connection, 1); // all on one kept-alive connection
}

// A redirect to another port is followed, and the other server never sees the cookie.
void TestFaults::redirectToAnotherPortLeavesTheCookieBehind()
{
    LocalStorefront other;
    QVERIFY(other.start());
    const QString otherCa = m_dir.filePath(QStringLiteral("other-ca.pem"));
    QVERIFY(other.writeAuthorityFile(otherCa));
    QVERIFY(m_client->addCaFile(otherCa));
    const QByteArray elsewhere = other.url().toEncoded();
    const Handler standard = storefrontHandler();
    m_store->setHandler([elsewhere](const Request& request) {
        return Reply::redirect(elsewhere.chopped(1) + request.target);
    });
    other.setHandler(standard);
    const SearchReport report = m_search->run(kFreshName);
    QVERIFY2(report.complete, report.messages.empty() ? "" : report.messages.front().c_str());
    QVERIFY(mentions(captions(report), kFreshName));
    QCOMPARE(other.requests().size(), std::size_t(2));
    for (const auto& request : other.requests())
        QVERIFY2(!request.hasHeader("Cookie"), request.header("Cookie").constData());
    for (const auto& request : m_store->requests())
        QVERIFY(request.hasHeader("Cookie"));
    QVERIFY(other.stop());
}

void TestFaults::oldTlsIsRefusedInItsOwnWords()
{
    LocalStorefront::Options options;
    options.port = m_store->port();
    options.tlsVersions = LocalStorefront::TlsVersions::V1_0Only;
    QVERIFY(m_store->stop());
    m_store = std::make_unique<LocalStorefront>(options);
    QVERIFY(m_store->start());
    const QString ca = m_dir.filePath(QStringLiteral("old-tls-ca.pem"));
    QVERIFY(m_store->writeAuthorityFile(ca));
    QVERIFY(m_client->addCaFile(ca));

    const SearchReport report = runFaultySearch();
    checkAftermath(report, 2, QStringLiteral("older than 1.2"), true, true);
    for (const std::string& message : report.messages) {
        QVERIFY2(message.find("certificate") == std::string::npos, message.c_str());
        QVERIFY2(message.find("could not be read to its end") == std::string::npos,
                 message.c_str());
    }
    QVERIFY(m_store->requests().empty());
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
