// The registry check's pacing over loopback: names × extensions on two local registry
// hosts, each holding every client to a number of requests a second. It prints the
// throughput per host against the allowed rate, the share of requests answered 429,
// and whether every domain got its verdict.
//   vellinor-registry-bench [--names N] [--limit PER_SECOND]
// The check at scale: CHECKS checks queued over HOSTS local registries without a limit,
// run until ANSWERS have their verdicts; prints "key value" lines: the rate of verdicts,
// the checker's processor time (its thread only: the registries serve on threads of
// their own) and the TLS connections the registries accepted.
//   vellinor-registry-bench --scale --hosts HOSTS --checks CHECKS --answers ANSWERS
#include "net/https_client.h"
#include "registry/bootstrap.h"
#include "registry/local_registry.h"
#include "registry/pacing.h"
#include "registry/registry_checker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace vellinor;
using namespace vellinor::registry;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int runAtScale(QCoreApplication& app, int hosts, int checks, int answers)
{
    QTemporaryDir dir;
    std::vector<std::unique_ptr<LocalRegistry>> registries;
    std::vector<std::pair<QStringList, QStringList>> services;
    HttpsClient client;
    for (int h = 0; h < hosts; ++h) {
        auto registry = std::make_unique<LocalRegistry>();
        registry->setFallback(Scenario::notFound());
        const QString pem = dir.filePath(QStringLiteral("%1.pem").arg(h));
        if (!registry->start() || !registry->writeAuthorityFile(pem) || !client.addCaFile(pem)) {
            std::fputs("cannot start a local registry\n", stderr);
            return 2;
        }
        services.push_back(
            {{QStringLiteral("h%1").arg(h)}, {QString::fromLatin1(registry->baseUrl())}});
        registries.push_back(std::move(registry));
    }
    const auto table = Bootstrap::parse(LocalRegistry::bootstrapFile(services));
    RegistryChecker checker(*table, client);
    answers = std::min(answers, checks);
    int told = 0;
    int unknown = 0;
    qint64 firstAtMs = -1;
    qint64 lastAtMs = 0;
    double cpuAtEnd = 0;
    QElapsedTimer clock;
    QObject::connect(&checker, &RegistryChecker::checked, [&](int, const RegistryResult& r) {
        if (told >= answers)
            return;
        unknown += r.verdict == Verdict::Unknown;
        lastAtMs = clock.elapsed();
        if (firstAtMs < 0)
            firstAtMs = lastAtMs;
        if (++told == answers) {
            cpuAtEnd = threadCpuMs();
            checker.cancelAll();
            QCoreApplication::quit();
        }
    });
    for (int n = 0; n < checks; ++n)
        checker.check(QStringLiteral("name%1.h%2").arg(n / hosts).arg(n % hosts));
    const double cpuAtStart = threadCpuMs();
    clock.start();
    app.exec();

    int requests = 0;
    int connections = 0;
    for (const auto& registry : registries) {
        requests += int(registry->requests().size());
        connections += registry->connectionsAccepted();
        (void)registry->stop();
    }
    const double span = double(lastAtMs - firstAtMs) / 1000.0;
    std::printf("hosts %d\nchecks %d\nanswered %d\nunknown %d\n", hosts, checks, told, unknown);
    std::printf("verdicts_per_s %.6g\n", span > 0 ? double(told - 1) / span : 0.0);
    std::printf("cpu_ms_per_answer %.6g\n", (cpuAtEnd - cpuAtStart) / std::max(told, 1));
    std::printf("requests %d\nconnections %d\n", requests, connections);
    return told == answers && unknown == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--scale"))) {
        int hosts = 10;
        int checks = 1000;
        int answers = 1000;
        const QStringList args = app.arguments();
        for (int i = 1; i + 1 < args.size(); ++i) {
            if (args[i] == "--hosts")
                hosts = std::max(1, args[i + 1].toInt());
            else if (args[i] == "--checks")
                checks = std::max(1, args[i + 1].toInt());
            else if (args[i] == "--answers")
                answers = std::max(1, args[i + 1].toInt());
        }
        return runAtScale(app, hosts, checks, answers);
    }
    int names = 500;
    int limit = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--names")
            names = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--limit")
            limit = std::max(1, args[i + 1].toInt());
    }

    QTemporaryDir dir;
    LocalRegistry first;
    LocalRegistry second;
    for (LocalRegistry* registry : {&first, &second}) {
        registry->setRateLimit(limit);
        registry->setFallback(Scenario::notFound());
        registry->setExtensionScenario({"bb", "dd"},
                                       Scenario::registered("2027-03-01T00:00:00Z", {"active"}));
        if (!registry->start()) {
            std::fputs("cannot start a local registry\n", stderr);
            return 2;
        }
    }
    if (!first.writeAuthorityFile(dir.filePath("first.pem")) ||
        !second.writeAuthorityFile(dir.filePath("second.pem")))
        return 2;
    HttpsClient client;
    if (!client.addCaFile(dir.filePath("first.pem")) ||
        !client.addCaFile(dir.filePath("second.pem")))
        return 2;
    const auto table = Bootstrap::parse(
        LocalRegistry::bootstrapFile({{{"aa", "bb"}, {QString::fromLatin1(first.baseUrl())}},
                                      {{"cc", "dd"}, {QString::fromLatin1(second.baseUrl())}}}));
    RegistryChecker checker(*table, client);

    int results = 0;
    int unknown = 0;
    QSet<int> told;
    bool twice = false;
    QObject::connect(&checker, &RegistryChecker::checked, [&](int id, const RegistryResult& r) {
        twice = twice || told.contains(id);
        told.insert(id);
        ++results;
        unknown += r.verdict == Verdict::Unknown;
    });
    QObject::connect(&checker, &RegistryChecker::allChecked, &app, &QCoreApplication::quit);
    const QStringList extensions{"aa", "bb", "cc", "dd"};
    for (int n = 0; n < names; ++n)
        for (const QString& extension : extensions)
            checker.check(QStringLiteral("name%1.%2").arg(n).arg(extension));
    QElapsedTimer clock;
    clock.start();
    app.exec();
    const double seconds = double(clock.elapsed()) / 1000.0;

    const int expected = names * int(extensions.size());
    // The rate a client may reach: the registry's limit, or the client's own ceiling of
    // one start per least gap, whichever is lower.
    const double ceiling = 1000.0 / double(HostPacing::kMinGapMs);
    const double allowed = std::min(double(limit), ceiling);
    bool met = results == expected && unknown == 0 && !twice;
    std::printf("registry pacing: %d names x %d extensions on 2 hosts, each limited to %d "
                "requests/s\n",
                names, int(extensions.size()), limit);
    int all429 = 0;
    int allRequests = 0;
    for (LocalRegistry* registry : {&first, &second}) {
        const auto log = registry->requests();
        int tooMany = 0;
        for (const LoggedRequest& request : log)
            tooMany += request.status == 429;
        const qint64 span = log.size() > 1 ? log.back().atMs - log.front().atMs : 0;
        const double rate = span > 0 ? double(log.size() - tooMany - 1) * 1000.0 / double(span) : 0;
        all429 += tooMany;
        allRequests += int(log.size());
        const bool rateMet = rate >= 0.9 * allowed;
        met = met && rateMet;
        std::printf("  host %d: %zu requests, %.2f answered/s = %.1f %% of the allowed %.0f/s "
                    "(target >= 90 %%: %s); %.1f %% of the registry's limit\n",
                    registry == &first ? 1 : 2, log.size(), rate, 100.0 * rate / allowed, allowed,
                    rateMet ? "met" : "NOT met", 100.0 * rate / limit);
    }
    const double share429 = allRequests ? 100.0 * all429 / allRequests : 0;
    met = met && share429 <= 1.0;
    std::printf("  answered 429: %d of %d requests = %.2f %% (target <= 1 %%: %s)\n", all429,
                allRequests, share429, share429 <= 1.0 ? "met" : "NOT met");
    std::printf("  verdicts: %d of %d domains, %d unknown, %s (target: none lost)\n", results,
                expected, unknown, twice ? "one told twice" : "each told once");
    std::printf("  wall time %.1f s\n", seconds);
    (void)first.stop();
    (void)second.stop();
    return met ? 0 : 1;
}
