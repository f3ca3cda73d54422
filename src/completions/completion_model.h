// What the shell completions of one program offer, taken from the programs' one option
// table: the options with their help, which take a value and what completes it, and the
// commands of vellinor-watch.
#pragma once

#include "options/program_options.h"

#include <string>
#include <vector>

namespace vellinor::completions {

enum class ValueKind {
    None,       // a switch
    Free,       // a value nothing can guess (a host, a number)
    File,       // a file name
    Words,      // one of a fixed list of words
    Extensions, // extensions with commas (--tlds)
};

struct CompletedOption {
    std::string name; // without dashes
    char shortName = 0;
    std::string help;
    ValueKind kind = ValueKind::None;
    std::string valueName;
    std::vector<std::string> words; // ValueKind::Words
};

struct CompletedProgram {
    std::string program;  // vellinor-cli
    std::string function; // _vellinor_cli
    std::vector<CompletedOption> options;
    std::vector<std::string> commands; // vellinor-watch: add, remove, ...
    // Commands whose arguments are watched names.
    std::vector<std::string> nameCommands;
    std::vector<std::string> extensions; // --tlds
};

// vellinor, vellinor-cli, vellinor-watch or vellinor-zone; extensions are the bootstrap
// table's.
CompletedProgram completedProgram(const std::string& program,
                                  const std::vector<std::string>& extensions);

std::string bashScript(const CompletedProgram& program);
std::string zshScript(const CompletedProgram& program);
std::string fishScript(const CompletedProgram& program);

} // namespace vellinor::completions
