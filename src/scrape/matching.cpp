// Text-matching primitives.
#include "matching.h"

#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VELLINOR_FIND_SSE2 1
#endif

namespace vellinor {

std::size_t findText(std::string_view text, std::string_view needle, std::size_t from) noexcept
{
#ifdef VELLINOR_FIND_SSE2
    const std::size_t k = needle.size();
    if (k >= 2 && from <= text.size() && text.size() - from >= k + 15) {
        const char* const s = text.data();
        const __m128i first = _mm_set1_epi8(needle.front());
        const __m128i last = _mm_set1_epi8(needle.back());
        std::size_t i = from;
        // Blocks of sixteen start positions whose last needle character is on the text.
        for (; i + k + 15 <= text.size(); i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k - 1));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask != 0) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
                if (std::memcmp(s + at + 1, needle.data() + 1, k - 2) == 0)
                    return at;
                mask &= mask - 1;
            }
        }
        return text.find(needle, i);
    }
#endif
    return text.find(needle, from);
}

std::string_view FindInBetween(std::string_view Data, std::string_view strTxt1,
                               std::string_view strTxt2, std::int32_t lStart) noexcept
{
    const std::size_t from = lStart > 1 ? static_cast<std::size_t>(lStart) - 1 : 0;
    if (from > Data.size())
        return kNotFound;
    const std::size_t p1 = findText(Data, strTxt1, from);
    if (p1 == std::string_view::npos)
        return kNotFound;
    const std::size_t s = p1 + strTxt1.size();
    const std::size_t p2 = findText(Data, strTxt2, s);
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
        const std::size_t p1 = findText(Data, strFirstTag, scan);
        if (p1 == std::string_view::npos)
            break;
        const std::size_t p2 = findText(Data, strFirstTagEnd, p1 + strFirstTag.size());
        if (p2 == std::string_view::npos)
            break;
        const std::size_t contentStart = p2 + strFirstTagEnd.size();
        const std::size_t p3 = findText(Data, strLastTag, contentStart);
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
    std::size_t pos = findText(text, needle);
    if (pos == std::string_view::npos)
        return std::string(text);
    out.reserve(text.size());
    std::size_t from = 0;
    while (pos != std::string_view::npos) {
        out.append(text, from, pos - from);
        out.append(replacement);
        from = pos + needle.size();
        pos = findText(text, needle, from);
    }
    out.append(text, from);
    return out;
}

std::string FixPrice(std::string_view strPrice)
{
    // The four passes in their order; a pass whose text does not occur changes nothing,
    // so it is not run and the caption is not copied for it.
    static constexpr std::pair<std::string_view, std::string_view> kPasses[] = {
        {"&euro;", "\x80"}, {"&pound;", "\xA3"}, {"A$", "$"}, {"C$", "$"}};
    std::string text(strPrice);
    for (const auto& [needle, replacement] : kPasses)
        if (text.find(needle) != std::string::npos)
            text = replaceAll(text, needle, replacement);
    return text;
}

} // namespace vellinor
