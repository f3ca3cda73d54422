// Makes the README's picture: the window after a finished search against the local
// storefront, one result selected, saved as PNG.
#include "frmhttp.h"
#include "local_storefront.h"
#include "https_client.h"
#include "url_opener.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

class NoOpener final : public vellinor::UrlOpener {
public:
    void open(const QString&) override {}
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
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
    NoOpener opener;
    vellinor::StorefrontSettings settings = vellinor::builtInStorefront();
    settings.host = storefront.hostAndPort().toStdString();
    vellinor::frmHTTP window(client, opener, settings);
    window.show();

    window.findChild<QLineEdit*>(QStringLiteral("txtDomainName"))
        ->setText(QStringLiteral("fastcars"));
    QTimer::singleShot(0, &window, [&window] { window.btnGoClick(); });
    int status = 1;
    QObject::connect(&window, &vellinor::frmHTTP::searchEnded, &window, [&] {
        auto* common = window.findChild<QTreeWidget*>(QStringLiteral("TreeCommon"));
        if (common->topLevelItemCount() == 1 && common->topLevelItem(0)->childCount() > 2) {
            common->setFocus();
            common->setCurrentItem(common->topLevelItem(0)->child(2));
        }
        QApplication::processEvents();
        status = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
        app.exit(status);
    });
    QApplication::exec();
    return status;
}
