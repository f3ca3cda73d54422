// The bash completion script of a program.
#include "completions/completion_model.h"

namespace vellinor::completions {
namespace {

std::string joined(const std::vector<std::string>& words, const char* between = " ")
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : between) + word;
    return out;
}

std::vector<std::string> optionWords(const CompletedProgram& program)
{
    std::vector<std::string> words;
    for (const CompletedOption& option : program.options) {
        if (option.shortName)
            words.push_back(std::string("-") + option.shortName);
        words.push_back("--" + option.name);
    }
    return words;
}

// The case branches that complete an option's value; the words are the program's own.
std::string valueCases(const CompletedProgram& program)
{
    std::string files;
    std::string free;
    std::string out;
    for (const CompletedOption& option : program.options) {
        const std::string name = "--" + option.name;
        switch (option.kind) {
        case ValueKind::None:
            break;
        case ValueKind::Free:
            free += (free.empty() ? "" : "|") + name;
            break;
        case ValueKind::File:
            files += (files.empty() ? "" : "|") + name;
            break;
        case ValueKind::Words:
            // Currencies are taken in any letter case.
            out += "        " + name + ")\n            COMPREPLY=($(compgen -W '" +
                   joined(option.words) + "' -- " +
                   (option.name == "currency" ? "\"${cur^^}\"" : "\"$cur\"") +
                   "))\n            return ;;\n";
            break;
        case ValueKind::Extensions:
            out += "        " + name + ")\n            " + program.function +
                   "_extensions\n            return ;;\n";
            break;
        }
    }
    if (!files.empty())
        out += "        " + files +
               ")\n            compopt -o filenames 2>/dev/null\n"
               "            COMPREPLY=($(compgen -f -- \"$cur\"))\n            return ;;\n";
    if (!free.empty())
        out += "        " + free + ")\n            return ;;\n";
    return out;
}

std::string valueOptions(const CompletedProgram& program)
{
    std::vector<std::string> names;
    for (const CompletedOption& option : program.options)
        if (option.kind != ValueKind::None)
            names.push_back("--" + option.name);
    return joined(names);
}

} // namespace

std::string bashScript(const CompletedProgram& program)
{
    const std::string& f = program.function;
    std::string out = "# bash completion of " + program.program +
                      ", made at build time from its option table.\n\n";
    if (!program.extensions.empty())
        out += f + "_extension_list='" + joined(program.extensions) + "'\n\n" + f +
               "_extensions()\n{\n"
               "    # A list with commas: the extension after the last comma completes.\n"
               "    local done=\"\" last=$cur\n"
               "    [[ $cur == *,* ]] && done=${cur%,*}, last=${cur##*,}\n"
               "    local candidate\n"
               "    COMPREPLY=()\n"
               "    for candidate in $(compgen -W \"$" +
               f +
               "_extension_list\" -- \"${last,,}\"); do\n"
               "        COMPREPLY+=(\"$done$candidate\")\n"
               "    done\n}\n\n";
    if (!program.nameCommands.empty())
        out += f + "_names()\n{\n"
                   "    # The watched names, as the program lists them; only plain domain names\n"
                   "    # are offered, so nothing of the file reaches the shell's expansion.\n"
                   "    local names\n"
                   "    names=$(\"${COMP_WORDS[0]}\" list --format csv 2>/dev/null | tail -n +2 |\n"
                   "        cut -d, -f1 | grep -E '^[a-z0-9][a-z0-9.-]*$')\n"
                   "    COMPREPLY=($(compgen -W \"$names\" -- \"${cur,,}\"))\n}\n\n";
    out += f +
           "()\n{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\"\n"
           "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    # --option=value: bash splits at the =.\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur=\"\"\n"
           "    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
           "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
           "    fi\n"
           "    COMPREPLY=()\n"
           "    case $prev in\n" +
           valueCases(program) + "    esac\n";
    if (!program.commands.empty())
        out += "    local i command=\"\" value_options=' " + valueOptions(program) +
               " '\n"
               "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
               "        local word=${COMP_WORDS[i]}\n"
               "        if [[ $word == -* || $word == = ]]; then\n"
               "            [[ $value_options == *\" $word \"* && ${COMP_WORDS[i + 1]} != = ]] && "
               "((i++))\n"
               "            continue\n"
               "        fi\n"
               "        [[ ${COMP_WORDS[i - 1]} == = ]] && continue\n"
               "        command=$word\n"
               "        break\n"
               "    done\n"
               "    if [[ -z $command && $cur != -* ]]; then\n"
               "        COMPREPLY=($(compgen -W '" +
               joined(program.commands) +
               "' -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    case $command in\n"
               "        " +
               joined(program.nameCommands, "|") + ")\n" + "            [[ $cur != -* ]] && " + f +
               "_names && return ;;\n" + "    esac\n";
    out += "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" +
           joined(optionWords(program)) +
           "' -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -F " +
           f + " " + program.program + "\n";
    return out;
}

} // namespace vellinor::completions
