// Text-matching primitives.
#include "scrape/matching.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "scrape/simd.h"

namespace vellinor {

namespace {

// Whether the needle stands at text[at]; its first and last characters already match.
bool middleMatches(const char* at, std::string_view needle) noexcept
{
    for (std::size_t j = 1; j + 1 < needle.size(); ++j)
        if (at[j] != needle[j])
            return false;
    return true;
}

} // namespace

std::size_t findText(std::string_view text, std::string_view needle, std::size_t from) noexcept
{
    const std::size_t k = needle.size();
    if (k == 0)
        return from <= text.size() ? from : std::string_view::npos;
    if (from > text.size() || text.size() - from < k)
        return std::string_view::npos;
    const char* const s = text.data();
    const char first = needle.front();
    const char last = needle.back();
    std::size_t i = from;
#ifdef VELLINOR_SSE2
    // Sixteen start positions a block: those whose first and last characters match are
    // the only ones compared in full. Most texts have none in a block.
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i lasts = _mm_set1_epi8(last);
    const auto candidates = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + k - 1));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
    };
    // Two blocks a round while the text lasts, one block a round after that.
    for (unsigned step = 32; step >= 16; step -= 16) {
        for (; i + k + step - 1 <= text.size(); i += step) {
            unsigned mask = candidates(i);
            if (step == 32)
                mask |= candidates(i + 16) << 16;
            while (mask != 0) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
                if (middleMatches(s + at, needle))
                    return at;
                mask &= mask - 1;
            }
        }
    }
    // The last start positions: one more block that ends at the text's end, overlapping
    // the blocks already searched, whose positions before i are left out.
    if (i + k <= text.size() && text.size() - from >= k + 15) {
        const std::size_t j = text.size() - k - 15;
        unsigned mask = candidates(j) & (~0u << (i - j));
        while (mask != 0) {
            const std::size_t at = j + static_cast<std::size_t>(std::countr_zero(mask));
            if (middleMatches(s + at, needle))
                return at;
            mask &= mask - 1;
        }
        return std::string_view::npos;
    }
#endif
    // The last start positions (all of them without SSE2), one at a time.
    for (; i + k <= text.size(); ++i)
        if (s[i] == first && s[i + k - 1] == last && middleMatches(s + i, needle))
            return i;
    return std::string_view::npos;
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
    forEachTagBetween(Data, strFirstTag, strFirstTagEnd, strLastTag,
                      [&elements](std::string_view element) { elements.push_back(element); });
    return elements;
}

void appendReplacingAll(std::string& out, std::string_view text, std::string_view needle,
                        std::string_view replacement)
{
    // An empty needle stands everywhere and would never let the pass move on.
    if (needle.empty()) {
        out.append(text);
        return;
    }
    std::size_t from = 0;
    for (std::size_t pos = findText(text, needle); pos != std::string_view::npos;
         pos = findText(text, needle, from)) {
        out.append(text, from, pos - from);
        out.append(replacement);
        from = pos + needle.size();
    }
    out.append(text, from);
}

std::string replaceAll(std::string_view text, std::string_view needle, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size());
    appendReplacingAll(out, text, needle, replacement);
    return out;
}

void FixPriceInPlace(std::string& text)
{
    // The four passes in their order; a pass whose text does not occur changes nothing,
    // so it is not run and the text is not copied for it.
    static constexpr std::pair<std::string_view, std::string_view> kPasses[] = {
        {"&euro;", "\x80"}, {"&pound;", "\xA3"}, {"A$", "$"}, {"C$", "$"}};
    // Every pass's text holds "&" or "$"; most captions hold neither.
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '&' || c == '$'; }))
        return;
    for (const auto& [needle, replacement] : kPasses)
        if (text.find(needle) != std::string::npos)
            text = replaceAll(text, needle, replacement);
}

std::string FixPrice(std::string_view strPrice)
{
    std::string text(strPrice);
    FixPriceInPlace(text);
    return text;
}

} // namespace vellinor
