// Text-matching primitives.
#include "scrape/matching.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "scrape/simd.h"

namespace vellinor {

namespace {

template <typename Word>
[[gnu::always_inline]] inline bool sameWord(const char* a, const char* b) noexcept
{
    Word x;
    Word y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}

// Whether the needle stands at text[at]; its first and last characters already match.
// The readers' markers are 4 to 16 bytes long: two words that overlap in the middle
// cover one of them.
[[gnu::always_inline]] inline bool middleMatches(const char* at, std::string_view needle) noexcept
{
    const std::size_t k = needle.size();
    const char* const n = needle.data();
    if (k >= 8 && k <= 16)
        return sameWord<std::uint64_t>(at, n) && sameWord<std::uint64_t>(at + k - 8, n + k - 8);
    if (k >= 4 && k < 8)
        return sameWord<std::uint32_t>(at, n) && sameWord<std::uint32_t>(at + k - 4, n + k - 4);
    for (std::size_t j = 1; j + 1 < k; ++j)
        if (at[j] != n[j])
            return false;
    return true;
}

#ifdef VELLINOR_AVX2_DISPATCH
// The start positions from i whose first and last characters match, among the 32 at i.
__attribute__((target("avx2"))) inline std::uint32_t
wideCandidates(const char* s, std::size_t i, std::size_t k, __m256i firsts, __m256i lasts) noexcept
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + k - 1));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, firsts), _mm256_cmpeq_epi8(b, lasts))));
}

// Sixty-four start positions a round while the text lasts; i is left at the first
// position not yet looked at when the needle is not found.
__attribute__((target("avx2"))) std::size_t findWide(std::string_view text, std::string_view needle,
                                                     std::size_t& i) noexcept
{
    const std::size_t k = needle.size();
    const char* const s = text.data();
    const __m256i firsts = _mm256_set1_epi8(needle.front());
    const __m256i lasts = _mm256_set1_epi8(needle.back());
    for (; i + k + 63 <= text.size(); i += 64) {
        std::uint64_t mask = wideCandidates(s, i, k, firsts, lasts) |
                             std::uint64_t{wideCandidates(s, i + 32, k, firsts, lasts)} << 32;
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
            if (middleMatches(s + at, needle))
                return at;
            mask &= mask - 1;
        }
    }
    return std::string_view::npos;
}

// Whether this processor runs the AVX2 path, asked once.
bool wideSearch() noexcept
{
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#endif

// The searches of one-character needles: the library's, the fastest there is for them.
std::size_t findByte(std::string_view text, char c, std::size_t from) noexcept
{
    const void* at = std::memchr(text.data() + from, c, text.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data())
              : std::string_view::npos;
}

// findText's search from i with sixteen-byte blocks and then one position at a time,
// kept out of findText itself so that a search the AVX2 rounds or memchr answer does
// not pay for this one's registers.
[[gnu::noinline]] std::size_t findNarrow(std::string_view text, std::string_view needle,
                                         std::size_t i) noexcept
{
    const std::size_t k = needle.size();
    const char* const s = text.data();
    const char first = needle.front();
    const char last = needle.back();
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
    // the blocks already searched (or the bytes before from), whose positions before i
    // are left out. Fewer than sixteen positions are left, so i - j < 16.
    if (i + k <= text.size() && text.size() >= k + 15) {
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
    // The last start positions of a text too short for a block (all of them without
    // SSE2), one at a time.
    for (; i + k <= text.size(); ++i)
        if (s[i] == first && s[i + k - 1] == last && middleMatches(s + i, needle))
            return i;
    return std::string_view::npos;
}

} // namespace

std::size_t findText(std::string_view text, std::string_view needle, std::size_t from) noexcept
{
    const std::size_t k = needle.size();
    if (k == 0)
        return from <= text.size() ? from : std::string_view::npos;
    if (from > text.size() || text.size() - from < k)
        return std::string_view::npos;
    if (k == 1)
        return findByte(text, needle.front(), from);
    std::size_t i = from;
#ifdef VELLINOR_AVX2_DISPATCH
    if (text.size() - from >= k + 63 && wideSearch()) {
        const std::size_t at = findWide(text, needle, i);
        if (at != std::string_view::npos)
            return at;
    }
#endif
    return findNarrow(text, needle, i);
}

std::size_t findSparse(std::string_view text, std::string_view needle, std::size_t from) noexcept
{
    constexpr int kMisses = 4;
    if (needle.empty() || from > text.size())
        return findText(text, needle, from);
    for (int misses = 0; misses < kMisses; ++misses) {
        const std::size_t at = findByte(text, needle.front(), from);
        if (at == std::string_view::npos)
            return at;
        if (text.size() - at >= needle.size() && text[at + needle.size() - 1] == needle.back() &&
            middleMatches(text.data() + at, needle))
            return at;
        from = at + 1;
    }
    return findText(text, needle, from);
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
