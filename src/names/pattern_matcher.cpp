// Whether a name is among a pattern's names: the positions of the name that the parts so
// far can reach, carried part by part, so no choice is ever tried twice at one position.
#include "names/pattern.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace vellinor::names {

namespace {

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string foldedText(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), folded);
    return out;
}

} // namespace

struct PatternMatcher::Compiled {
    struct Step {
        std::array<bool, 256> bytes{}; // single-byte choices
        std::unordered_set<std::string> texts;
        std::vector<std::size_t> lengths; // the lengths among texts, each once
        bool singleBytes = false;
        unsigned least = 1;
        unsigned most = 1;
    };
    std::vector<Step> steps;

    // The positions reached from those in `from` by one choice of the step.
    void once(const Step& step, std::string_view name, const std::vector<char>& from,
              std::vector<char>& to) const
    {
        std::fill(to.begin(), to.end(), 0);
        for (std::size_t at = 0; at < from.size(); ++at) {
            if (!from[at])
                continue;
            if (step.singleBytes) {
                if (at < name.size() && step.bytes[static_cast<unsigned char>(name[at])])
                    to[at + 1] = 1;
                continue;
            }
            for (const std::size_t length : step.lengths)
                if (at + length <= name.size() &&
                    step.texts.count(std::string(name.substr(at, length))) != 0)
                    to[at + length] = 1;
        }
    }
};

PatternMatcher::PatternMatcher(const Pattern& pattern)
    : m_compiled(std::make_unique<Compiled>())
{
    for (const Part& part : pattern.parts()) {
        Compiled::Step step;
        step.singleBytes = part.choices->singleBytes;
        step.least = part.minRepeat;
        step.most = part.maxRepeat;
        for (const std::string_view item : part.choices->items) {
            if (step.singleBytes) {
                step.bytes[static_cast<unsigned char>(folded(item.front()))] = true;
                continue;
            }
            step.texts.insert(foldedText(item));
            if (std::find(step.lengths.begin(), step.lengths.end(), item.size()) ==
                step.lengths.end())
                step.lengths.push_back(item.size());
        }
        m_compiled->steps.push_back(std::move(step));
    }
}

PatternMatcher::~PatternMatcher() = default;
PatternMatcher::PatternMatcher(PatternMatcher&&) noexcept = default;
PatternMatcher& PatternMatcher::operator=(PatternMatcher&&) noexcept = default;

bool PatternMatcher::matches(std::string_view given) const
{
    if (given.size() > kLongestName)
        return false;
    const std::string name = foldedText(given);
    const std::size_t positions = name.size() + 1;
    std::vector<char> reached(positions, 0);
    std::vector<char> current(positions, 0);
    std::vector<char> after(positions, 0);
    std::vector<char> next(positions, 0);
    reached[0] = 1;
    for (const Compiled::Step& step : m_compiled->steps) {
        // After k choices of the part, for each k it may repeat.
        current = reached;
        std::fill(after.begin(), after.end(), 0);
        if (step.least == 0)
            after = reached;
        for (unsigned k = 1; k <= step.most; ++k) {
            m_compiled->once(step, name, current, next);
            current.swap(next);
            if (std::none_of(current.begin(), current.end(), [](char c) { return c != 0; }))
                break;
            if (k >= step.least)
                for (std::size_t at = 0; at < positions; ++at)
                    after[at] = char(after[at] | current[at]);
        }
        reached.swap(after);
        if (std::none_of(reached.begin(), reached.end(), [](char c) { return c != 0; }))
            return false;
    }
    return reached[name.size()] != 0;
}

bool patternMatches(std::string_view pattern, std::string_view name)
{
    const std::optional<Pattern> parsed = Pattern::parse(pattern);
    return parsed && PatternMatcher(*parsed).matches(name);
}

} // namespace vellinor::names
