// Domain hacks: a word whose ending is an extension, written as a domain (delicio.us).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellinor::names {

// Every split of word (lower-cased ASCII letters, digits and hyphens) into a name of at
// least one character and an ending that isExtension knows, longest name first; nothing
// when the word holds anything else. isExtension is asked about single labels only.
template <typename Known>
std::vector<std::string> domainHacks(std::string_view word, const Known& isExtension);

// The word as hacks take it: ASCII letters lower-cased; empty when it holds other than
// letters, digits and hyphens.
std::string hackWord(std::string_view word);

template <typename Known>
std::vector<std::string> domainHacks(std::string_view given, const Known& isExtension)
{
    const std::string word = hackWord(given);
    std::vector<std::string> hacks;
    // An extension has two letters at least; the name keeps one character at least and
    // neither ends nor begins with a hyphen.
    for (std::size_t cut = word.size() >= 2 ? word.size() - 2 : 0; cut >= 1; --cut) {
        const std::string_view name = std::string_view(word).substr(0, cut);
        const std::string_view ending = std::string_view(word).substr(cut);
        if (name.back() == '-' || ending.front() == '-' || ending.back() == '-')
            continue;
        if (isExtension(ending))
            hacks.push_back(std::string(name) + "." + std::string(ending));
    }
    return hacks;
}

} // namespace vellinor::names
