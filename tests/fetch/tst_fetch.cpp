// The fetch and search sequences against the local storefront over real loopback TLS,
// and through Debian's tinyproxy: the answers that go well. What a failure leaves
// behind is the fault catalogue's (tests/faults).
#include "fetch/page_fetch.h"
#include "fetch/search_job.h"
#include "net/https_client.h"
#include "scrape/readers.h"
#include "storefront/latch.h"
#include "storefront/local_storefront.h"
#include "support/test_search.h"
#include "support/tinyproxy_process.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vellinor;
using namespace vellinor::storefront;
using namespace std::chrono_literals;

namespace {

const StorefrontSettings kProgram{"", "483021"};

QByteArray bytes(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

// A page that the main reader turns into two Common rows.
QByteArray commonPage()
{
    return "<html><body><table><a href=\"javascript: checkHortDomains()\">"
           "<tr><input type=\"checkbox\" value=\"fastcars.com\"><label>fastcars.com "
           "$11.99</label></tr>"
           "<tr><input type=\"checkbox\" value=\"fastcars.net\"><label>fastcars.net "
           "$12.99</label></tr>"
           "</table></body></html>";
}

} // namespace

class TestFetch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void queriesReachTheStorefrontAsWritten();
    void pageInPiecesReadsLikeOnePiece();
    void timeOutAfterTheWholePageChangesNothing();
    void redirectIsFollowed();
    void proxyCarriesTheQueriesAndCanBeSwitchedOff();
    void cancelEndsTheSearchWithoutTheSecondQuery();
    void jobsAtOnceReadTheirOwnAnswers();
    void jobCancelledAtAnyPoint_data();
    void jobCancelledAtAnyPoint();

private:
    void makeFetch(const QString& host);

    std::unique_ptr<LocalStorefront> m_store;
    std::unique_ptr<HttpsClient> m_client;
    std::unique_ptr<PageFetch> m_fetch;
    QTemporaryDir m_dir;
    QString m_caFile;
};

void TestFetch::init()
{
    m_store = std::make_unique<LocalStorefront>();
    QVERIFY(m_store->start());
    m_caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store->writeAuthorityFile(m_caFile));
    makeFetch(m_store->hostAndPort());
}

void TestFetch::cleanup()
{
    m_fetch.reset();
    m_client.reset();
    if (m_store && m_store->isRunning())
        QVERIFY(m_store->stop());
    m_store.reset();
}

void TestFetch::makeFetch(const QString& host)
{
    m_fetch.reset();
    m_client = std::make_unique<HttpsClient>();
    QVERIFY(m_client->addCaFile(m_caFile));
    m_fetch = std::make_unique<PageFetch>(
        *m_client, StorefrontSettings{host.toStdString(), kProgram.programId});
    // The product's time-out: no answer here is meant to be late.
}

void TestFetch::queriesReachTheStorefrontAsWritten()
{
    testing::TestSearch search(*m_fetch);
    m_fetch->setCurrencyCode("CAD");
    const SearchReport report = search.run("fastcars2009");
    QVERIFY2(report.complete, report.messages.empty() ? "" : report.messages.front().c_str());
    QVERIFY(report.messages.empty());

    const auto requests = m_store->requests();
    QCOMPARE(requests.size(), std::size_t(2));
    // The addresses go out byte for byte as written.
    const QByteArray page = "/gdshop/registrar/search.asp?";
    QCOMPARE(requests[0].target,
             page + "se=%2B&prog%5Fid=483021&app%5Fhdr=&ci=570&postBack=true&checkAvail=1"
                    "&Validate=0&currStep=1&searchSB=0&searchSBname=&tldReg=&searchSBselected="
                    "&queryOingo=0&showAltTLDs=1&fblur=0&striptest=0&stripstartIdx=0"
                    "&stripendIdx=5&domainToCheck=fastcars2009.COM&tld=.com&checkHortStatus=0"
                    "&oOpt=0");
    QCOMPARE(requests[1].target,
             page + "se=%2B&prog%5Fid=483021&app%5Fhdr=&addRelated=1&addPref=1&addSuff=1&ci=4538"
                    "&postBack=true&Validate=0&currStep=-3&searchSB=0&searchSBname=&tldReg="
                    "&searchSBselected=&queryOingo=1&showAltTLDs=&fblur=0&checkAvail=1"
                    "&domainToCheck=fastcars2009&tld=.com&oTab=0");
    for (const auto& request : requests) {
        QCOMPARE(request.header("Cookie"), QByteArray("currency483021=potableSourceStr=CAD"));
        QVERIFY(request.header("User-Agent").startsWith("Vellinor/"));
    }
    // Both queries share one kept-alive connection.
    QCOMPARE(requests[1].connection, requests[0].connection);

    // The storefront's pages fill every tree, with its Canadian prices.
    QVERIFY(report.main.common.children.size() > 1);
    QVERIFY(bytes(report.main.common.children.front()).startsWith("fastcars2009.com - "));
    QVERIFY(bytes(report.main.international.children.front()).contains(" - $")); // C$ shown as $
    QVERIFY(report.main.premium.children.front() != kNoDomainsFound);
    QVERIFY(report.smart.children.front() != kNoDomainsFound);
}

void TestFetch::pageInPiecesReadsLikeOnePiece()
{
    const std::string url =
        m_store
            ->url(QStringLiteral("/gdshop/registrar/search.asp?ci=570&domainToCheck=fastcars.COM"))
            .toString()
            .toStdString();
    QCOMPARE(testing::fetchPage(*m_fetch, url).kind, FetchResult::Kind::Complete);
    const std::string whole = m_fetch->pageText();
    QVERIFY(whole.size() > 1000);

    const Handler standard = storefrontHandler();
    m_store->setHandler([standard](const Request& request) {
        Reply reply = standard(request);
        reply.pieceSize = 97;
        reply.pieceDelay = 1ms;
        reply.framing = Reply::Framing::Chunked;
        return reply;
    });
    QCOMPARE(testing::fetchPage(*m_fetch, url).kind, FetchResult::Kind::Complete);
    QCOMPARE(bytes(m_fetch->pageText()), bytes(whole));
    QCOMPARE(readMainPage(m_fetch->pageText()), readMainPage(whole));
}

void TestFetch::timeOutAfterTheWholePageChangesNothing()
{
    // A dialog opened inside the wait holds the fetch in its own loop after the answer has
    // ended; the time-out that runs out meanwhile must not undo the complete page. The
    // time-out is cut short only once the answer has ended, and the dialog stays open
    // until a timer due after it: timers fire in the order they are due, so the time-out
    // has had its turn when the dialog closes, however slow the machine.
    const QByteArray page = commonPage();
    m_store->setHandler([page](const Request&) { return Reply::html(page); });
    bool dialogOpened = false;
    connect(m_fetch.get(), &PageFetch::finished, m_fetch.get(), [this, &dialogOpened] {
        dialogOpened = true;
        m_fetch->setTimeoutInterval(1);
        QEventLoop dialog;
        QTimer::singleShot(50, &dialog, &QEventLoop::quit);
        dialog.exec();
    });
    const FetchResult result =
        testing::fetchPage(*m_fetch, m_store->url(QStringLiteral("/x")).toString().toStdString());
    QVERIFY(QTest::qWaitFor([&dialogOpened] { return dialogOpened; }, 300000));
    QVERIFY2(result.kind == FetchResult::Kind::Complete, result.message.c_str());
    QVERIFY(result.message.empty());
    QCOMPARE(bytes(m_fetch->pageText()), page);
    QVERIFY(!m_fetch->bCapturing());
}

void TestFetch::redirectIsFollowed()
{
    const QByteArray page = commonPage();
    m_store->setHandler([page](const Request& request) {
        if (request.path() == "/old")
            return Reply::redirect("/new");
        return Reply::html(page);
    });
    const FetchResult result =
        testing::fetchPage(*m_fetch, m_store->url(QStringLiteral("/old")).toString().toStdString());
    QCOMPARE(result.kind, FetchResult::Kind::Complete);
    QCOMPARE(bytes(m_fetch->pageText()), page);
    QCOMPARE(m_store->requests().back().path(), QByteArray("/new"));
}

void TestFetch::proxyCarriesTheQueriesAndCanBeSwitchedOff()
{
    if (!testing::TinyproxyProcess::available())
        QSKIP("tinyproxy is not installed");
    testing::TinyproxyProcess proxy;
    QVERIFY(proxy.start());

    m_client->setUseHttpProxy(true);
    m_client->setProxyHost(QStringLiteral("127.0.0.1"));
    m_client->setProxyPort(proxy.port());
    testing::TestSearch search(*m_fetch);
    const SearchReport report = search.run("fastcars2009");
    QVERIFY2(report.complete, report.messages.empty() ? "" : report.messages.front().c_str());
    QVERIFY(proxy.log().contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(m_store->port())));
    QCOMPARE(m_store->requests().size(), std::size_t(2));

    // Switched off, the queries go direct even with the proxy gone.
    proxy.stop();
    m_client->setUseHttpProxy(false);
    const SearchReport direct = search.run("fastcars2009");
    QVERIFY2(direct.complete, direct.messages.empty() ? "" : direct.messages.front().c_str());
    QCOMPARE(m_store->requests().size(), std::size_t(4));
}

void TestFetch::cancelEndsTheSearchWithoutTheSecondQuery()
{
    m_store->setHandler([](const Request&) {
        Reply reply = Reply::html(commonPage());
        reply.fault = Reply::Fault::Stall;
        reply.faultAfter = 10;
        return reply;
    });
    testing::TestSearch search(*m_fetch);
    // Cancelled once the answer has begun and stalls.
    connect(
        m_fetch.get(), &PageFetch::answerBegins, m_fetch.get(), [&search] { search.cancel(); },
        Qt::QueuedConnection);
    const SearchReport report = search.run("fastcars2009");
    QVERIFY(report.cancelled);
    QVERIFY(!search.running());
    QCOMPARE(m_store->requests().size(), std::size_t(1));
}

// Searches at once, each on its own fetch, the first asked answered only once the others
// have ended: each job's trees hold its own name.
void TestFetch::jobsAtOnceReadTheirOwnAnswers()
{
    const Handler standard = storefrontHandler();
    const auto firstHeld = std::make_shared<Latch>();
    m_store->setHandler([standard, firstHeld](const Request& request) {
        Reply reply = standard(request);
        const QByteArray name = request.queryItem("domainToCheck").value_or("");
        if (name.startsWith("first"))
            reply.heldUntil = firstHeld;
        return reply;
    });
    const StorefrontSettings settings{m_store->hostAndPort().toStdString(), kProgram.programId};
    const std::vector<std::string> names = {"firstname", "secondname", "thirdname"};
    std::vector<std::unique_ptr<PageFetch>> fetches;
    std::vector<std::unique_ptr<SearchJob>> jobs;
    std::vector<std::string> finishedOrder;
    for (const std::string& name : names) {
        fetches.push_back(std::make_unique<PageFetch>(*m_client, settings));
        jobs.push_back(std::make_unique<SearchJob>(*fetches.back(), name));
        connect(jobs.back().get(), &SearchJob::finished, this, [&finishedOrder, name, firstHeld] {
            finishedOrder.push_back(name);
            if (finishedOrder.size() == 2)
                firstHeld->release();
        });
    }
    for (const auto& job : jobs)
        job->start();
    QVERIFY(QTest::qWaitFor([&] { return finishedOrder.size() == names.size(); }, 300000));
    QCOMPARE(finishedOrder.back(), names.front());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const SearchReport& report = jobs[i]->report();
        QVERIFY2(report.complete, report.messages.empty() ? "" : report.messages.front().c_str());
        QVERIFY(bytes(report.main.common.children.front()).startsWith(bytes(names[i] + ".com")));
        for (const std::string& child : report.smart.children)
            QVERIFY2(child.find(names[i]) != std::string::npos, child.c_str());
    }
    QCOMPARE(m_store->requests().size(), 2 * names.size());
}

void TestFetch::jobCancelledAtAnyPoint_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("requestsSent");

    QTest::newRow("right after the start") << 0 << 0;
    QTest::newRow("when the main page has been read") << 1 << 1;
    QTest::newRow("while the second query waits") << 2 << 2;
}

void TestFetch::jobCancelledAtAnyPoint()
{
    QFETCH(int, point);
    QFETCH(int, requestsSent);
    const Handler standard = storefrontHandler();
    m_store->setHandler([standard](const Request& request) {
        Reply reply = standard(request);
        if (request.queryItem("ci") == "4538")
            reply.fault = Reply::Fault::Silent;
        return reply;
    });
    SearchJob job(*m_fetch, "fastcars");
    int finishedCount = 0;
    connect(&job, &SearchJob::finished, this, [&finishedCount] { ++finishedCount; });
    if (point == 1)
        connect(&job, &SearchJob::mainPageRead, this, [&job] { job.cancel(); });
    job.start();
    if (point == 0)
        job.cancel();
    if (point == 2) {
        QVERIFY(m_store->waitForRequests(2, 300s));
        QVERIFY(job.running());
        job.cancel();
    }
    QVERIFY(QTest::qWaitFor([&] { return finishedCount > 0; }, 300000));
    QVERIFY(job.report().cancelled);
    QVERIFY(!job.running());
    QVERIFY(!m_fetch->bCapturing());
    QCOMPARE(m_store->requests().size(), std::size_t(requestsSent));
    // A fetch of its own through the same fetch object, run to its end: a job still
    // listening would have reacted to it (told again, or sent a query of its own).
    testing::fetchPage(*m_fetch, m_store->url(QStringLiteral("/probe")).toString().toStdString());
    QCOMPARE(finishedCount, 1);
    QCOMPARE(m_store->requests().size(), std::size_t(requestsSent + 1));
    QCOMPARE(m_store->requests().back().path(), QByteArray("/probe"));
}

QTEST_GUILESS_MAIN(TestFetch)
#include "tst_fetch.moc"
