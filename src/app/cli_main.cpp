// vellinor-cli: the window's search for scripts and for many names, without a window.
#include "page_fetch.h"
#include "page_text.h"
#include "qt_https_client.h"
#include "rules.h"
#include "search_name.h"
#include "search_sequence.h"
#include "storefront_host.h"
#include "vellinor_config.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vellinor;

constexpr const char* kUsage =
    "Usage: vellinor-cli [options] NAME...\n"
    "Searches the storefront for each NAME and prints the four result trees.\n"
    "A NAME of \"-\" reads names from standard input, one a line; empty lines and lines\n"
    "beginning with # are skipped.\n"
    "\n"
    "Options:\n"
    "  --currency CODE            USD (default), CAD, AUD, EUR or GBP, any letter case\n"
    "  --format FORMAT            text (default), json, or csv\n"
    "  --proxy HOST:PORT          send the queries through this HTTP proxy\n"
    "  --storefront HOST[:PORT]   ask this storefront instead of the built-in one\n"
    "  --ca-file FILE             also trust the certificate authorities in this PEM file\n"
    "  --timeout SECONDS          the time-out of each query (default 20)\n"
    "  -h, --help                 show this help and exit\n"
    "  --version                  show the version and exit\n"
    "\n"
    "Exit status: 0 when every query got a complete answer, 1 when any query failed\n"
    "or timed out (or no storefront is set, or the results could not be written), 2 for\n"
    "a usage error (unknown option, bad currency, a name that cannot be searched).\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Format { Text, Json, Csv };

struct Options {
    std::string currency = "USD";
    Format format = Format::Text;
    bool useProxy = false;
    std::string proxyHost;
    int proxyPort = 0;
    std::string storefront;
    std::string caFile;
    int timeoutMs = PageFetch::kTimeoutMs;
    std::vector<std::string> names;
    bool help = false;
    bool version = false;
};

int parsePort(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("the port in \"" + text + "\" is not a number from 1 to 65535");
    const int port = std::stoi(text);
    if (port < 1 || port > 65535)
        throw UsageError("the port in \"" + text + "\" is not a number from 1 to 65535");
    return port;
}

Options parseOptions(const QStringList& arguments)
{
    Options options;
    bool namesOnly = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        std::string arg = arguments[i].toStdString();
        if (namesOnly || arg == "-" || arg.empty() || arg[0] != '-') {
            options.names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            namesOnly = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        std::string value;
        const auto eq = arg.find('=');
        if (eq != std::string::npos && arg.rfind("--", 0) == 0) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else if (arg == "--currency" || arg == "--format" || arg == "--proxy" ||
                   arg == "--storefront" || arg == "--ca-file" || arg == "--timeout") {
            if (i + 1 >= arguments.size())
                throw UsageError("the option " + arg + " needs a value");
            value = arguments[++i].toStdString();
        } else {
            throw UsageError("unknown option " + arg);
        }

        if (arg == "--currency") {
            std::string code;
            for (const char c : value)
                code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            if (code != "USD" && code != "CAD" && code != "AUD" && code != "EUR" && code != "GBP")
                throw UsageError("unknown currency \"" + value +
                                 "\"; use USD, CAD, AUD, EUR or GBP");
            options.currency = code;
        } else if (arg == "--format") {
            if (value == "text")
                options.format = Format::Text;
            else if (value == "json")
                options.format = Format::Json;
            else if (value == "csv")
                options.format = Format::Csv;
            else
                throw UsageError("unknown format \"" + value + "\"; use text, json or csv");
        } else if (arg == "--proxy") {
            const auto colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0)
                throw UsageError("the proxy \"" + value + "\" is not of the form HOST:PORT");
            options.useProxy = true;
            options.proxyHost = value.substr(0, colon);
            options.proxyPort = parsePort(value.substr(colon + 1));
        } else if (arg == "--storefront") {
            if (!isStorefrontHost(QString::fromStdString(value)))
                throw UsageError("the storefront \"" + value + "\" is not of the form HOST[:PORT]");
            options.storefront = value;
        } else if (arg == "--ca-file") {
            options.caFile = value;
        } else if (arg == "--timeout") {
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
                throw UsageError("the time-out \"" + value +
                                 "\" is not a number of seconds above 0 and at most 3600");
            options.timeoutMs = std::max(1, static_cast<int>(seconds * 1000));
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    return options;
}

// A JSON string; every control character (C0, DEL, C1) as a \u escape, so the text
// decodes to what it was and no terminal that shows the line acts on it.
std::string jsonString(std::string_view utf8)
{
    std::string out = "\"";
    char buf[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                std::snprintf(buf, sizeof buf, "\\u%04x", b);
                out += buf;
            } else if (b == 0xC2 && i + 1 < utf8.size() &&
                       static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                       static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(utf8[++i]));
                out += buf;
            } else {
                out.push_back(c);
            }
        }
    }
    out += '"';
    return out;
}

// A CSV cell: control characters made visible as in the text format; quoted when it
// holds a separator or a quote, or begins with a sign a spreadsheet reads as a formula.
std::string csvField(std::string_view utf8)
{
    const std::string text = withVisibleControls(utf8);
    const bool formulaSign = !text.empty() && std::string_view("=+-@").find(text.front()) !=
                                                  std::string_view::npos;
    if (!formulaSign && text.find_first_of(",\"") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out.push_back(c);
    }
    out += '"';
    return out;
}

// Writing the results failed: standard output is full, closed, or its reader has gone.
struct WriteError {
    int error = 0;
};

void writeOut(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw WriteError{errno};
}

struct NamedTree {
    const char* key;
    const ResultTree* tree;
};

// Prints one name's trees. A tree with a notice in place of its results prints none
// of them: the notice is no result, and the errors say what went wrong.
void print(const Options& options, const std::string& name, const SearchReport& report,
           bool firstName)
{
    const NamedTree trees[] = {{"common", &report.main.common},
                               {"international", &report.main.international},
                               {"premium", &report.main.premium},
                               {"smart", &report.smart}};
    std::string out;
    switch (options.format) {
    case Format::Json:
        out = "{\"name\": " + jsonString(name) + ", \"currency\": " +
              jsonString(options.currency) + ", \"status\": " + jsonString(report.status());
        for (const auto& [key, tree] : trees) {
            out += ", \"" + std::string(key) + "\": [";
            for (std::size_t i = 0; i < tree->children.size(); ++i)
                out += (i ? ", " : "") + jsonString(decodeWindows1252(tree->children[i]));
            out += "]";
        }
        out += ", \"errors\": [";
        for (std::size_t i = 0; i < report.messages.size(); ++i)
            out += (i ? ", " : "") + jsonString(report.messages[i]);
        out += "]}\n";
        break;
    case Format::Csv:
        for (const auto& [key, tree] : trees)
            for (const auto& child : tree->children)
                out += csvField(name) + "," + key + "," + csvField(decodeWindows1252(child)) +
                       "," + std::string(report.status()) + "\n";
        if (out.empty()) // every name shows up with its status, also one without results
            out = csvField(name) + ",,," + std::string(report.status()) + "\n";
        break;
    case Format::Text:
        if (!firstName)
            out += "\n";
        for (const auto& [key, tree] : trees) {
            if (tree->root.empty())
                continue;
            out += withVisibleControls(decodeWindows1252(tree->root)) + "\n";
            for (const auto& child : tree->children)
                out += "  " + withVisibleControls(decodeWindows1252(child)) + "\n";
        }
        break;
    }
    writeOut(out);
    if (options.format != Format::Json)
        for (const auto& message : report.messages)
            std::cerr << withVisibleControls(name) << ": " << withVisibleControls(message) << "\n";
}

} // namespace

int main(int argc, char* argv[])
{
    // A reader that has gone (| head -1) shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vellinor-cli");
    QCoreApplication::setApplicationVersion(VELLINOR_VERSION);

    Options options;
    try {
        options = parseOptions(QCoreApplication::arguments());
        if (!options.help && !options.version && options.names.empty())
            throw UsageError("no name to search for");
    } catch (const UsageError& error) {
        std::cerr << "vellinor-cli: " << error.what() << "\n"
                  << "Try 'vellinor-cli --help' for more information.\n";
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "vellinor-cli " << VELLINOR_VERSION << "\n";
        return 0;
    }

    QtHttpsClient client;
    if (!options.caFile.empty() && !client.addCaFile(QString::fromStdString(options.caFile))) {
        std::cerr << "vellinor-cli: no certificate could be read from " << options.caFile << "\n";
        return 2;
    }
    client.setUseHttpProxy(options.useProxy);
    client.setProxyHost(QString::fromStdString(options.proxyHost));
    if (options.useProxy)
        client.setProxyPort(options.proxyPort);

    StorefrontSettings settings = builtInStorefront();
    if (!options.storefront.empty())
        settings.host = options.storefront;
    PageFetch fetch(client, settings);
    fetch.setTimeoutInterval(options.timeoutMs);
    fetch.setCurrencyCode(options.currency);
    SearchSequence search(fetch);

    if (isPlaceholderStorefront(settings.host)) {
        std::cerr << "vellinor-cli: " << kNoStorefrontMessage << "\n";
        return 1;
    }

    bool usageError = false;
    bool incomplete = false;
    bool firstName = true;
    const auto searchName = [&](const std::string& raw) {
        const std::string name = trimName(raw);
        if (const auto problem = nameProblem(name)) {
            std::cerr << "vellinor-cli: \"" << withVisibleControls(raw) << "\": " << *problem
                      << "\n";
            usageError = true;
            return;
        }
        const SearchReport report = search.run(name);
        incomplete = incomplete || !report.complete;
        print(options, name, report, firstName);
        firstName = false;
    };

    try {
        if (options.format == Format::Csv)
            writeOut("name,tree,caption,status\n");
        for (const auto& name : options.names) {
            if (name != "-") {
                searchName(name);
                continue;
            }
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back(); // a CRLF line ending is no part of the name
                // Bytes that are no UTF-8 become U+FFFD, so every output format stays valid.
                line = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()))
                           .toStdString();
                const std::string trimmed = trimName(line);
                if (trimmed.empty() || trimmed.starts_with('#'))
                    continue; // blank lines and comments in a list of names
                searchName(line);
            }
        }
    } catch (const WriteError& failure) {
        if (failure.error == EPIPE)
            return 1; // the reader took what it wanted and went: nothing to tell
        std::cerr << "vellinor-cli: the results could not be written: "
                  << std::strerror(failure.error) << "\n";
        return 1;
    }
    if (usageError)
        return 2;
    return incomplete ? 1 : 0;
}
