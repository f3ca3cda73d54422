// Name patterns: literal text with parts in braces ({a-z}, {0-9}, {words}, {file:PATH},
// {fast,quick}), each part repeated by {3} or {2,4} or made optional by ?. A pattern is
// read once into a Pattern; names come from it one at a time (name_generator.h), and a
// PatternMatcher says whether a name is among them. Standard C++ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor::names {

// What one part can be, in the order the names take them. The texts are views into
// storage that the set keeps alive (or into built-in lists that live for the program).
struct ChoiceSet {
    std::vector<std::string_view> items;
    bool singleBytes = false; // every item is one byte long
    std::shared_ptr<const std::string> storage;
};

struct Part {
    std::shared_ptr<const ChoiceSet> choices;
    unsigned minRepeat = 1;
    unsigned maxRepeat = 1;
    std::size_t column = 1; // where the part begins in the pattern, in characters from 1
};

// A count of names that may not fit in 64 bits.
struct NameCount {
    std::uint64_t value = 0;
    bool overflow = false; // more than value can hold; value is then the largest uint64

    // "1,234,567", or "more than 18,446,744,073,709,551,615".
    std::string text() const;
    bool exceeds(std::uint64_t limit) const { return overflow || value > limit; }
};

// What is wrong with a pattern, for a caller that words it itself (in another language).
// The values are kept: the catalogue of the programs' texts is indexed by them.
enum class PatternFault : int {
    TooLong, // the most bytes
    Empty,
    StrayClosingBrace,
    NotUtf8,
    RepeatOfNothing, // the repeat as written
    SecondRepeat,
    UnclosedBrace,
    BraceInsidePart,
    EmptyPart,
    FileNotTaken,
    TooManyRepeats, // the most repeats
    NoRepeat,
    RepeatsReversed,
    FileWithoutPath,
    WordListUnreadable, // the path, why
    EmptyAlternative,
    UnknownNamedPart, // the name, its letters with commas between
    UpperCaseClass,
    NotInClass,
    BadRange,
};
inline constexpr int kPatternFaults = int(PatternFault::BadRange) + 1;

struct PatternError {
    std::size_t column = 1; // the character (from 1) where the fault is
    std::string reason;     // in words, without the pattern
    PatternFault fault = PatternFault::Empty;
    std::vector<std::string> arguments; // the words that reason is made with, in order

    // "at character 5: the brace opened there is not closed"
    std::string message() const;
};

class Pattern {
public:
    static constexpr unsigned kMostRepeats = 63; // a label's length
    static constexpr std::size_t kLongestPattern = 4096;
    static constexpr std::size_t kLargestWordFile = 64u * 1024u * 1024u;

    // Reads a pattern (UTF-8). A {file:PATH} part reads its file at once (relative paths
    // from the working folder); a file that cannot be read is a fault at that part.
    static std::optional<Pattern> parse(std::string_view text, PatternError* error = nullptr);
    // The same, with a {file:PATH} part a fault: for patterns from someone who may not
    // read this machine's files.
    static std::optional<Pattern> parseWithoutFiles(std::string_view text,
                                                    PatternError* error = nullptr);

    const std::string& text() const { return m_text; }
    const std::vector<Part>& parts() const { return m_parts; }
    // How many names the pattern makes: different choices that spell the same name
    // (a?a?) are counted, and made, each time.
    NameCount count() const;

private:
    std::string m_text;
    std::vector<Part> m_parts;
    friend class PatternReader;
};

// Whether a name is one that a pattern makes, with ASCII letters compared without case.
// Work is bounded by the pattern's parts times the name's length squared (names are
// bounded: longer than kLongestName never match).
class PatternMatcher {
public:
    static constexpr std::size_t kLongestName = 1024;

    explicit PatternMatcher(const Pattern& pattern);
    ~PatternMatcher();
    PatternMatcher(PatternMatcher&&) noexcept;
    PatternMatcher& operator=(PatternMatcher&&) noexcept;

    bool matches(std::string_view name) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

// For a single question: false also when the pattern does not parse.
bool patternMatches(std::string_view pattern, std::string_view name);

} // namespace vellinor::names
