// vellinor-zone: the registries' zone files, imported once, for screening names and for
// the names that dropped from one day to the next.
#include "zoneprog/zone_commands.h"

#include "platform/translations.h"
#include "scrape/visible_text.h"
#include "vellinor_config.h"
#include "zone/zone_index.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <iostream>
#include <optional>

namespace {

using namespace vellinor;
using namespace vellinor::zone;

const char* const kUsage = QT_TRANSLATE_NOOP(
    "vellinor-zone",
    "Usage: vellinor-zone COMMAND [options]\n"
    "Imports the registries' zone files (gzipped or not) and answers from them: which names\n"
    "a zone delegates, and which names dropped out of it from one day to the next.\n"
    "\n"
    "Commands:\n"
    "  import FILE...             read zone files into an index per zone and date (the\n"
    "                             previous date's index is kept, older ones go)\n"
    "  list                       the zones held: dates, serials, names and index sizes\n"
    "  remove ZONE                take away every index of ZONE\n"
    "  drops ZONE                 the names of ZONE's previous date missing from its newest\n"
    "  drops OLD NEW              the names of zone file OLD missing from zone file NEW\n"
    "\n"
    "Options:\n"
    "  --zone ZONE                import: the zone of a file that has no SOA record\n"
    "  --date YYYY-MM-DD          import: the file's date (default: from the SOA serial, else\n"
    "                             the file's modification date)\n"
    "  --format FORMAT            list: text (default), json, or csv\n"
    "  --match PATTERN            drops: only names that fit a name pattern, such as\n"
    "                             '{a-z}{4}' (see vellinor-cli --generate)\n"
    "  --watch                    drops: add the names to the watchlist of vellinor-watch\n"
    "  --max-names N              drops --watch: refuse more than N names (default 100000)\n"
    "  --quiet                    import: print nothing on success\n"
    "  -h, --help                 show this help and exit\n"
    "  --version                  show the version and exit\n"
    "\n"
    "Indexes live in Vellinor's folder of the user's data folder ($XDG_DATA_HOME, else\n"
    "~/.local/share), under zones/. vellinor-cli --registry and --registry-only take a name\n"
    "a held zone lists as registered without asking its registry (--no-zones: they ask).\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read, is damaged or truncated, a zone\n"
    "is not held, or --watch would pass --max-names, 2 for a usage error.\n");

int usageError(const std::string& message)
{
    std::cerr << kProgram << ": " << withVisibleControls(message) << "\n"
              << tryHelp(kProgram) << "\n";
    return 2;
}

// A message of ours, already in the person's language, its %1 replaced.
std::string said(const QString& text, const QString& first)
{
    return text.arg(first).toStdString();
}

std::string said(const QString& text)
{
    return text.toStdString();
}

bool isDate(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The parser over this program's options, or the exit status when the program ends with
// them: a usage error, the help or the version.
std::optional<int> parseArguments(QCommandLineParser& parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
    for (const char* name : {"zone", "date", "format", "match", "max-names"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("V")));
    for (const char* name : {"watch", "quiet"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    if (!parser.parse(QCoreApplication::arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usageError(QCoreApplication::translate("vellinor-zone", "unknown option %1")
                                  .arg(QLatin1String(unknown.constFirst().size() > 1 ? "--" : "-") +
                                       unknown.constFirst())
                                  .toStdString());
        return usageError(parser.errorText().toStdString());
    }
    if (parser.isSet("help")) {
        std::cout << QCoreApplication::translate("vellinor-zone", kUsage).toStdString();
        return 0;
    }
    if (parser.isSet("version")) {
        std::cout << kProgram << " " << VELLINOR_VERSION << "\n";
        return 0;
    }
    return std::nullopt;
}

// The options' values, or a usage error for one that cannot be read.
std::optional<int> readCommandOptions(const QCommandLineParser& parser,
                                      const QStringList& arguments, ZoneCommandOptions& options)
{
    options.folder = zonesFolder();
    for (const QString& a : arguments)
        options.args.push_back(a.toStdString());
    options.zone = parser.value("zone").toLower().toStdString();
    if (options.zone.ends_with('.') && options.zone.size() > 1)
        options.zone.pop_back();
    options.date = parser.value("date").toStdString();
    options.format = parser.isSet("format") ? parser.value("format").toStdString() : "text";
    options.match = parser.value("match").toStdString();
    options.watch = parser.isSet("watch");
    options.quiet = parser.isSet("quiet");
    if (parser.isSet("max-names")) {
        bool ok = false;
        options.maxNames = parser.value("max-names").toULongLong(&ok);
        if (!ok || options.maxNames == 0)
            return usageError(
                said(QCoreApplication::translate(
                         "vellinor-zone", "--max-names takes a whole number above 0, not \"%1\""),
                     parser.value("max-names")));
    }
    if (!options.date.empty() && !isDate(options.date))
        return usageError(
            said(QCoreApplication::translate("vellinor-zone",
                                             "--date takes a date as YYYY-MM-DD, not \"%1\""),
                 QString::fromStdString(options.date)));
    if (options.format != "text" && options.format != "json" && options.format != "csv")
        return usageError(said(QCoreApplication::translate(
                                   "vellinor-zone", "unknown format \"%1\"; use text, json or csv"),
                               QString::fromStdString(options.format)));
    return std::nullopt;
}

// A usage error for an option given with a command it does not go with.
std::optional<int> checkOptionsFitCommand(const QCommandLineParser& parser, const QString& command,
                                          const ZoneCommandOptions& options)
{
    const bool importing = command == u"import";
    const bool dropping = command == u"drops";
    if ((parser.isSet("zone") || parser.isSet("date")) && !importing)
        return usageError(
            said(QCoreApplication::translate("vellinor-zone", "--zone and --date go with import")));
    if ((parser.isSet("match") || options.watch || parser.isSet("max-names")) && !dropping)
        return usageError(said(QCoreApplication::translate(
            "vellinor-zone", "--match, --watch and --max-names go with drops")));
    if (parser.isSet("format") && command != u"list")
        return usageError(
            said(QCoreApplication::translate("vellinor-zone", "--format goes with list")));
    return std::nullopt;
}

// The command's own run, or a usage error for arguments it does not take.
int runCommand(const QString& command, const ZoneCommandOptions& options)
{
    if (command == u"import") {
        if (options.args.empty())
            return usageError(said(QCoreApplication::translate(
                "vellinor-zone", "import needs at least one zone file")));
        return importCommand(options);
    }
    if (command == u"list") {
        if (!options.args.empty())
            return usageError(
                said(QCoreApplication::translate("vellinor-zone", "list takes no arguments")));
        return listCommand(options);
    }
    if (command == u"remove") {
        if (options.args.size() != 1)
            return usageError(
                said(QCoreApplication::translate("vellinor-zone", "remove takes one zone")));
        return removeCommand(options);
    }
    if (command == u"drops") {
        if (options.args.empty() || options.args.size() > 2)
            return usageError(said(QCoreApplication::translate(
                "vellinor-zone", "drops takes a zone held, or two zone files")));
        return dropsCommand(options);
    }
    return usageError(
        said(QCoreApplication::translate(
                 "vellinor-zone", "unknown command \"%1\"; use import, list, remove or drops"),
             command));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(VELLINOR_VERSION);
    installTranslations();

    QCommandLineParser parser;
    if (const std::optional<int> status = parseArguments(parser))
        return *status;
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QCoreApplication::translate(
                              "vellinor-zone", "no command; use import, list, remove or drops")
                              .toStdString());
    const QString command = positional.takeFirst();
    ZoneCommandOptions options;
    if (const std::optional<int> status = readCommandOptions(parser, positional, options))
        return *status;
    if (const std::optional<int> status = checkOptionsFitCommand(parser, command, options))
        return *status;
    return runCommand(command, options);
}
