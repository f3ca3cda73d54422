// Text-matching primitives.
#include "matching.h"

namespace vellinor {

std::string_view FindInBetween(std::string_view Data, std::string_view strTxt1,
                               std::string_view strTxt2, std::int32_t lStart) noexcept
{
    const std::size_t from = lStart > 1 ? static_cast<std::size_t>(lStart) - 1 : 0;
    if (from > Data.size())
        return kNotFound;
    const std::size_t p1 = Data.find(strTxt1, from);
    if (p1 == std::string_view::npos)
        return kNotFound;
    const std::size_t s = p1 + strTxt1.size();
    const std::size_t p2 = Data.find(strTxt2, s);
    if (p2 == std::string_view::npos)
        return kNotFound;
    return Data.substr(s, p2 - s);
}

std::vector<std::string_view> FindTagsBetweenHTMLTags(std::string_view Data,
                                                      std::string_view strFirstTag,
                                                      std::string_view strFirstTagEnd,
                                                      std::string_view strLastTag)
{
    std::vector<std::string_view> elements;
    std::size_t scan = 0;
    for (;;) {
        const std::size_t p1 = Data.find(strFirstTag, scan);
        if (p1 == std::string_view::npos)
            break;
        const std::size_t p2 = Data.find(strFirstTagEnd, p1 + strFirstTag.size());
        if (p2 == std::string_view::npos)
            break;
        const std::size_t contentStart = p2 + strFirstTagEnd.size();
        const std::size_t p3 = Data.find(strLastTag, contentStart);
        if (p3 == std::string_view::npos)
            break;
        elements.push_back(Data.substr(contentStart, p3 - contentStart));
        scan = p3 + strLastTag.size();
    }
    return elements;
}

std::string replaceAll(std::string_view text, std::string_view needle,
                       std::string_view replacement)
{
    std::string out;
    std::size_t pos = text.find(needle);
    if (pos == std::string_view::npos)
        return std::string(text);
    out.reserve(text.size());
    std::size_t from = 0;
    while (pos != std::string_view::npos) {
        out.append(text, from, pos - from);
        out.append(replacement);
        from = pos + needle.size();
        pos = text.find(needle, from);
    }
    out.append(text, from);
    return out;
}

std::string FixPrice(std::string_view strPrice)
{
    std::string text = replaceAll(strPrice, "&euro;", "\x80");
    text = replaceAll(text, "&pound;", "\xA3");
    text = replaceAll(text, "A$", "$");
    return replaceAll(text, "C$", "$");
}

} // namespace vellinor
