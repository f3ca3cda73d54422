// Makes the Watchlist window's pictures: names in each state, as the watcher found them at
// the local registry, drawn offscreen and saved as PNG; with --dark in the Fusion style on
// a dark palette.
#include "app/watchlist_window.h"
#include "net/https_client.h"
#include "registry/bootstrap.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "support/dark_palette.h"
#include "watch/registry_answers.h"
#include "watch/watcher.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>

using namespace vellinor;
using namespace vellinor::watch;
using registry::Scenario;

namespace {

bool runPass(Watcher& watcher)
{
    QEventLoop loop;
    QObject::connect(&watcher, &Watcher::passFinished, &loop, &QEventLoop::quit);
    watcher.runDue();
    loop.exec();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool dark = argc == 3 && QByteArray(argv[1]) == "--dark";
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: %s [--dark] OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (dark)
        QApplication::setPalette(testing::darkPalette());

    registry::LocalRegistry reg;
    QTemporaryDir dir;
    const QString pem = dir.filePath(QStringLiteral("ca.pem"));
    if (!reg.start() || !reg.writeAuthorityFile(pem)) {
        std::fprintf(stderr, "the local registry did not start\n");
        return 1;
    }
    const qint64 start = QDateTime(QDate(2027, 3, 1), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch();
    const auto registered = [](const char* expires, QStringList status) {
        return Scenario::registered(QString::fromLatin1(expires), std::move(status));
    };
    reg.setScenario(QStringLiteral("fastcars.test"),
                    registered("2028-06-12T00:00:00Z", {QStringLiteral("active")}));
    reg.setScenario(QStringLiteral("sunrise-bakery.test"),
                    registered("2027-04-18T00:00:00Z", {QStringLiteral("active")}));
    reg.setScenario(QStringLiteral("oldharbor.test"),
                    registered("2028-02-20T00:00:00Z", {QStringLiteral("auto renew period")}));
    reg.setScenario(QStringLiteral("bluefinch.test"),
                    registered("2028-01-30T00:00:00Z", {QStringLiteral("redemption period"),
                                                        QStringLiteral("pending delete")}));
    reg.setScenario(QStringLiteral("quietmeadow.test"),
                    registered("2028-01-02T00:00:00Z", {QStringLiteral("pending delete")}));
    reg.setScenario(QStringLiteral("lanternworks.test"), Scenario::notFound());
    reg.setScenario(QStringLiteral("xn--bcherwurm-q9a.test"),
                    registered("2029-11-05T00:00:00Z", {QStringLiteral("active")}));

    HttpsClient client;
    if (!client.addCaFile(pem))
        return 1;
    registry::CheckerSettings settings;
    registry::RegistryChecker checker(*registry::Bootstrap::parse(reg.bootstrapFor({"test"})),
                                      client, settings);
    WatchStore store;
    if (!store.open(dir.filePath(QStringLiteral("watch.sqlite")), nullptr))
        return 1;
    RegistryAnswers answers(checker);
    ManualClock clock(start);
    WatcherSettings ws;
    ws.seed = 5;
    Watcher watcher(store, answers, clock, ws);
    watcher.load();
    for (const char* name :
         {"fastcars.test", "sunrise-bakery.test", "oldharbor.test", "bluefinch.test",
          "quietmeadow.test", "lanternworks.test", "b\u00fccherwurm.test"})
        watcher.add(QString::fromUtf8(name));
    runPass(watcher);
    // The second "not registered", eleven minutes on, makes lanternworks free.
    clock.advance(11 * kMinuteMs);
    runPass(watcher);

    WatchlistWindow window(watcher);
    window.show();
    window.table()->sortByColumn(WatchlistWindow::DropColumn, Qt::DescendingOrder);
    window.table()->selectRow(0);
    window.table()->setFocus();
    window.watch(QStringLiteral("not a name!"));
    QApplication::processEvents();
    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[argc - 1]), "PNG");
    return saved ? 0 : 1;
}
