// The zsh and fish completion scripts of a program.
#include "completions/completion_model.h"

namespace vellinor::completions {
namespace {

std::string joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// Text inside single quotes: ' ends them, so it is written '\''.
std::string singleQuoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An _arguments description: brackets and colons are _arguments' own signs.
std::string zshDescription(const std::string& help)
{
    std::string out;
    for (const char c : help) {
        if (c == '[' || c == ']' || c == ':' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string zshAction(const CompletedProgram& program, const CompletedOption& option)
{
    switch (option.kind) {
    case ValueKind::None:
        return "";
    case ValueKind::Free:
        return ":" + option.valueName + ": ";
    case ValueKind::File:
        return ":" + option.valueName + ":_files";
    case ValueKind::Words:
        return ":" + option.valueName + ":(" + joined(option.words) + ")";
    case ValueKind::Extensions:
        return ":" + option.valueName + ":" + program.function + "_extensions";
    }
    return "";
}

std::string fishQuoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

} // namespace

std::string zshScript(const CompletedProgram& program)
{
    const std::string& f = program.function;
    std::string out = "#compdef " + program.program + "\n# zsh completion of " + program.program +
                      ", made at build time from its option table.\n\n";
    if (!program.extensions.empty())
        out += f + "_extensions() {\n  local -a extensions\n  extensions=(" +
               joined(program.extensions) + ")\n  _sequence -s , compadd - $extensions\n}\n\n";
    if (!program.nameCommands.empty())
        out += f +
               "_names() {\n"
               "  # Only plain domain names of the list are offered.\n"
               "  local -a names\n"
               "  names=(${(f)\"$(_call_program names ${words[1]} list --format csv 2>/dev/null |\n"
               "    tail -n +2 | cut -d, -f1 | grep -E '^[a-z0-9][a-z0-9.-]*$')\"})\n"
               "  compadd -a names\n}\n\n";
    out += f + "() {\n  local state\n  _arguments -s \\\n";
    for (const CompletedOption& option : program.options) {
        // Appended piece by piece: GCC 12 warns wrongly on "[" + text at -O3.
        std::string entry(1, '[');
        entry.append(zshDescription(option.help)).append(1, ']').append(zshAction(program, option));
        const std::string equals = option.kind == ValueKind::None ? "" : "=";
        if (option.shortName)
            out +=
                "    " +
                singleQuoted("(-" + std::string(1, option.shortName) + " --" + option.name + ")") +
                "{-" + std::string(1, option.shortName) + ",--" + option.name + "}" +
                singleQuoted(entry) + " \\\n";
        else
            out += "    " + singleQuoted("--" + option.name + equals + entry) + " \\\n";
    }
    if (!program.commands.empty()) {
        std::string nameCommands;
        for (const std::string& command : program.nameCommands)
            nameCommands += (nameCommands.empty() ? "" : "|") + command;
        out += "    '1:command:(" + joined(program.commands) + ")' \\\n    '*:name:->names'\n";
        out += "  [[ $state == names ]] && (( ${words[(I)(" + nameCommands + ")]} )) && " + f +
               "_names\n";
    } else {
        out += "    '*:name: '\n";
    }
    out += "}\n\n" + f + " \"$@\"\n";
    return out;
}

std::string fishScript(const CompletedProgram& program)
{
    const std::string& p = program.program;
    const std::string f = "_" + program.function; // __vellinor_cli
    std::string out =
        "# fish completion of " + p + ", made at build time from its option table.\n\n";
    out += "complete -c " + p + " -f\n";
    if (!program.extensions.empty())
        out += "function " + f +
               "_extensions\n"
               "    set -l done (string match -r '^.*,' -- (commandline -ct))\n"
               "    for extension in " +
               joined(program.extensions) +
               "\n"
               "        echo $done$extension\n"
               "    end\nend\n";
    if (!program.nameCommands.empty())
        out += "function " + f +
               "_names\n"
               "    # Only plain domain names of the list are offered.\n"
               "    set -l program (commandline -opc)[1]\n"
               "    $program list --format csv 2>/dev/null | tail -n +2 | cut -d, -f1 |\n"
               "        string match -r '^[a-z0-9][a-z0-9.-]*$'\nend\n";
    for (const CompletedOption& option : program.options) {
        std::string line = "complete -c " + p;
        if (option.shortName)
            line += std::string(" -s ") + option.shortName;
        line += " -l " + option.name;
        switch (option.kind) {
        case ValueKind::None:
            break;
        case ValueKind::Free:
            line += " -x";
            break;
        case ValueKind::File:
            line += " -r -F";
            break;
        case ValueKind::Words:
            line += " -x -a " + fishQuoted(joined(option.words));
            break;
        case ValueKind::Extensions:
            line += " -x -a '(" + f + "_extensions)'";
            break;
        }
        out += line + " -d " + fishQuoted(option.help) + "\n";
    }
    if (!program.commands.empty()) {
        out += "complete -c " + p + " -n __fish_use_subcommand -a " +
               fishQuoted(joined(program.commands)) + "\n";
        out += "complete -c " + p + " -n " +
               fishQuoted("__fish_seen_subcommand_from " + joined(program.nameCommands)) +
               " -a '(" + f + "_names)'\n";
    }
    return out;
}

} // namespace vellinor::completions
