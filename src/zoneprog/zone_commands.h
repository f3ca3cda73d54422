// vellinor-zone's commands, each returning the program's exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellinor::zone {

struct ZoneCommandOptions {
    std::string folder;            // the zones' data folder
    std::vector<std::string> args; // after the command
    std::string zone;              // import: --zone
    std::string date;              // import: --date
    std::string format = "text";   // list: text, json, csv
    std::string match;             // drops: --match
    bool watch = false;            // drops: --watch
    std::uint64_t maxNames = 100000;
    bool quiet = false;
};

inline constexpr const char* kProgram = "vellinor-zone";

int importCommand(const ZoneCommandOptions& options);
int listCommand(const ZoneCommandOptions& options);
int removeCommand(const ZoneCommandOptions& options);
int dropsCommand(const ZoneCommandOptions& options);

// 12,345,678
std::string withThousands(std::uint64_t n);

} // namespace vellinor::zone
