// The Find names window's pictures for the documentation (scripts/screenshot): a pattern
// under three extensions checked at a local registry that knows some of the names, one
// row selected; with --dark on a dark palette.
#include "app/find_names_window.h"
#include "net/https_client.h"
#include "platform/dialogs.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "registry/whois_servers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

using namespace vellinor;
using registry::Scenario;

namespace {

class NoDialogs final : public Dialogs {
public:
    void message(const QString&, const QString&) override {}
    void question(const QString&, const QString&, Answer answered) override { answered(false); }
    void input(const QString&, const QString&, const QString&, TextAnswer answered) override
    {
        answered(std::nullopt);
    }
    void closeAll() override {}
};

QPalette darkPalette()
{
    const QColor window(45, 45, 48);
    const QColor text(230, 230, 230);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 41));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Light, QColor(90, 90, 94));
    p.setColor(QPalette::Midlight, QColor(75, 75, 78));
    p.setColor(QPalette::Mid, QColor(80, 80, 84));
    p.setColor(QPalette::Dark, QColor(25, 25, 27));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    return p;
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
    const QString output = QString::fromLocal8Bit(argv[argc - 1]);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (dark)
        QApplication::setPalette(darkPalette());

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

    NoDialogs dialogs;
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
