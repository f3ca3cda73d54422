// The word of a domain hack.
#include "names/domain_hacks.h"

namespace vellinor::names {

std::string hackWord(std::string_view word)
{
    std::string out;
    out.reserve(word.size());
    for (const char c : word) {
        const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (!((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-'))
            return {};
        out.push_back(lower);
    }
    return out;
}

} // namespace vellinor::names
