// vellinor-storefront: serves the local storefront until interrupted, for the offline
// demo and for trying the programs by hand without the real storefront.
#include "storefront/local_storefront.h"
#include "storefront/serving.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Turns the command line into one of two jobs. With a print option it writes a single page grown
// to the wanted size to standard output and exits. Otherwise it picks a handler, either generated
// pages or two pages read from disk, wraps it so that each reply carries the delay, and gives it
// to a TLS server. Options are checked before the server starts, and the certificate and the
// address are published only once it listens. The exit code is 0 on success, 2 for a failed setup
// step and 1 when the final stop fails.
QByteArray readFile(const QString& path, bool& ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

// Returns the exit code as well as printing, so that main can leave with "return fail(...)". The 2
// stays distinct from the 1 that main returns when stopping fails.
int fail(const QString& message)
{
    QTextStream(stderr) << "vellinor-storefront: " << message << '\n';
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace vellinor::storefront;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellinor-storefront"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves a local HTTPS storefront on 127.0.0.1 that answers the Vellinor programs' "
        "queries, with a certificate authority made for this run."));
    parser.addHelpOption();
    // This option has a default path, so its value is used below without asking whether it was
    // set. The ready file has no default and is written only on request.
    const QCommandLineOption caFileOption(
        QStringLiteral("ca-file"), QStringLiteral("Write the authority certificate to <file>."),
        QStringLiteral("file"),
        QDir::temp().filePath(QStringLiteral("vellinor-storefront-ca.pem")));
    const QCommandLineOption readyFileOption(
        QStringLiteral("ready-file"),
        QStringLiteral("Once listening, write HOST:PORT to <file> (for scripts)."),
        QStringLiteral("file"));
    const QCommandLineOption delayOption(
        QStringLiteral("delay"),
        QStringLiteral("Wait <ms> milliseconds before each answer (connections wait side "
                       "by side: many are served at once)."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption fillerOption(
        QStringLiteral("filler"),
        QStringLiteral("Add about <bytes> of markup to each page, as a real page carries."),
        QStringLiteral("bytes"), QStringLiteral("0"));
    const QCommandLineOption mainPageOption(
        QStringLiteral("main-page"),
        QStringLiteral("Answer every main query with the page in <file>."), QStringLiteral("file"));
    const QCommandLineOption suggestionPageOption(
        QStringLiteral("suggestion-page"),
        QStringLiteral("Answer every smart-search query with the page in <file>."),
        QStringLiteral("file"));
    const QCommandLineOption printMainOption(
        QStringLiteral("print-main-page"),
        QStringLiteral("Write a main result page of <bytes> bytes, with scripts, styles and many "
                       "rows, to standard output and exit."),
        QStringLiteral("bytes"));
    const QCommandLineOption printSuggestionOption(
        QStringLiteral("print-suggestion-page"),
        QStringLiteral("Write a suggestion page of <bytes> bytes to standard output and exit."),
        QStringLiteral("bytes"));
    const QCommandLineOption nameOption(
        QStringLiteral("name"),
        QStringLiteral("The name that a printed page answers (default fastcars2009)."),
        QStringLiteral("label"), QStringLiteral("fastcars2009"));
    parser.addOptions({caFileOption, readyFileOption, delayOption, fillerOption, mainPageOption,
                       suggestionPageOption, printMainOption, printSuggestionOption, nameOption});
    // On --help, or on an option it doesn't know, process() ends the program itself, so the code
    // below only sees a command line that parsed.
    parser.process(app);

    // Print mode ends before any server or file is set up, and the serving options are not looked
    // at. If both print options are given, the main page wins.
    if (parser.isSet(printMainOption) || parser.isSet(printSuggestionOption)) {
        const bool wantMain = parser.isSet(printMainOption);
        bool sizeOk = false;
        const qlonglong bytes =
            parser.value(wantMain ? printMainOption : printSuggestionOption).toLongLong(&sizeOk);
        // sizeOk is false for an empty or non-numeric value. The upper bound is 1 GiB, since the
        // page is built whole in memory before it is written.
        if (!sizeOk || bytes < 0 || bytes > 1024LL * 1024 * 1024)
            return fail(QStringLiteral("a printed page takes a size from 0 to 1073741824 bytes"));
        // The name goes through the same reduction as a query, so "FastCars2009.com" prints a page
        // for "fastcars2009". An empty result means that the name was not valid.
        const std::string label = searchedLabel(parser.value(nameOption).toStdString());
        if (label.empty())
            return fail(QStringLiteral("--name takes a domain label"));
        const std::string page =
            wantMain ? sizedMainResultPage(label, Currency::USD, static_cast<std::size_t>(bytes))
                     : sizedSuggestionPage(label, Currency::USD, static_cast<std::size_t>(bytes));
        // stdout is buffered, so a full disk or a closed pipe may show up only at the flush. Both
        // calls must succeed before the page counts as written.
        if (std::fwrite(page.data(), 1, page.size(), stdout) != page.size() ||
            std::fflush(stdout) != 0)
            return fail(QStringLiteral("cannot write the page"));
        return 0;
    }

    bool delayOk = false;
    const int delayMs = parser.value(delayOption).toInt(&delayOk);
    if (!delayOk || delayMs < 0)
        return fail(QStringLiteral("--delay takes a whole number of milliseconds, 0 or more"));
    // The size is checked even when fixed pages are served, although only the generated pages
    // below use it.
    bool fillerOk = false;
    const qlonglong fillerBytes = parser.value(fillerOption).toLongLong(&fillerOk);
    if (!fillerOk || fillerBytes < 0 || fillerBytes > 64LL * 1024 * 1024)
        return fail(QStringLiteral("--filler takes a number of bytes from 0 to 67108864"));

    Handler pages;
    // The fixed handler answers both query kinds, so a single page would leave the other kind
    // without an answer.
    if (parser.isSet(mainPageOption) || parser.isSet(suggestionPageOption)) {
        if (!parser.isSet(mainPageOption) || !parser.isSet(suggestionPageOption))
            return fail(QStringLiteral("give both --main-page and --suggestion-page, or neither"));
        bool mainOk = false;
        bool suggestionOk = false;
        // The files are read once, here. Changing them while the storefront runs has no effect on
        // its answers.
        const QByteArray mainPage = readFile(parser.value(mainPageOption), mainOk);
        const QByteArray suggestionPage =
            readFile(parser.value(suggestionPageOption), suggestionOk);
        if (!mainOk || !suggestionOk)
            return fail(QStringLiteral("cannot read the page files"));
        pages = fixedPagesHandler(mainPage, suggestionPage);
    } else {
        Catalog catalog;
        catalog.fillerBytes = static_cast<std::size_t>(fillerBytes);
        // No program id is passed, so requests are answered whatever their prog_id.
        pages = storefrontHandler(std::move(catalog));
    }
    const auto delay = std::chrono::milliseconds(delayMs);
    // The delay is set on the reply instead of sleeping here, because handlers run one at a time
    // and a sleep would hold up the other connections. It applies to error replies too. The lambda
    // captures copies, so it doesn't depend on main's variables.
    LocalStorefront storefront(
        {.tls = true, .certificate = {}, .handler = [pages, delay](const Request& r) {
             Reply reply = pages(r);
             reply.headerDelay = delay;
             return reply;
         }});
    if (!storefront.start())
        return fail(QStringLiteral("cannot start: no certificate or no free port on 127.0.0.1"));

    const QString caFile = parser.value(caFileOption);
    if (!storefront.writeAuthorityFile(caFile))
        return fail(QStringLiteral("cannot write the authority certificate to %1").arg(caFile));
    // This comes after the certificate file on purpose: a script that waits for the ready file can
    // then read the certificate at once.
    if (parser.isSet(readyFileOption) &&
        !writeWhole(parser.value(readyFileOption), storefront.hostAndPort().toUtf8() + '\n'))
        return fail(QStringLiteral("cannot write %1").arg(parser.value(readyFileOption)));

    // The closing Qt::endl flushes the text. Without it the address could sit in the buffer while
    // the event loop below blocks.
    QTextStream out(stdout);
    out << "Local storefront listening on " << storefront.hostAndPort() << '\n'
        << "Authority certificate: " << caFile << '\n'
        << "Try: vellinor --storefront " << storefront.hostAndPort() << " --ca-file " << caFile
        << '\n'
        << "Stop with Ctrl+C." << Qt::endl;

    runUntilInterrupted();
    return storefront.stop() ? 0 : 1;
}
