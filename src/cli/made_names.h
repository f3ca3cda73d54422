// The names that vellinor-cli's --generate and --hacks make: the patterns read, the hacks
// written out against the extensions the registries' tables know, and their count.
#pragma once

#include "names/pattern.h"
#include "options/program_options.h"

#include <QString>

#include <string>
#include <vector>

namespace vellinor {

struct MadeNames {
    std::vector<names::Pattern> patterns;
    std::vector<std::string> hackDomains;
    names::NameCount count; // of both, before the name rules
};

// A pattern that does not parse: what() says so in English, as the MCP answers have it; the
// command line words it again from the fault, in the person's language.
struct PatternUsageError : UsageError {
    PatternUsageError(std::string pattern, names::PatternError fault);
    std::string pattern; // with its controls made visible
    names::PatternError fault;
};

// A usage error made from a text of the catalogue (context "vellinor-cli") and its words:
// what() is the English, as the MCP answers have it; shown() words it in the person's
// language, for the command line.
struct WordedUsageError : UsageError {
    WordedUsageError(const char* text, std::vector<std::string> words);
    QString shown() const;
    const char* text;
    std::vector<std::string> words;
};

// Throws UsageError for a pattern that does not parse (with the place of the fault), a
// word with no hack, or, unless only counting, more names than --max-names.
MadeNames madeNamesOf(const ProgramOptions& options);

// The patterns read and the words' hacks written out against the tables the options name,
// with no bound; throws UsageError for a pattern that does not parse or a word with no
// hack. Without filesAllowed, a {file:PATH} part is a fault.
MadeNames readMadeNames(const std::vector<std::string>& patterns,
                        const std::vector<std::string>& hacks, const ProgramOptions& options,
                        bool filesAllowed = true);

} // namespace vellinor
