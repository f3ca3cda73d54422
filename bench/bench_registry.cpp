// The registry check's pacing over loopback: names × extensions on two local registry
// hosts, each holding every client to a number of requests a second. It prints the
// throughput per host against the allowed rate, the share of requests answered 429,
// and whether every domain got its verdict.
//   vellinor-registry-bench [--names N] [--limit PER_SECOND]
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

using namespace vellinor;
using namespace vellinor::registry;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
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
    const auto authorities =
        TrustedAuthorities::fromPemFile(dir.filePath("first.pem"))
            ->with(*TrustedAuthorities::fromPemFile(dir.filePath("second.pem")));
    const auto table = Bootstrap::parse(
        LocalRegistry::bootstrapFile({{{"aa", "bb"}, {QString::fromLatin1(first.baseUrl())}},
                                      {{"cc", "dd"}, {QString::fromLatin1(second.baseUrl())}}}));
    CheckerSettings settings;
    settings.authorities = authorities;
    RegistryChecker checker(*table, settings);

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
