// Makes the README's pictures: the window after a finished search against the local
// storefront, one result selected, saved as PNG; with --dark in the Fusion style on a
// dark palette, as a dark desktop theme shows it; with --all-results the All results
// window of that search, sorted by price; with --maximized the window maximised on its
// screen; with --preferences the Preferences dialog; with --details the Details dialog of a
// registered name whose registry gives its whole record.
#include "app/details_dialog.h"
#include "app/frmhttp.h"
#include "app/preferences_dialog.h"
#include "net/https_client.h"
#include "platform/url_opener.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "results/all_results_window.h"
#include "results/result_rows.h"
#include "results/result_tree.h"
#include "storefront/local_storefront.h"
#include "support/dark_palette.h"
#include "support/quiet_window.h"
#include "support/tree_rows.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

using namespace vellinor::testing;

namespace {

// The main window's picture keeps its plain alternate rows and themes its links and tips.
QPalette windowPalette()
{
    QPalette p = vellinor::testing::darkPalette();
    const QColor window(45, 45, 48);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    return p;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    bool dark = false;
    bool allResults = false;
    bool maximized = false;
    bool preferences = false;
    bool details = false;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--dark")
            dark = true;
        else if (arg == "--all-results")
            allResults = true;
        else if (arg == "--maximized")
            maximized = true;
        else if (arg == "--preferences")
            preferences = true;
        else if (arg == "--details")
            details = true;
        else if (!output && !arg.startsWith('-'))
            output = argv[i];
        else
            output = nullptr, i = argc;
    }
    if (!output) {
        std::fprintf(stderr,
                     "usage: %s [--dark] [--all-results | --details] [--maximized | --preferences] "
                     "OUTPUT.png\n",
                     argv[0]);
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (dark)
        QApplication::setPalette(windowPalette());
    if (preferences) {
        // The dialog over a settings file of the local demo's kind.
        QTemporaryDir home;
        qputenv("HOME", home.path().toLocal8Bit());
        const QString folder = home.filePath(QStringLiteral(".config/Vellinor"));
        QDir().mkpath(folder);
        const QString settingsPath = folder + QStringLiteral("/Vellinor.conf");
        QSettings file(settingsPath, QSettings::IniFormat);
        file.setValue(QStringLiteral("Storefront/Host"), QStringLiteral("localhost:8443"));
        file.sync();
        vellinor::PreferencesDialog dialog(settingsPath,
                                           folder + QStringLiteral("/preferences.conf"));
        dialog.show();
        QApplication::processEvents();
        return dialog.grab().save(QString::fromLocal8Bit(output), "PNG") ? 0 : 1;
    }
    vellinor::storefront::LocalStorefront storefront;
    if (!storefront.start()) {
        std::fprintf(stderr, "the local storefront did not start\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    vellinor::HttpsClient client;
    if (!dir.isValid() || !storefront.writeAuthorityFile(caFile) || !client.addCaFile(caFile)) {
        std::fprintf(stderr, "the storefront's certificate authority could not be used\n");
        return 1;
    }
    vellinor::testing::NoOpener opener;
    vellinor::StorefrontSettings settings = vellinor::builtInStorefront();
    settings.host = storefront.hostAndPort().toStdString();
    vellinor::frmHTTP window(client, opener, settings);
    // The All results picture shows the registries' verdicts too, from a local registry
    // that knows two of the names.
    vellinor::registry::LocalRegistry registry;
    if (allResults || details) {
        const QString registryCa = dir.filePath(QStringLiteral("registry.pem"));
        auto table = registry.start() && registry.writeAuthorityFile(registryCa) &&
                             client.addCaFile(registryCa)
                         ? vellinor::registry::Bootstrap::parse(
                               registry.bootstrapFor({"com", "net", "org", "us", "info"}))
                         : std::nullopt;
        if (!table) {
            std::fprintf(stderr, "the local registry did not start\n");
            return 1;
        }
        using vellinor::registry::Scenario;
        registry.setScenario("fastcars.com", Scenario::registered("2027-03-01T00:00:00Z", {}));
        registry.setScenario("fastcars.org", Scenario::registered("2026-11-20T00:00:00Z", {}));
        if (details) {
            Scenario whole = Scenario::registered("2027-03-01T00:00:00Z", {});
            whole.body = R"({"objectClassName": "domain", "ldhName": "FASTCARS.COM",
  "status": ["client delete prohibited", "client transfer prohibited",
             "client update prohibited"],
  "entities": [{"objectClassName": "entity", "roles": ["registrar"],
    "publicIds": [{"type": "IANA Registrar ID", "identifier": "9999"}],
    "vcardArray": ["vcard", [["version", {}, "text", "4.0"],
                             ["fn", {}, "text", "Example Registrar, Inc."]]]}],
  "events": [{"eventAction": "registration", "eventDate": "1998-04-27T04:00:00Z"},
             {"eventAction": "last changed", "eventDate": "2025-03-26T09:12:41Z"},
             {"eventAction": "expiration", "eventDate": "2027-03-01T00:00:00Z"}],
  "nameservers": [{"objectClassName": "nameserver", "ldhName": "NS1.EXAMPLE.NET"},
                  {"objectClassName": "nameserver", "ldhName": "NS2.EXAMPLE.NET"}],
  "secureDNS": {"delegationSigned": false}}
)";
            registry.setScenario("fastcars.com", whole);
        }
        registry.setFallback(Scenario::notFound());
        vellinor::registry::CheckerSettings checker;
        checker.dnsServer = QHostAddress::LocalHost;
        window.setRegistryChecker(
            std::make_unique<vellinor::registry::RegistryChecker>(*table, client, checker));
    }
    if (maximized)
        window.showMaximized();
    else
        window.show();

    window.findChild<QLineEdit*>(QStringLiteral("txtDomainName"))
        ->setText(QStringLiteral("fastcars"));
    QTimer::singleShot(0, &window, [&window] { window.btnGoClick(); });
    int status = 1;
    // With the registries asked, the picture waits for their verdicts.
    const auto ended =
        allResults || details ? &vellinor::frmHTTP::checksEnded : &vellinor::frmHTTP::searchEnded;
    QObject::connect(&window, ended, &window, [&] {
        auto* common = window.findChild<QTreeView*>(QStringLiteral("TreeCommon"));
        if (rootCount(common) == 1 && rootNode(common)->childCount() > 2) {
            common->setFocus();
            common->setCurrentIndex(rootNode(common)->child(2));
        }
        QApplication::processEvents();
        QWidget* shown = &window;
        if (allResults) {
            window.showAllResults();
            vellinor::AllResultsWindow& all = window.allResults();
            all.resize(760, 330);
            if (auto* table = all.findChild<QTableView*>(QStringLiteral("table")))
                table->sortByColumn(vellinor::ResultRowsModel::Price, Qt::AscendingOrder);
            QApplication::processEvents();
            shown = &all;
        }
        if (details) {
            TreeNode root = rootNode(common);
            for (int i = 0; root && i < root->childCount(); ++i)
                if (vellinor::resultDomain(root->child(i)) == QLatin1String("fastcars.com"))
                    shown = window.showDetails(root->child(i));
            if (!shown) {
                app.exit(1);
                return;
            }
            QApplication::processEvents();
        }
        status = shown->grab().save(QString::fromLocal8Bit(output), "PNG") ? 0 : 1;
        app.exit(status);
    });
    QApplication::exec();
    return status;
}
