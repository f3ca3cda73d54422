// The fetch and search sequences against the local storefront over real loopback TLS,
// and through Debian's tinyproxy.
#include "local_storefront.h"
#include "page_fetch.h"
#include "https_client.h"
#include "readers.h"
#include "search_job.h"
#include "search_sequence.h"
#include "tinyproxy_process.h"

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
           "<tr><input type=\"checkbox\" value=\"fastcars.com\"><label>fastcars.com $11.99</label></tr>"
           "<tr><input type=\"checkbox\" value=\"fastcars.net\"><label>fastcars.net $12.99</label></tr>"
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
    void stallEndsAtTheTimeOutWithWhatArrived();
    void silentStorefrontFailsAtTheTimeOut();
    void timeOutAfterTheWholePageChangesNothing();
    void partialAnswers_data();
    void partialAnswers();
    void redirectIsFollowed();
    void redirectDownToHttpIsRefused();
    void certificateFaults_data();
    void certificateFaults();
    void refusedConnectionLeavesNoEarlierPage();
    void pageLargerThanTheCapIsCut();
    void proxyCarriesTheQueriesAndCanBeSwitchedOff();
    void unreachableProxyIsNamed();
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
    m_fetch = std::make_unique<PageFetch>(*m_client,
                                          StorefrontSettings{host.toStdString(), kProgram.programId});
    m_fetch->setTimeoutInterval(1500);
}

void TestFetch::queriesReachTheStorefrontAsWritten()
{
    SearchSequence search(*m_fetch);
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
    const std::string url = m_store->url(QStringLiteral("/gdshop/registrar/search.asp?ci=570&domainToCheck=fastcars.COM"))
                                .toString()
                                .toStdString();
    QCOMPARE(m_fetch->fetch(url).kind, FetchResult::Kind::Complete);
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
    QCOMPARE(m_fetch->fetch(url).kind, FetchResult::Kind::Complete);
    QCOMPARE(bytes(m_fetch->pageText()), bytes(whole));
    QCOMPARE(readMainPage(m_fetch->pageText()), readMainPage(whole));
}

void TestFetch::stallEndsAtTheTimeOutWithWhatArrived()
{
    const QByteArray page = commonPage();
    m_store->setHandler([page](const Request&) {
        Reply reply = Reply::html(page);
        reply.stallAfter = page.indexOf("fastcars.net");
        return reply;
    });
    m_fetch->setTimeoutInterval(600);
    const FetchResult result = m_fetch->fetch(m_store->url(QStringLiteral("/x")).toString().toStdString());
    QCOMPARE(result.kind, FetchResult::Kind::Partial);
    QVERIFY(!result.message.empty());
    QCOMPARE(bytes(m_fetch->pageText()), page.left(page.indexOf("fastcars.net")));
}

void TestFetch::silentStorefrontFailsAtTheTimeOut()
{
    // An earlier page must not survive a query that got no answer.
    m_store->setHandler([](const Request&) { return Reply::html(commonPage()); });
    QCOMPARE(m_fetch->fetch(m_store->url(QStringLiteral("/x")).toString().toStdString()).kind,
             FetchResult::Kind::Complete);
    m_store->setHandler([](const Request&) {
        Reply reply;
        reply.silent = true;
        return reply;
    });
    m_fetch->setTimeoutInterval(500);
    const FetchResult result = m_fetch->fetch(m_store->url(QStringLiteral("/x")).toString().toStdString());
    QCOMPARE(result.kind, FetchResult::Kind::Failed);
    QVERIFY(QString::fromStdString(result.message).contains(QStringLiteral("did not answer")));
    QVERIFY(m_fetch->pageText().empty());
}

void TestFetch::timeOutAfterTheWholePageChangesNothing()
{
    // A dialog opened inside the wait holds the fetch in its own loop after the answer has
    // ended; the time-out that runs out meanwhile must not undo the complete page.
    const QByteArray page = commonPage();
    m_store->setHandler([page](const Request&) { return Reply::html(page); });
    m_fetch->setTimeoutInterval(200);
    connect(m_client.get(), &HttpsClient::responseEnds, m_fetch.get(), [] {
        QEventLoop dialog;
        QTimer::singleShot(600, &dialog, &QEventLoop::quit);
        dialog.exec();
    });
    const FetchResult result = m_fetch->fetch(m_store->url(QStringLiteral("/x")).toString().toStdString());
    QVERIFY2(result.kind == FetchResult::Kind::Complete, result.message.c_str());
    QVERIFY(result.message.empty());
    QCOMPARE(bytes(m_fetch->pageText()), page);
}

void TestFetch::partialAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("cutAfter");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("error status with a page") << 503 << -1 << "HTTP status 503";
    QTest::newRow("connection closed before the announced length") << 200 << 60 << "broke off";
}

void TestFetch::partialAnswers()
{
    QFETCH(int, status);
    QFETCH(int, cutAfter);
    QFETCH(QString, messagePart);
    const QByteArray page = commonPage();
    m_store->setHandler([=](const Request&) {
        Reply reply = Reply::html(page, status);
        reply.cutAfter = cutAfter;
        return reply;
    });
    const FetchResult result = m_fetch->fetch(m_store->url(QStringLiteral("/x")).toString().toStdString());
    QCOMPARE(result.kind, FetchResult::Kind::Partial);
    QVERIFY2(QString::fromStdString(result.message).contains(messagePart), result.message.c_str());
    QCOMPARE(bytes(m_fetch->pageText()), cutAfter < 0 ? page : page.left(cutAfter));
}

void TestFetch::redirectIsFollowed()
{
    const QByteArray page = commonPage();
    m_store->setHandler([page](const Request& request) {
        if (request.path() == "/old")
            return Reply::redirect("/new");
        return Reply::html(page);
    });
    const FetchResult result = m_fetch->fetch(m_store->url(QStringLiteral("/old")).toString().toStdString());
    QCOMPARE(result.kind, FetchResult::Kind::Complete);
    QCOMPARE(bytes(m_fetch->pageText()), page);
    QCOMPARE(m_store->requests().back().path(), QByteArray("/new"));
}

void TestFetch::redirectDownToHttpIsRefused()
{
    const QByteArray target = "http://" + m_store->hostAndPort().toUtf8() + "/plain";
    m_store->setHandler([target](const Request& request) {
        if (request.path() == "/old")
            return Reply::redirect(target);
        return Reply::html(commonPage());
    });
    const FetchResult result = m_fetch->fetch(m_store->url(QStringLiteral("/old")).toString().toStdString());
    QCOMPARE(result.kind, FetchResult::Kind::Failed);
    QVERIFY2(QString::fromStdString(result.message).contains(QStringLiteral("unencrypted")), result.message.c_str());
    QVERIFY(m_fetch->pageText().empty());
    QCOMPARE(m_store->requests().size(), std::size_t(1));
}

void TestFetch::certificateFaults_data()
{
    QTest::addColumn<bool>("trustAuthority");
    QTest::addColumn<bool>("wrongHost");
    QTest::addColumn<bool>("expired");

    QTest::newRow("authority not trusted") << false << false << false;
    QTest::newRow("certificate for another host") << true << true << false;
    QTest::newRow("certificate expired") << true << false << true;
}

void TestFetch::certificateFaults()
{
    QFETCH(bool, trustAuthority);
    QFETCH(bool, wrongHost);
    QFETCH(bool, expired);

    LocalStorefront::Options options;
    if (wrongHost) {
        options.certificate.dnsNames = {QStringLiteral("elsewhere.example")};
        options.certificate.addresses = {};
    }
    options.certificate.expired = expired;
    LocalStorefront store(options);
    QVERIFY(store.start());

    HttpsClient client;
    if (trustAuthority) {
        const QString ca = m_dir.filePath(QStringLiteral("fault-ca.pem"));
        QVERIFY(store.writeAuthorityFile(ca));
        QVERIFY(client.addCaFile(ca));
    }
    PageFetch fetch(client, {store.hostAndPort().toStdString(), "483021"});
    fetch.setTimeoutInterval(3000);
    SearchSequence search(fetch);
    const SearchReport report = search.run("fastcars2009");

    QVERIFY(!report.complete);
    QCOMPARE(report.messages.size(), std::size_t(1)); // the second query is not sent
    QVERIFY(QString::fromStdString(report.messages[0]).contains(QStringLiteral("certificate")));
    QVERIFY(store.requests().empty()); // no request crossed the refused handshake
    QVERIFY(report.main.common.children.empty());
    QCOMPARE(report.smart.notice, std::string(kNoAnswerCaption));
    QVERIFY(store.stop());
}

void TestFetch::refusedConnectionLeavesNoEarlierPage()
{
    SearchSequence search(*m_fetch);
    QVERIFY(search.run("fastcars2009").complete);
    QVERIFY(!m_fetch->pageText().empty());

    QVERIFY(m_store->stop());
    const SearchReport report = search.run("fastcars2009");
    QVERIFY(!report.complete);
    QCOMPARE(report.messages.size(), std::size_t(1)); // the second query is not sent
    QVERIFY(QString::fromStdString(report.messages[0]).contains(QStringLiteral("refused")));
    QVERIFY(m_fetch->pageText().empty());
    QVERIFY(report.main.common.children.empty());
    QCOMPARE(report.main.international.notice, std::string(kNoAnswerCaption));
}

void TestFetch::pageLargerThanTheCapIsCut()
{
    QByteArray page(3 * 1024 * 1024, 'x');
    m_store->setHandler([page](const Request&) {
        Reply reply = Reply::html(page);
        reply.pieceSize = 64 * 1024;
        return reply;
    });
    m_fetch->setPageCap(1024 * 1024);
    const FetchResult result = m_fetch->fetch(m_store->url(QStringLiteral("/big")).toString().toStdString());
    QCOMPARE(result.kind, FetchResult::Kind::Partial);
    QVERIFY(QString::fromStdString(result.message).contains(QStringLiteral("larger than")));
    QCOMPARE(m_fetch->pageText().size(), std::size_t(1024 * 1024));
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
    SearchSequence search(*m_fetch);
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

void TestFetch::unreachableProxyIsNamed()
{
    SearchSequence search(*m_fetch);
    QVERIFY(search.run("fastcars2009").complete);

    const quint16 port = testing::closedLoopbackPort();
    m_client->setUseHttpProxy(true);
    m_client->setProxyHost(QStringLiteral("127.0.0.1"));
    m_client->setProxyPort(port);
    const SearchReport report = search.run("fastcars2009");
    QVERIFY(!report.complete);
    QCOMPARE(report.messages.size(), std::size_t(1)); // the second query is not sent
    QVERIFY2(QString::fromStdString(report.messages[0]).contains(QStringLiteral("proxy server 127.0.0.1:%1").arg(port)),
             report.messages[0].c_str());
    QVERIFY(report.main.common.children.empty());
    QCOMPARE(report.smart.notice, std::string(kNoAnswerCaption));
}

void TestFetch::cancelEndsTheSearchWithoutTheSecondQuery()
{
    m_store->setHandler([](const Request&) {
        Reply reply = Reply::html(commonPage());
        reply.stallAfter = 10;
        return reply;
    });
    SearchSequence search(*m_fetch);
    QTimer::singleShot(200, &search, [&search] { search.cancel(); });
    const SearchReport report = search.run("fastcars2009");
    QVERIFY(report.cancelled);
    QVERIFY(!search.running());
    QCOMPARE(m_store->requests().size(), std::size_t(1));
}

// Searches at once, each on its own fetch, answered in the reverse order of asking: each
// job's trees hold its own name.
void TestFetch::jobsAtOnceReadTheirOwnAnswers()
{
    const Handler standard = storefrontHandler();
    m_store->setHandler([standard](const Request& request) {
        Reply reply = standard(request);
        const QByteArray name = request.queryItem("domainToCheck").value_or("");
        reply.headerDelay = name.startsWith("first") ? 300ms : 0ms;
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
        connect(jobs.back().get(), &SearchJob::finished, this,
                [&finishedOrder, name] { finishedOrder.push_back(name); });
    }
    for (const auto& job : jobs)
        job->start();
    QVERIFY(QTest::qWaitFor([&] { return finishedOrder.size() == names.size(); }, 10000));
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
            reply.silent = true;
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
        QVERIFY(m_store->waitForRequests(2, 5s));
        QVERIFY(job.running());
        job.cancel();
    }
    QVERIFY(QTest::qWaitFor([&] { return finishedCount > 0; }, 5000));
    QTest::qWait(100);
    QCOMPARE(finishedCount, 1);
    QVERIFY(job.report().cancelled);
    QVERIFY(!job.running());
    QVERIFY(!m_fetch->bCapturing());
    QCOMPARE(m_store->requests().size(), std::size_t(requestsSent));
}

QTEST_GUILESS_MAIN(TestFetch)
#include "tst_fetch.moc"
