// The options of both programs, from one definition: the window program takes the
// storefront and the certificate file, the command line all of them. Parsed with
// QCommandLineParser into a plain value; a usage error is an exception with its words.
#pragma once

#include <QStringList>

class QCommandLineParser;

#include <cstdint>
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
    bool details = false;          // --details: the whole record, raw answers in JSON
    bool noRegistry = false;       // the window: no registry check
    bool mcp = false;              // --mcp: a Model Context Protocol server on stdin and stdout
    // The name generator.
    static constexpr std::uint64_t kDefaultMaxNames = 100000;
    std::vector<std::string> patterns; // --generate, in the order given
    std::vector<std::string> hacks;    // --hacks: words to write as domain hacks
    bool countOnly = false;            // --count: print how many names the patterns make
    std::uint64_t maxNames = kDefaultMaxNames;
    bool zones = false;   // --zones: the zones held settle the domains they list
    bool noZones = false; // --no-zones: every domain is asked of its registry
    bool help = false;
    bool helpAll = false; // the window program: also the toolkit's options
    bool version = false;
};

// The extensions --registry-only checks when --tlds is not given.
inline const std::vector<std::string> kDefaultRegistryTlds{"com", "net", "org", "info", "biz",
                                                           "io",  "co",  "app", "dev",  "xyz"};

// The command line's options that vellinor-watch refuses; it takes the others.
inline const std::vector<std::string> kWatchRefusedOptions{
    "currency", "jobs", "file", "registry", "registry-only", "tlds", "timeout", "mcp"};

// One option of a program's table as its help shows it (the shell completions are made
// from these): the name without dashes, the value's name (empty for a switch), the help.
struct OptionEntry {
    std::string name;
    std::string valueName;
    std::string help;
};
// The program's options in the order of --help, without --help and --version.
std::vector<OptionEntry> optionTable(Program program);

// Throws UsageError. The window program takes no names.
ProgramOptions parseProgramOptions(Program program, const QStringList& arguments);

// The program's options on a parser, for the toolkit's own help beside them.
void addProgramOptions(Program program, QCommandLineParser& parser);

// The --help text of the program.
std::string usageText(Program program);

} // namespace vellinor
