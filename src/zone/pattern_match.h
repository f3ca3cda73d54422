// Whether a name fits a name pattern of the generator's grammar: literal text, {a-z},
// {0-9}, {a-z0-9} (any class of letters and digits), {file:PATH} (a line of a word list),
// {words}, {prefix}, {suffix} (the built-in lists, when given with setBuiltInList), a
// repeat {3} or {2,4} after a part, ? after a part for optional, {{ and }} for braces.
// Matching is by positions reachable, so it is linear in the name for any pattern.
// The generator's own matcher may take this file's place: the interface is the same.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vellinor {

struct PatternFault {
    std::size_t position = 0; // byte offset in the pattern
    std::string message;
};

class NamePattern {
public:
    // Nothing, with the fault, when the pattern does not parse (or a word list cannot be
    // read).
    static std::optional<NamePattern> parse(std::string_view pattern, PatternFault* fault);
    // The whole of name (lower case, no extension) fits.
    bool matches(std::string_view name) const;

    struct Part {
        enum class Kind { Literal, Class, Words } kind = Kind::Literal;
        std::string text;                                             // Literal
        std::vector<bool> chars;                                      // Class: by byte
        std::shared_ptr<const std::unordered_set<std::string>> words; // Words
        std::vector<std::size_t> lengths;                             // Words: the lengths met
        int least = 1;
        int most = 1;
    };

private:
    std::vector<Part> m_parts;
};

// The built-in list {name} ("words", "prefix", "suffix") as the matcher sees it.
void setBuiltInList(const std::string& name, std::vector<std::string> words);

// The pattern parsed each time: for a few names; a stream of names parses once.
bool patternMatches(std::string_view pattern, std::string_view name);

} // namespace vellinor
