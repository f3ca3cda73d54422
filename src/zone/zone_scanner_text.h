// Small text helpers of the zone scanner and its record reading.
#pragma once

#include <string_view>

namespace vellinor::zone::scan {

inline char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline bool equalsLower(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != lowerWord[i])
            return false;
    return true;
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "IN", "CH", "HS", "CS" or "CLASSnn", in any letter case.
inline bool isClass(std::string_view t)
{
    if (equalsLower(t, "in") || equalsLower(t, "ch") || equalsLower(t, "hs") ||
        equalsLower(t, "cs"))
        return true;
    if (t.size() > 5 && equalsLower(t.substr(0, 5), "class")) {
        for (const char c : t.substr(5))
            if (!isDigit(c))
                return false;
        return true;
    }
    return false;
}

} // namespace vellinor::zone::scan
