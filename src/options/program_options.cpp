// The shared option definitions and their checks.
#include "options/program_options.h"

#include "scrape/rules.h"
#include "settings/storefront_host.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace vellinor {
namespace {

struct OptionDefinition {
    const char* name;
    const char* valueName; // nullptr: a switch
    const char* help;
    bool window;             // the window program takes it too
    bool commandLine = true; // the command-line program takes it
};

// One definition for both programs; the order is the order of --help.
constexpr std::array kOptions = {
    OptionDefinition{
        "currency", "CODE",
        QT_TRANSLATE_NOOP("ProgramOptions", "USD (default), CAD, AUD, EUR or GBP, any letter case"),
        false},
    OptionDefinition{"format", "FORMAT",
                     QT_TRANSLATE_NOOP("ProgramOptions", "text (default), json, or csv"), false},
    OptionDefinition{
        "proxy", "HOST:PORT",
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "send the queries through this HTTP proxy ([::1]:PORT for IPv6)"),
        false},
    OptionDefinition{
        "storefront", "HOST[:PORT]",
        QT_TRANSLATE_NOOP("ProgramOptions", "ask this storefront instead of the built-in one"),
        true},
    OptionDefinition{"ca-file", "FILE",
                     QT_TRANSLATE_NOOP("ProgramOptions",
                                       "also trust the certificate authorities in this PEM file"),
                     true},
    OptionDefinition{"timeout", "SECONDS",
                     QT_TRANSLATE_NOOP("ProgramOptions", "the time-out of each query (default 20)"),
                     false},
    OptionDefinition{
        "jobs", "N",
        QT_TRANSLATE_NOOP("ProgramOptions", "search at most N names at once, 1 to 64 (default 4)"),
        false},
    OptionDefinition{"file", "FILE",
                     QT_TRANSLATE_NOOP("ProgramOptions",
                                       "also read names from FILE, one a line (may be repeated)"),
                     false},
    OptionDefinition{
        "generate", "PATTERN",
        QT_TRANSLATE_NOOP(
            "ProgramOptions",
            "also search the names PATTERN makes, such as fast{a-z}{2} (may be repeated)"),
        false},
    OptionDefinition{
        "hacks", "WORD",
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "also search WORD's domain hacks, such as delicio.us (may be repeated)"),
        false},
    OptionDefinition{
        "count", nullptr,
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "print how many names the patterns and hacks make, and exit"),
        false},
    OptionDefinition{
        "max-names", "N",
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "refuse patterns that make more than N names together (default 100000)"),
        false},
    OptionDefinition{"quiet", nullptr,
                     QT_TRANSLATE_NOOP("ProgramOptions", "show no progress on standard error"),
                     false},
    OptionDefinition{
        "only-free", nullptr,
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "print only the results on offer (with --registry, also not registered)"),
        false},
    OptionDefinition{
        "registry", nullptr,
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "also ask the registries about each Common and International result"),
        false},
    OptionDefinition{"registry-only", nullptr,
                     QT_TRANSLATE_NOOP("ProgramOptions",
                                       "ask only the registries about NAME under each of --tlds"),
                     false},
    OptionDefinition{"tlds", "LIST",
                     QT_TRANSLATE_NOOP("ProgramOptions",
                                       "extensions for --registry-only, with commas (default "
                                       "com,net,org,info,biz,io,co,app,dev,xyz)"),
                     false},
    OptionDefinition{
        "details", nullptr,
        QT_TRANSLATE_NOOP(
            "ProgramOptions",
            "with the registry's verdicts, also show its whole record (registrar, dates, "
            "name servers) in text and its raw answer in JSON"),
        false},
    OptionDefinition{
        "rdap-bootstrap", "FILE",
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "take the registries' addresses from this RDAP bootstrap file only"),
        true},
    OptionDefinition{
        "whois-servers", "FILE",
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "take the WHOIS servers of extensions without RDAP from this file only"),
        true},
    OptionDefinition{
        "mcp", nullptr,
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "answer as a Model Context Protocol server on standard input and output"),
        false},
    OptionDefinition{
        "no-registry", nullptr,
        QT_TRANSLATE_NOOP("ProgramOptions", "do not ask the registries about the results"), true,
        false},
    OptionDefinition{
        "zones", nullptr,
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "take a domain a held zone lists as registered, unasked (the default "
                          "when vellinor-zone holds a zone)"),
        false},
    OptionDefinition{
        "no-zones", nullptr,
        QT_TRANSLATE_NOOP("ProgramOptions",
                          "ask the registries about every domain, also those the zones held list"),
        false},
};

// A usage error in the person's language; %1, %2... are the values, in one pass so that
// a value holding "%2" stays as it is.
template <typename... Values> UsageError refusal(const char* source, const Values&... values)
{
    const QString text = QCoreApplication::translate("ProgramOptions", source);
    if constexpr (sizeof...(Values) == 0)
        return UsageError(text.toStdString());
    else
        return UsageError(text.arg(QString::fromStdString(values)...).toStdString());
}

const char* const kBadPort =
    QT_TRANSLATE_NOOP("ProgramOptions", "The port in \"%1\" is not a number from 1 to 65535.");

// Extensions given to --tlds: letters of any script, digits and hyphens in dot-separated
// labels, lower-cased; a leading dot is allowed.
std::vector<std::string> tldsOf(const std::string& value)
{
    std::vector<std::string> tlds;
    const QStringList items = QString::fromStdString(value).split(QLatin1Char(','));
    for (QString item : items) {
        item = item.trimmed().toLower();
        if (item.startsWith(QLatin1Char('.')))
            item.remove(0, 1);
        bool fine = !item.isEmpty() && item.size() <= 63 && !item.endsWith(QLatin1Char('.')) &&
                    !item.contains(QLatin1String(".."));
        for (const QChar c : item)
            fine = fine && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.'));
        if (!fine)
            throw refusal(
                QT_TRANSLATE_NOOP("ProgramOptions",
                                  "--tlds takes extensions such as com,net,org, not \"%1\"."),
                value);
        tlds.push_back(item.toStdString());
    }
    return tlds;
}

int portOf(const std::string& text)
{
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        throw refusal(kBadPort, text);
    const int port = std::stoi(text);
    if (port < 1 || port > 65535)
        throw refusal(kBadPort, text);
    return port;
}

// HOST:PORT or [IPv6]:PORT; nothing else (no scheme, no user, no path).
void readProxy(const std::string& value, ProgramOptions& options)
{
    const auto refuse = [&value] {
        return refusal(
            QT_TRANSLATE_NOOP("ProgramOptions", "The proxy \"%1\" is not of the form HOST:PORT."),
            value);
    };
    std::string host;
    std::string port;
    if (value.starts_with('[')) {
        const auto close = value.find(']');
        if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':')
            throw refuse();
        host = value.substr(1, close - 1);
        port = value.substr(close + 2);
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            throw refuse();
    } else {
        const auto colon = value.rfind(':');
        if (colon == std::string::npos || colon == 0)
            throw refuse();
        host = value.substr(0, colon);
        port = value.substr(colon + 1);
        // A name or an IPv4 address: letters, digits, hyphens and dots only.
        const bool plain = std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
        });
        if (!plain)
            throw refuse();
    }
    options.useProxy = true;
    options.proxyHost = host;
    options.proxyPort = portOf(port);
}

int timeoutOf(const std::string& value)
{
    double seconds = 0;
    try {
        std::size_t used = 0;
        seconds = std::stod(value, &used);
        if (used != value.size())
            seconds = 0;
    } catch (const std::exception&) {
        seconds = 0;
    }
    if (!(seconds > 0) || seconds > 3600)
        throw refusal(
            QT_TRANSLATE_NOOP(
                "ProgramOptions",
                "The time-out \"%1\" is not a number of seconds above 0 and at most 3600."),
            value);
    return std::max(1, static_cast<int>(seconds * 1000));
}

std::uint64_t maxNamesOf(const std::string& value)
{
    if (value.empty() || value.size() > 12 ||
        value.find_first_not_of("0123456789") != std::string::npos || std::stoull(value) == 0)
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--max-names takes a whole number above 0, not \"%1\"."),
                      value);
    return std::stoull(value);
}

int jobsOf(const std::string& value)
{
    const auto refuse = [&value] {
        return refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                         "--jobs takes a whole number from 1 to %1, not \"%2\"."),
                       std::to_string(ProgramOptions::kMaxJobs), value);
    };
    if (value.empty() || value.size() > 3 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        throw refuse();
    const int jobs = std::stoi(value);
    if (jobs < 1 || jobs > ProgramOptions::kMaxJobs)
        throw refuse();
    return jobs;
}

} // namespace

void addProgramOptions(Program program, QCommandLineParser& parser)
{
    for (const OptionDefinition& option : kOptions) {
        if ((program == Program::Window && !option.window) ||
            (program == Program::CommandLine && !option.commandLine))
            continue;
        parser.addOption(QCommandLineOption(
            QString::fromLatin1(option.name),
            QCoreApplication::translate("ProgramOptions", option.help),
            option.valueName ? QString::fromLatin1(option.valueName) : QString()));
    }
}

std::vector<OptionEntry> optionTable(Program program)
{
    std::vector<OptionEntry> table;
    for (const OptionDefinition& option : kOptions)
        if ((program == Program::Window && option.window) ||
            (program == Program::CommandLine && option.commandLine))
            table.push_back({option.name, option.valueName ? option.valueName : "", option.help});
    return table;
}

ProgramOptions parseProgramOptions(Program program, const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
    if (program == Program::Window) {
        // The toolkit's own spellings of the two.
        parser.addOption(
            QCommandLineOption(QStringList{QStringLiteral("?"), QStringLiteral("help-all")}));
        parser.addOption(QCommandLineOption(QStringLiteral("v")));
    }
    addProgramOptions(program, parser);

    if (!parser.parse(arguments)) {
        // The toolkit's own wording ("Unknown option 'x'.") is put in the programs' words.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString name = unknown.constFirst();
            throw refusal(QT_TRANSLATE_NOOP("ProgramOptions", "Unknown option %1."),
                          std::string(name.size() > 1 ? "--" : "-") + name.toStdString());
        }
        // The only other fault is a value-taking option at the end.
        const QString text = parser.errorText();
        const auto open = text.indexOf(QLatin1Char('\''));
        const auto close = text.lastIndexOf(QLatin1Char('\''));
        const QString option =
            open >= 0 && close > open ? text.mid(open + 1, close - open - 1) : text;
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions", "The option %1 needs a value."),
                      option.toStdString());
    }

    ProgramOptions options;
    const auto value = [&parser](const char* name) {
        return parser.value(QString::fromLatin1(name)).toStdString();
    };
    const auto isSet = [&parser](const char* name) {
        return parser.isSet(QString::fromLatin1(name));
    };
    options.help = isSet("help");
    options.helpAll = program == Program::Window && isSet("help-all");
    options.version = isSet("version") || (program == Program::Window && isSet("v"));

    if (isSet("storefront")) {
        options.storefront = value("storefront");
        if (!isStorefrontHost(QString::fromStdString(options.storefront))) {
            if (program == Program::Window)
                throw refusal(
                    QT_TRANSLATE_NOOP("ProgramOptions",
                                      "--storefront takes HOST or HOST:PORT, not \"%1\"."),
                    options.storefront);
            throw refusal(
                QT_TRANSLATE_NOOP("ProgramOptions",
                                  "The storefront \"%1\" is not of the form HOST[:PORT]."),
                options.storefront);
        }
    }
    if (isSet("ca-file"))
        options.caFile = value("ca-file");
    if (isSet("rdap-bootstrap"))
        options.rdapBootstrap = value("rdap-bootstrap");
    if (isSet("whois-servers"))
        options.whoisServers = value("whois-servers");
    options.noRegistry = program == Program::Window && isSet("no-registry");

    if (program == Program::Window) {
        if (!parser.positionalArguments().isEmpty())
            throw refusal(
                QT_TRANSLATE_NOOP(
                    "ProgramOptions",
                    "Unexpected argument \"%1\"; the window takes no names (see --help)."),
                parser.positionalArguments().constFirst().toStdString());
        return options;
    }

    if (isSet("currency")) {
        const std::string given = value("currency");
        std::string code;
        for (const char c : given)
            code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (!isCurrencyCode(code))
            throw refusal(
                QT_TRANSLATE_NOOP("ProgramOptions",
                                  "Unknown currency \"%1\"; use USD, CAD, AUD, EUR or GBP."),
                given);
        options.currency = code;
    }
    if (isSet("format")) {
        const std::string given = value("format");
        if (given == "text")
            options.format = OutputFormat::Text;
        else if (given == "json")
            options.format = OutputFormat::Json;
        else if (given == "csv")
            options.format = OutputFormat::Csv;
        else
            throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                            "Unknown format \"%1\"; use text, json or csv."),
                          given);
    }
    if (isSet("proxy"))
        readProxy(value("proxy"), options);
    if (isSet("timeout"))
        options.timeoutMs = timeoutOf(value("timeout"));
    if (isSet("jobs"))
        options.jobs = jobsOf(value("jobs"));
    options.quiet = isSet("quiet");
    options.onlyFree = isSet("only-free");
    options.registry = isSet("registry");
    options.registryOnly = isSet("registry-only");
    options.details = isSet("details");
    if (isSet("tlds") && !options.registryOnly)
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions", "--tlds goes with --registry-only."));
    options.tlds = isSet("tlds") ? tldsOf(value("tlds")) : kDefaultRegistryTlds;
    if (options.registry && options.registryOnly)
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--registry and --registry-only exclude each other."));
    if (options.details && !options.registry && !options.registryOnly)
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--details goes with --registry or --registry-only."));
    options.zones = isSet("zones");
    options.noZones = isSet("no-zones");
    if (options.zones && options.noZones)
        throw refusal(
            QT_TRANSLATE_NOOP("ProgramOptions", "--zones and --no-zones exclude each other."));
    if (options.zones && !options.registry && !options.registryOnly && !isSet("mcp"))
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--zones goes with --registry, --registry-only or --mcp."));
    for (const QString& file : parser.values(QStringLiteral("file")))
        options.files.push_back(file.toStdString());
    for (const QString& pattern : parser.values(QStringLiteral("generate")))
        options.patterns.push_back(pattern.toStdString());
    for (const QString& word : parser.values(QStringLiteral("hacks")))
        options.hacks.push_back(word.toStdString());
    options.countOnly = isSet("count");
    if (options.countOnly && options.patterns.empty() && options.hacks.empty())
        throw refusal(
            QT_TRANSLATE_NOOP("ProgramOptions", "--count goes with --generate or --hacks."));
    if (isSet("max-names"))
        options.maxNames = maxNamesOf(value("max-names"));
    for (const QString& name : parser.positionalArguments())
        options.names.push_back(name.toStdString());
    options.mcp = isSet("mcp");
    if (options.mcp && (!options.names.empty() || !options.files.empty()))
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--mcp takes no names: the assistant asks for them."));
    return options;
}

std::string usageText(Program program)
{
    const auto said = [](const char* source) {
        return QCoreApplication::translate("ProgramOptions", source).toStdString();
    };
    std::string text;
    if (program == Program::Window) {
        text = said(QT_TRANSLATE_NOOP("ProgramOptions", "Usage: vellinor [options]\n"
                                                        "Finds available domain names.\n\n"
                                                        "Options:\n"));
    } else {
        text = said(QT_TRANSLATE_NOOP(
            "ProgramOptions",
            "Usage: vellinor-cli [options] NAME...\n"
            "Searches the storefront for each NAME and prints the four result trees.\n"
            "A NAME of \"-\" reads names from standard input, one a line; empty lines and lines\n"
            "beginning with # are skipped. Names of the arguments come first, then those of\n"
            "each --file, then those --generate and --hacks make. Results come out in the\n"
            "order of the names.\n"
            "\n"
            "Options:\n"));
    }
    for (const OptionDefinition& option : kOptions) {
        if ((program == Program::Window && !option.window) ||
            (program == Program::CommandLine && !option.commandLine))
            continue;
        std::string left = std::string("  --") + option.name;
        if (option.valueName)
            left += std::string(" ") + option.valueName;
        left.resize(std::max<std::size_t>(left.size() + 1, 29), ' ');
        text += left + said(option.help) + "\n";
    }
    text += "  -h, --help                 " +
            said(QT_TRANSLATE_NOOP("ProgramOptions", "show this help and exit")) + "\n" +
            "  --version                  " +
            said(QT_TRANSLATE_NOOP("ProgramOptions", "show the version and exit")) + "\n";
    if (program == Program::CommandLine)
        text += said(QT_TRANSLATE_NOOP(
            "ProgramOptions",
            "\n"
            "Progress (names done, rate, time left) is shown on standard error when it is a\n"
            "terminal and more than one name is searched.\n"
            "\n"
            "Exit status: 0 when every query got a complete answer, 1 when any query failed\n"
            "or timed out (or no storefront is set, or the results could not be written), 2 for\n"
            "a usage error (unknown option, bad currency, a name that cannot be searched, a\n"
            "--file that cannot be read, a pattern that does not parse or makes more than\n"
            "--max-names), 130 when interrupted (Ctrl-C or SIGTERM).\n"
            "With --registry-only: 0 when every domain has a verdict other than unknown,\n"
            "1 otherwise, 2 for a usage error.\n"));
    return text;
}

} // namespace vellinor
