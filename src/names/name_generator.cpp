// Making a pattern's names as an odometer over its parts.
#include "names/name_generator.h"

namespace vellinor::names {

NameGenerator::NameGenerator(Pattern pattern)
    : m_pattern(std::move(pattern))
{
    for (const Part& part : m_pattern.parts()) {
        const ChoiceSet* set = part.choices.get();
        State state;
        const bool none = set->items.empty();
        state.most = none ? 0 : part.maxRepeat;
        state.repeats = part.minRepeat;
        state.digits.assign(part.maxRepeat, 0);
        // A part with no choices that must appear at least once makes no names at all.
        m_ended = m_ended || (none && part.minRepeat > 0);
        m_sets.push_back(set);
        m_states.push_back(std::move(state));
    }
    for (std::size_t i = m_states.size(); i-- > 0;) {
        const Part& part = m_pattern.parts()[i];
        const bool fixed = part.choices->items.size() == 1 && part.minRepeat == part.maxRepeat;
        if (fixed)
            continue;
        if (part.choices->singleBytes) {
            m_fastPart = i;
            for (const std::string_view item : part.choices->items)
                m_fastChars.push_back(item.front());
        }
        break;
    }
}

bool NameGenerator::advance(std::size_t i, std::size_t* from)
{
    State& state = m_states[i];
    const auto choices = std::uint32_t(m_sets[i]->items.size());
    for (unsigned j = state.repeats; j-- > 0;) {
        if (++state.digits[j] < choices) {
            // Only what comes after the digit changes when every choice is one byte.
            *from = m_sets[i]->singleBytes ? state.start + j : state.start;
            return true;
        }
        state.digits[j] = 0;
    }
    *from = state.start;
    if (state.repeats < state.most) {
        ++state.repeats;
        return true;
    }
    state.repeats = m_pattern.parts()[i].minRepeat;
    return false;
}

void NameGenerator::appendFrom(std::size_t part, std::size_t digit)
{
    for (std::size_t p = part; p < m_states.size(); ++p) {
        State& state = m_states[p];
        if (p != part)
            state.start = m_name.size();
        const ChoiceSet& set = *m_sets[p];
        for (std::size_t j = p == part ? digit : 0; j < state.repeats; ++j)
            m_name.append(set.items[state.digits[j]]);
    }
}

bool NameGenerator::nextStep(std::string_view& name)
{
    if (m_ended)
        return false;
    if (!m_started) {
        m_started = true;
        appendFrom(0, 0);
    } else {
        std::size_t i = m_states.size();
        std::size_t from = 0;
        bool moved = false;
        while (i-- > 0 && !(moved = advance(i, &from))) {
        }
        if (!moved) {
            m_ended = true;
            m_fastDigit = nullptr;
            m_name.clear();
            return false;
        }
        m_name.resize(from);
        appendFrom(i, from - m_states[i].start);
    }
    if (m_fastPart) {
        State& state = m_states[*m_fastPart];
        m_fastDigit = state.repeats > 0 ? &state.digits[state.repeats - 1] : nullptr;
        m_fastAt = state.start + state.repeats - 1;
    }
    ++m_made;
    name = m_name;
    return true;
}

} // namespace vellinor::names
