// The Find names window's pictures for the documentation (scripts/screenshot): a pattern
// under three extensions checked at a local registry that knows some of the names, one
// row selected; with --dark on a dark palette.
#include "app/find_names_window.h"
#include "net/https_client.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "registry/whois_servers.h"
#include "support/dark_palette.h"
#include "support/quiet_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

using namespace vellinor;
using registry::Scenario;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool dark = argc == 3 && QByteArray(argv[1]) == "--dark";
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: %s [--dark] OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[argc - 1]);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (dark)
        QApplication::setPalette(testing::darkPalette());

    QTemporaryDir dir;
    registry::LocalRegistry local;
    HttpsClient client;
    const QString ca = dir.filePath(QStringLiteral("registry.pem"));
    auto table =
        dir.isValid() && local.start() && local.writeAuthorityFile(ca) && client.addCaFile(ca)
            ? registry::Bootstrap::parse(local.bootstrapFor({"com", "net", "io"}))
            : std::nullopt;
    if (!table) {
        std::fprintf(stderr, "the local registry did not start\n");
        return 1;
    }
    for (const char* taken : {"fastcar.com", "fastcars.com", "fastlane.com", "fast-car.com",
                              "fastcars.net", "fastlane.io"})
        local.setScenario(QString::fromLatin1(taken),
                          Scenario::registered("2027-03-01T00:00:00Z", {"active"}));
    local.setFallback(Scenario::notFound());
    registry::CheckerSettings settings;
    settings.dnsServer = QHostAddress::LocalHost;
    settings.whoisServers = std::make_shared<const registry::WhoisServers>(
        *registry::WhoisServers::parse(R"({"whoisonly": {"whois": "127.0.0.1:9"}})"));
    registry::RegistryChecker checker(*table, client, settings);

    testing::SilentDialogs dialogs;
    FindNamesWindow window(&checker, dialogs);
    for (QCheckBox* box : window.findChildren<QCheckBox*>())
        if (box->objectName().startsWith(QLatin1String("extension ")))
            box->setChecked(box->objectName().endsWith(QLatin1String(" com")) ||
                            box->objectName().endsWith(QLatin1String(" net")) ||
                            box->objectName().endsWith(QLatin1String(" io")));
    window.setPattern(QStringLiteral("fast-?{car,cars,lane}"));
    window.resize(720, 500);
    window.show();
    int status = 1;
    QObject::connect(&window, &FindNamesWindow::finished, &window, [&] {
        QApplication::processEvents();
        if (auto* view = window.findChild<QTableView*>(QStringLiteral("table"))) {
            view->sortByColumn(ResultRowsModel::Domain, Qt::AscendingOrder);
            view->selectRow(2);
            view->setFocus();
        }
        QApplication::processEvents();
        status = window.grab().save(output, "PNG") ? 0 : 1;
        app.exit(status);
    });
    window.start();
    app.exec();
    return status;
}
