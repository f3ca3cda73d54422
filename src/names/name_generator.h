// The names of a pattern, made one at a time: nothing but the current name and a few
// counters is held, whatever the pattern's count. The last part changes fastest; a
// part's fewer repeats come before its more (fast{a-z}{1,2}: fasta ... fastz, fastaa ...).
#pragma once

#include "names/pattern.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor::names {

class NameGenerator {
public:
    explicit NameGenerator(Pattern pattern);

    NameGenerator(NameGenerator&&) noexcept = default;
    NameGenerator& operator=(NameGenerator&&) noexcept = default;
    NameGenerator(const NameGenerator&) = delete;
    NameGenerator& operator=(const NameGenerator&) = delete;

    // The next name, valid until the next call; false once every name was made.
    bool next(std::string_view& name)
    {
        // Most steps change the last byte that varies, in place.
        if (m_fastDigit && *m_fastDigit + 1 < m_fastChars.size()) {
            m_name[m_fastAt] = m_fastChars[++*m_fastDigit];
            ++m_made;
            name = m_name;
            return true;
        }
        return nextStep(name);
    }
    // Names made so far.
    std::uint64_t made() const { return m_made; }
    const Pattern& pattern() const { return m_pattern; }

private:
    struct State {
        unsigned repeats = 0;
        unsigned most = 0; // repeats allowed, 0 when the part has no choices
        std::vector<std::uint32_t> digits;
        std::size_t start = 0; // where the part's text begins in the name
    };

    // Moves part i on by one; false when it wrapped round to its first choice. *from is
    // set to the byte of the name from which it changed, when that is known.
    bool advance(std::size_t i, std::size_t* from);
    void appendFrom(std::size_t part, std::size_t digit);
    bool nextStep(std::string_view& name);

    Pattern m_pattern;
    std::vector<const ChoiceSet*> m_sets;
    std::vector<State> m_states;
    std::string m_name;
    // The last part that varies, when every part after it is fixed text and its choices
    // are single bytes: most steps then change one byte of the name in place.
    std::optional<std::size_t> m_fastPart;
    std::string m_fastChars;              // its choices, a byte each
    std::uint32_t* m_fastDigit = nullptr; // its last digit now, when it has one
    std::size_t m_fastAt = 0;             // the byte of the name that digit spells
    std::uint64_t m_made = 0;
    bool m_started = false;
    bool m_ended = false;
};

} // namespace vellinor::names
