// The completions' model: the option table with what completes each value.
#include "completions/completion_model.h"

#include "scrape/rules.h"

#include <algorithm>

namespace vellinor::completions {
namespace {

CompletedOption completedOption(const OptionEntry& entry, const std::vector<std::string>& tlds)
{
    CompletedOption option{entry.name, 0, entry.help, ValueKind::None, entry.valueName, {}};
    if (entry.valueName.empty())
        return option;
    option.kind = ValueKind::Free;
    if (entry.valueName == "FILE")
        option.kind = ValueKind::File;
    if (entry.name == "currency")
        option.words.assign(std::begin(kCurrencyCodes), std::end(kCurrencyCodes));
    if (entry.name == "format")
        option.words = {"text", "json", "csv"};
    if (!option.words.empty())
        option.kind = ValueKind::Words;
    if (entry.name == "tlds" && !tlds.empty())
        option.kind = ValueKind::Extensions;
    return option;
}

CompletedOption switchOption(const char* name, char shortName, const char* help)
{
    CompletedOption option;
    option.name = name;
    option.shortName = shortName;
    option.help = help;
    return option;
}

// vellinor-zone parses its own commands and options, which its --help lists.
CompletedProgram zoneProgram(CompletedProgram program)
{
    // Built whole: GCC 12's -Wrestrict misreads a literal assigned to a member at -O3.
    const auto valued = [](std::string name, std::string value, ValueKind kind, std::string help) {
        return CompletedOption{std::move(name), 0, std::move(help), kind, std::move(value), {}};
    };
    CompletedOption format =
        valued("format", "FORMAT", ValueKind::Words, "list: text (default), json, or csv");
    format.words = {"text", "json", "csv"};
    program.options = {
        valued("zone", "ZONE", ValueKind::Free,
               "import: the zone of a file that has no SOA record"),
        valued("date", "YYYY-MM-DD", ValueKind::Free, "import: the file's date"),
        format,
        valued("match", "PATTERN", ValueKind::Free, "drops: only names that fit a name pattern"),
        switchOption("watch", 0, "drops: add the names to the watchlist"),
        valued("max-names", "N", ValueKind::Free, "drops --watch: refuse more than N names"),
        switchOption("quiet", 0, "import: print nothing on success"),
        switchOption("help", 'h', "show this help and exit"),
        switchOption("version", 0, "show the version and exit")};
    program.commands = {"import", "list", "remove", "drops"};
    return program;
}

} // namespace

CompletedProgram completedProgram(const std::string& name,
                                  const std::vector<std::string>& extensions)
{
    CompletedProgram program;
    program.program = name;
    program.function = "_" + name;
    std::replace(program.function.begin(), program.function.end(), '-', '_');
    program.extensions = extensions;
    if (name == "vellinor-zone")
        return zoneProgram(std::move(program));
    const Program table = name == "vellinor" ? Program::Window : Program::CommandLine;
    for (const OptionEntry& entry : optionTable(table)) {
        if (name == "vellinor-watch" &&
            std::find(kWatchRefusedOptions.begin(), kWatchRefusedOptions.end(), entry.name) !=
                kWatchRefusedOptions.end())
            continue;
        program.options.push_back(completedOption(entry, extensions));
    }
    if (name == "vellinor-watch") {
        program.options.push_back(
            switchOption("once", 0, "run: run the checks that are due, then exit"));
        program.commands = {"add", "remove", "list", "history", "run"};
        program.nameCommands = {"remove", "history"};
    }
    if (name == "vellinor")
        program.options.push_back(
            switchOption("help-all", 0, "also show the toolkit's options and exit"));
    program.options.push_back(switchOption("help", 'h', "show this help and exit"));
    program.options.push_back(switchOption("version", 0, "show the version and exit"));
    return program;
}

} // namespace vellinor::completions
