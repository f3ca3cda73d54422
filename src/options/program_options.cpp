// The shared option definitions and their checks.
#include "options/program_options.h"

#include "options/option_values.h"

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

using optionValue::jobsOf;
using optionValue::maxNamesOf;
using optionValue::readProxy;
using optionValue::refusal;
using optionValue::timeoutOf;
using optionValue::tldsOf;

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

namespace {

// The parsed arguments, asked by option name.
struct Parsed {
    const QCommandLineParser& parser;

    std::string value(const char* name) const
    {
        return parser.value(QString::fromLatin1(name)).toStdString();
    }
    bool isSet(const char* name) const { return parser.isSet(QString::fromLatin1(name)); }
    QStringList values(const char* name) const { return parser.values(QString::fromLatin1(name)); }
};

// The program's options in the parser, the arguments parsed; a fault in the programs' words.
void parseArguments(Program program, const QStringList& arguments, QCommandLineParser& parser)
{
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
}

// The options both programs take.
void readSharedOptions(Program program, const Parsed& parsed, ProgramOptions& options)
{
    options.help = parsed.isSet("help");
    options.helpAll = program == Program::Window && parsed.isSet("help-all");
    options.version = parsed.isSet("version") || (program == Program::Window && parsed.isSet("v"));

    if (parsed.isSet("storefront")) {
        options.storefront = parsed.value("storefront");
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
    if (parsed.isSet("ca-file"))
        options.caFile = parsed.value("ca-file");
    if (parsed.isSet("rdap-bootstrap"))
        options.rdapBootstrap = parsed.value("rdap-bootstrap");
    if (parsed.isSet("whois-servers"))
        options.whoisServers = parsed.value("whois-servers");
    options.noRegistry = program == Program::Window && parsed.isSet("no-registry");
}

// How the command line asks and answers: currency, format, proxy, time-out, jobs.
void readSearchOptions(const Parsed& parsed, ProgramOptions& options)
{
    if (parsed.isSet("currency")) {
        const std::string given = parsed.value("currency");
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
    if (parsed.isSet("format")) {
        const std::string given = parsed.value("format");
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
    if (parsed.isSet("proxy"))
        readProxy(parsed.value("proxy"), options);
    if (parsed.isSet("timeout"))
        options.timeoutMs = timeoutOf(parsed.value("timeout"));
    if (parsed.isSet("jobs"))
        options.jobs = jobsOf(parsed.value("jobs"));
    options.quiet = parsed.isSet("quiet");
    options.onlyFree = parsed.isSet("only-free");
}

void readRegistryOptions(const Parsed& parsed, ProgramOptions& options)
{
    options.registry = parsed.isSet("registry");
    options.registryOnly = parsed.isSet("registry-only");
    options.details = parsed.isSet("details");
    if (parsed.isSet("tlds") && !options.registryOnly)
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions", "--tlds goes with --registry-only."));
    options.tlds = parsed.isSet("tlds") ? tldsOf(parsed.value("tlds")) : kDefaultRegistryTlds;
    if (options.registry && options.registryOnly)
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--registry and --registry-only exclude each other."));
    if (options.details && !options.registry && !options.registryOnly)
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--details goes with --registry or --registry-only."));
    options.zones = parsed.isSet("zones");
    options.noZones = parsed.isSet("no-zones");
    if (options.zones && options.noZones)
        throw refusal(
            QT_TRANSLATE_NOOP("ProgramOptions", "--zones and --no-zones exclude each other."));
    if (options.zones && !options.registry && !options.registryOnly && !parsed.isSet("mcp"))
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--zones goes with --registry, --registry-only or --mcp."));
}

// The names to search: given, in files, made by patterns and hacks; or none, for --mcp.
void readNameOptions(const Parsed& parsed, ProgramOptions& options)
{
    for (const QString& file : parsed.values("file"))
        options.files.push_back(file.toStdString());
    for (const QString& pattern : parsed.values("generate"))
        options.patterns.push_back(pattern.toStdString());
    for (const QString& word : parsed.values("hacks"))
        options.hacks.push_back(word.toStdString());
    options.countOnly = parsed.isSet("count");
    if (options.countOnly && options.patterns.empty() && options.hacks.empty())
        throw refusal(
            QT_TRANSLATE_NOOP("ProgramOptions", "--count goes with --generate or --hacks."));
    if (parsed.isSet("max-names"))
        options.maxNames = maxNamesOf(parsed.value("max-names"));
    for (const QString& name : parsed.parser.positionalArguments())
        options.names.push_back(name.toStdString());
    options.mcp = parsed.isSet("mcp");
    if (options.mcp && (!options.names.empty() || !options.files.empty()))
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--mcp takes no names: the assistant asks for them."));
}

} // namespace

ProgramOptions parseProgramOptions(Program program, const QStringList& arguments)
{
    QCommandLineParser parser;
    parseArguments(program, arguments, parser);
    const Parsed parsed{parser};
    ProgramOptions options;
    readSharedOptions(program, parsed, options);
    if (program == Program::Window) {
        if (!parser.positionalArguments().isEmpty())
            throw refusal(
                QT_TRANSLATE_NOOP(
                    "ProgramOptions",
                    "Unexpected argument \"%1\"; the window takes no names (see --help)."),
                parser.positionalArguments().constFirst().toStdString());
        return options;
    }

    readSearchOptions(parsed, options);
    readRegistryOptions(parsed, options);
    readNameOptions(parsed, options);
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
