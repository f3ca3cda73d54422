// The window program: the main window over the storefront of the settings (build,
// settings file, environment), or another one given on the command line.
#include "frmhttp.h"

#include "addresses.h"
#include "qt_https_client.h"
#include "storefront_host.h"
#include "settings.h"
#include "url_opener.h"
#include "vellinor_config.h"
#include "window_settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

int usageError(const QString& message)
{
    std::fprintf(stderr, "vellinor: %s\n", qPrintable(message));
    return 2;
}

// Help and version need no window: answer them without a display.
bool asksOnlyForText(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "--help-all" ||
            arg == "--version" || arg == "-v")
            return true;
    }
    return false;
}

// With VELLINOR_QUIT_AT_FIRST_PAINT set, the program writes "painted" to standard
// output once the window has painted for the first time, and quits: scripts/bench
// times the start with it.
class QuitAtFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    if (asksOnlyForText(argc, argv))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vellinor"));
    QApplication::setApplicationVersion(QStringLiteral(VELLINOR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("vellinor"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds available domain names."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption storefrontOption(
        QStringLiteral("storefront"),
        QStringLiteral("Ask this storefront instead of the built-in one."),
        QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption caFileOption(
        QStringLiteral("ca-file"),
        QStringLiteral("Also trust the certificate authorities in this PEM file."),
        QStringLiteral("FILE"));
    parser.addOption(storefrontOption);
    parser.addOption(caFileOption);
    if (!parser.parse(QApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    // The parser prints the toolkit's options itself, and exits, when it processes them.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(QApplication::arguments());
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"; see --help")
                              .arg(parser.positionalArguments().constFirst()));

    QStringList problems;
    const vellinor::Settings settings = vellinor::loadSettings(problems);
    vellinor::StorefrontSettings storefront = settings.storefront;
    if (parser.isSet(storefrontOption)) {
        const QString host = parser.value(storefrontOption);
        if (!vellinor::isStorefrontHost(host))
            return usageError(
                QStringLiteral("--storefront takes HOST or HOST:PORT, not \"%1\"").arg(host));
        storefront.host = host.toStdString();
    }

    vellinor::QtHttpsClient client;
    if (parser.isSet(caFileOption) && !client.addCaFile(parser.value(caFileOption)))
        return usageError(QStringLiteral("no certificate authority could be read from \"%1\"")
                              .arg(parser.value(caFileOption)));

    // The window draws its own icon; its dialogs take it from there.
    vellinor::DesktopUrlOpener opener;
    vellinor::frmHTTP window(client, opener, storefront);
    window.setPromoLinks(vellinor::parsePromoLinks(settings.promoLinks));
    vellinor::keepCurrencyBetweenRuns(window, vellinor::settingsFilePath(), problems);
    if (!problems.isEmpty()) {
        // Said once, on the terminal and in the window, where a desktop start shows it.
        for (const QString& problem : problems)
            std::fprintf(stderr, "vellinor: %s\n", problem.toLocal8Bit().constData());
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vellinor"),
                                    QStringLiteral("Some settings were left out:\n\n") +
                                        problems.join(QStringLiteral("\n\n")),
                                    QMessageBox::Ok, &window);
        box->setTextFormat(Qt::PlainText); // the values are the file's, not markup
        box->setAttribute(Qt::WA_DeleteOnClose);
        QTimer::singleShot(0, box, [box] { box->open(); });
    }
    QuitAtFirstPaint quitAtFirstPaint;
    if (qEnvironmentVariableIsSet("VELLINOR_QUIT_AT_FIRST_PAINT"))
        window.installEventFilter(&quitAtFirstPaint);
    // With VELLINOR_SEARCH_AND_QUIT=NAME the window searches for NAME once it is shown,
    // writes "searched" to standard output when the trees are filled, and quits:
    // scripts/bench measures the window's memory on large pages with it.
    const QString benchName = qEnvironmentVariable("VELLINOR_SEARCH_AND_QUIT");
    if (!benchName.isEmpty()) {
        QObject::connect(&window, &vellinor::frmHTTP::searchEnded, &app, [] {
            std::fputs("searched\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        QTimer::singleShot(0, &window, [&window, benchName] {
            if (auto* name = window.findChild<QLineEdit*>(QStringLiteral("txtDomainName")))
                name->setText(benchName);
            window.btnGoClick();
        });
    }
    window.show();
    return QApplication::exec();
}
