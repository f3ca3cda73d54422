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

} // namespace

CompletedProgram completedProgram(const std::string& name,
                                  const std::vector<std::string>& extensions)
{
    CompletedProgram program;
    program.program = name;
    program.function = "_" + name;
    std::replace(program.function.begin(), program.function.end(), '-', '_');
    program.extensions = extensions;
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
