// The search as a person meets it, against the local storefront on loopback: the
// connections a search opens, the second query on the kept-alive connection beside the
// same query on a new one, the processor time a stalled wait costs, and the time from
// Enter to filled result trees. Prints one "figure value unit" line per measurement.
//
//   QT_QPA_PLATFORM=offscreen vellinor-search-bench [--runs N] [--stall-seconds S]
#include "app/frmhttp.h"
#include "fetch/page_fetch.h"
#include "fetch/search_job.h"
#include "net/https_client.h"
#include "platform/dialogs.h"
#include "platform/url_opener.h"
#include "scrape/addresses.h"
#include "storefront/local_storefront.h"
#include "storefront/storefront_pages.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vellinor;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPageBytes = 128 * 1024; // about the weight of a real result page
constexpr const char* kName = "fastcars2009";

enum class Mode { Normal, CloseAfterFirstQuery, Silent };
std::atomic<Mode> g_mode{Mode::Normal};

class NoOpener final : public UrlOpener {
public:
    void open(const QString&) override {}
};

// Answers every dialog at once and counts the messages, so a failed search shows.
class CountingDialogs final : public Dialogs {
public:
    void message(const QString&, const QString& text) override
    {
        ++messages;
        std::fprintf(stderr, "vellinor-search-bench: the window said: %s\n", qPrintable(text));
    }
    void question(const QString&, const QString&, Answer answered) override { answered(false); }
    void input(const QString&, const QString&, const QString&, TextAnswer answered) override
    {
        answered(std::nullopt);
    }
    void closeAll() override {}
    int messages = 0;
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

void figure(const char* name, double value, const char* unit)
{
    std::printf("%s %.6g %s\n", name, value, unit);
    std::fflush(stdout);
}

// One client with its fetch, as the window and the command line own them; a search is a
// job run to its end.
struct Searcher {
    HttpsClient client;
    PageFetch fetch;
    Searcher(const QString& caFile, const StorefrontSettings& settings)
        : fetch(client, settings)
    {
        if (!client.addCaFile(caFile))
            std::fprintf(stderr, "vellinor-search-bench: cannot read %s\n", qPrintable(caFile));
    }
    FetchResult get(const std::string& address)
    {
        FetchResult result;
        QEventLoop wait;
        QObject::connect(&fetch, &PageFetch::finished, &wait,
                         [&](const FetchResult& r, const std::string&) {
                             result = r;
                             wait.quit();
                         });
        fetch.start(address);
        if (fetch.bCapturing())
            wait.exec();
        return result;
    }
    SearchReport run(const char* name)
    {
        SearchJob job(fetch, name);
        QEventLoop wait;
        QObject::connect(&job, &SearchJob::finished, &wait, &QEventLoop::quit);
        job.start();
        if (!job.done())
            wait.exec();
        return job.report();
    }
};

bool complete(const FetchResult& r)
{
    return r.kind == FetchResult::Kind::Complete;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int runs = 15;
    int stallSeconds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--stall-seconds") == 0)
            stallSeconds = std::max(1, std::atoi(argv[i + 1]));
    }

    const QByteArray mainPage = QByteArray::fromStdString(
        storefront::sizedMainResultPage(kName, storefront::Currency::USD, kPageBytes));
    const QByteArray suggestionPage = QByteArray::fromStdString(
        storefront::sizedSuggestionPage(kName, storefront::Currency::USD, kPageBytes));
    const storefront::Handler pages = storefront::fixedPagesHandler(mainPage, suggestionPage);
    storefront::LocalStorefront server(
        {.tls = true, .certificate = {}, .handler = [pages](const storefront::Request& r) {
             storefront::Reply reply = pages(r);
             const Mode mode = g_mode.load();
             if (mode == Mode::Silent)
                 reply.fault = vellinor::storefront::Reply::Fault::Silent;
             else if (mode == Mode::CloseAfterFirstQuery && r.target.contains("ci=570"))
                 reply.closeConnection = true;
             return reply;
         }});
    if (!server.start()) {
        std::fprintf(stderr, "vellinor-search-bench: the local storefront did not start\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    if (!dir.isValid() || !server.writeAuthorityFile(caFile))
        return 1;
    StorefrontSettings settings = builtInStorefront();
    settings.host = server.hostAndPort().toStdString();
    const std::string address1 = query1Address(settings, kName);
    const std::string address2 = query2Address(settings, kName);
    bool allComplete = true;

    // Connections a search opens: the first search of a new client, then later searches.
    // The program keeps one pool of connections for its life, so each run asks a
    // storefront of its own, which no earlier search has a connection to.
    {
        std::vector<double> first;
        std::vector<double> later;
        for (int run = 0; run < 5; ++run) {
            storefront::LocalStorefront own({.tls = true, .certificate = {}, .handler = pages});
            const QString ownCaFile = dir.filePath(QStringLiteral("own-ca.pem"));
            if (!own.start() || !own.writeAuthorityFile(ownCaFile)) {
                std::fprintf(stderr, "vellinor-search-bench: a local storefront did not start\n");
                return 1;
            }
            StorefrontSettings ownSettings = settings;
            ownSettings.host = own.hostAndPort().toStdString();
            Searcher s(ownCaFile, ownSettings);
            allComplete &= s.run(kName).complete;
            first.push_back(own.connectionsAccepted());
            const int before = own.connectionsAccepted();
            allComplete &= s.run(kName).complete;
            later.push_back(own.connectionsAccepted() - before);
            (void)own.stop();
        }
        figure("connections_first_search", median(first), "connections");
        figure("connections_later_search", median(later), "connections");
    }

    // The second query on the connection the first one kept alive, and forced onto a new
    // connection by a storefront that closes after the first query.
    {
        std::vector<double> kept;
        std::vector<double> fresh;
        std::vector<double> freshConnections;
        for (int run = 0; run < runs; ++run) {
            for (const Mode mode : {Mode::Normal, Mode::CloseAfterFirstQuery}) {
                g_mode = mode;
                Searcher s(caFile, settings);
                allComplete &= complete(s.get(address1));
                const int before = server.connectionsAccepted();
                const auto t0 = Clock::now();
                allComplete &= complete(s.get(address2));
                const double t = ms(Clock::now() - t0);
                (mode == Mode::Normal ? kept : fresh).push_back(t);
                if (mode != Mode::Normal)
                    freshConnections.push_back(server.connectionsAccepted() - before);
            }
        }
        g_mode = Mode::Normal;
        figure("second_query_kept_alive_ms", median(kept), "ms");
        figure("second_query_new_connection_ms", median(fresh), "ms");
        figure("second_query_new_connection_opened", median(freshConnections), "connections");
    }

    // A storefront that thinks and never answers: the wait runs to its time-out. The
    // connection is made by an answered query first, so only the wait is measured.
    {
        Searcher s(caFile, settings);
        allComplete &= complete(s.get(address2));
        g_mode = Mode::Silent;
        s.fetch.setTimeoutInterval(stallSeconds * 1000);
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        const FetchResult r = s.get(address1);
        const double wall = ms(Clock::now() - t0) / 1000.0;
        const double cpu = cpuSeconds() - cpu0;
        g_mode = Mode::Normal;
        figure("stalled_wait_wall_s", wall, "s");
        figure("stalled_wait_cpu_ms", cpu * 1000.0, "ms");
        figure("stalled_wait_cpu_percent", 100.0 * cpu / wall, "%");
        if (r.kind != FetchResult::Kind::Failed)
            std::fprintf(stderr, "vellinor-search-bench: the stalled query did not time out\n");
    }

    // Enter in the name box to filled and painted trees, in the window; beside it the
    // same search without a window.
    {
        std::vector<double> bare;
        for (int run = 0; run < runs; ++run) {
            Searcher s(caFile, settings);
            allComplete &= s.run(kName).complete; // a kept-alive connection, as in use
            const auto t0 = Clock::now();
            allComplete &= s.run(kName).complete;
            bare.push_back(ms(Clock::now() - t0));
        }
        HttpsClient client;
        (void)client.addCaFile(caFile);
        NoOpener opener;
        CountingDialogs dialogs;
        frmHTTP window(client, opener, settings, &dialogs);
        window.show();
        QCoreApplication::processEvents();
        auto* box = window.findChild<NameBox*>();
        if (!box) {
            std::fprintf(stderr, "vellinor-search-bench: the window has no name box\n");
            return 1;
        }
        box->setText(QString::fromLatin1(kName));
        std::vector<double> enter;
        for (int run = 0; run <= runs; ++run) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            const auto t0 = Clock::now();
            QEventLoop wait;
            QObject::connect(&window, &frmHTTP::searchEnded, &wait, &QEventLoop::quit);
            QCoreApplication::sendEvent(box, &press); // starts the search
            if (window.searching())
                wait.exec();
            window.repaint(); // the filled trees on screen
            QCoreApplication::processEvents();
            if (run > 0) // the first one opened the connection
                enter.push_back(ms(Clock::now() - t0));
        }
        allComplete &= dialogs.messages == 0;
        figure("search_without_window_ms", median(bare), "ms");
        figure("enter_to_filled_trees_ms", median(enter), "ms");
    }
    figure("all_searches_complete", allComplete ? 1 : 0, "bool");
    (void)server.stop();
    return allComplete ? 0 : 1;
}
