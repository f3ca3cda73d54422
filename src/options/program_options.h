// The options of both programs, from one definition: the window program takes the
// storefront and the certificate file, the command line all of them. Parsed with
// QCommandLineParser into a plain value; a usage error is an exception with its words.
#pragma once

#include <QStringList>

class QCommandLineParser;

#include <stdexcept>
#include <string>
#include <vector>

namespace vellinor {

enum class Program { Window, CommandLine };

enum class OutputFormat { Text, Json, Csv };

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ProgramOptions {
    static constexpr int kDefaultJobs = 4;
    static constexpr int kMaxJobs = 64;

    std::string storefront; // empty: the built-in one
    std::string caFile;     // empty: the system's authorities only
    std::string currency = "USD";
    OutputFormat format = OutputFormat::Text;
    bool useProxy = false;
    std::string proxyHost; // a name or an IPv6 address without brackets
    int proxyPort = 0;
    int timeoutMs = 20000;
    int jobs = kDefaultJobs;
    bool quiet = false;
    bool onlyFree = false;          // only results on offer and, with the verdicts, not registered
    std::vector<std::string> files; // --file, in the order given
    std::vector<std::string> names; // arguments, "-" for standard input
    // The registry check.
    bool registry = false;         // --registry: check the storefront's results at their registries
    bool registryOnly = false;     // --registry-only: no storefront, NAME under each of tlds
    std::vector<std::string> tlds; // lower case, without a leading dot
    std::string rdapBootstrap;     // empty: the built-in or refreshed bootstrap file
    std::string whoisServers;      // empty: Registry/WhoisServers, else the built-in table
    bool noRegistry = false;       // the window: no registry check
    bool zones = false;            // --zones: the zones held settle the domains they list
    bool noZones = false;          // --no-zones: every domain is asked of its registry
    bool help = false;
    bool helpAll = false; // the window program: also the toolkit's options
    bool version = false;
};

// The extensions --registry-only checks when --tlds is not given.
inline const std::vector<std::string> kDefaultRegistryTlds{"com", "net", "org", "info", "biz",
                                                           "io",  "co",  "app", "dev",  "xyz"};

// Throws UsageError. The window program takes no names.
ProgramOptions parseProgramOptions(Program program, const QStringList& arguments);

// The program's options on a parser, for the toolkit's own help beside them.
void addProgramOptions(Program program, QCommandLineParser& parser);

// The --help text of the program.
std::string usageText(Program program);

} // namespace vellinor
