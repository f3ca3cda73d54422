// The text-matching primitives over any text, with the readers' own markers and with
// markers the fuzzer picks: every result is a piece of the text, in the right place.
// Also the one way from page text to display text.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <limits>

#include "fuzz_support.h"
#include "scrape/matching.h"
#include "scrape/page_text.h"
#include "scrape/readers.h"

namespace {

using namespace vellinor;
using fuzz::countOf;
using fuzz::pointsInto;

constexpr auto npos = std::string_view::npos;

bool occursAt(std::string_view text, std::size_t pos, std::string_view needle)
{
    return pos <= text.size() && text.substr(pos).starts_with(needle);
}

void checkFindInBetween(std::string_view data, std::string_view open, std::string_view close,
                        std::int32_t lStart)
{
    const std::string_view found = FindInBetween(data, open, close, lStart);
    const std::size_t from = lStart > 1 ? static_cast<std::size_t>(lStart) - 1 : 0;
    // The sentinel is told from a text that reads the same by where it lies.
    if (!pointsInto(found, data)) {
        VELLINOR_FUZZ_CHECK(found == kNotFound);
        // Either no opening marker at or after the start, or no closing marker behind it.
        if (from <= data.size()) {
            const std::size_t p1 = data.find(open, from);
            VELLINOR_FUZZ_CHECK(p1 == npos || data.find(close, p1 + open.size()) == npos);
        }
        return;
    }
    VELLINOR_FUZZ_CHECK(pointsInto(found, data));
    const std::size_t start = static_cast<std::size_t>(found.data() - data.data());
    const std::size_t end = start + found.size();
    VELLINOR_FUZZ_CHECK(start >= open.size() && start - open.size() >= from);
    // Right behind the first opening marker from the start, right before the first
    // closing marker behind that one.
    VELLINOR_FUZZ_CHECK(data.find(open, from) == start - open.size());
    VELLINOR_FUZZ_CHECK(occursAt(data, end, close));
    VELLINOR_FUZZ_CHECK(data.find(close, start) == end);
}

void checkTags(std::string_view data, std::string_view first, char tagEnd, std::string_view last)
{
    const std::string_view firstEnd(&tagEnd, 1);
    const auto elements = FindTagsBetweenHTMLTags(data, first, firstEnd, last);
    VELLINOR_FUZZ_CHECK(elements.size() <= countOf(data, last));
    std::size_t scan = 0; // where the element after the previous one may begin
    for (const std::string_view element : elements) {
        VELLINOR_FUZZ_CHECK(pointsInto(element, data));
        const std::size_t start = static_cast<std::size_t>(element.data() - data.data());
        const std::size_t end = start + element.size();
        // In page order, not overlapping: opened by the first opening tag behind the
        // previous element, whose first closing character ends the tag.
        const std::size_t open = data.find(first, scan);
        VELLINOR_FUZZ_CHECK(open != npos && open + first.size() < start);
        VELLINOR_FUZZ_CHECK(data.find(tagEnd, open + first.size()) == start - 1);
        // Ended by the first closing tag behind its content.
        VELLINOR_FUZZ_CHECK(occursAt(data, end, last));
        VELLINOR_FUZZ_CHECK(data.find(last, start) == end);
        scan = end + last.size();
    }
    // Nothing complete was left behind the last element.
    const std::size_t open = data.find(first, scan);
    if (open != npos) {
        const std::size_t close = data.find(tagEnd, open + first.size());
        VELLINOR_FUZZ_CHECK(close == npos || data.find(last, close + 1) == npos);
    }
}

void checkFixPrice(std::string_view price)
{
    const std::string fixed = FixPrice(price);
    VELLINOR_FUZZ_CHECK(fixed.size() <= price.size());
    // No entity survives (neither can be rebuilt by a later step), each became its sign,
    // and the dollar signs are all kept.
    VELLINOR_FUZZ_CHECK(fixed.find("&euro;") == npos && fixed.find("&pound;") == npos);
    VELLINOR_FUZZ_CHECK(countOf(fixed, "\x80") ==
                        countOf(price, "\x80") + countOf(price, "&euro;"));
    VELLINOR_FUZZ_CHECK(countOf(fixed, "\xA3") ==
                        countOf(price, "\xA3") + countOf(price, "&pound;"));
    VELLINOR_FUZZ_CHECK(countOf(fixed, "$") == countOf(price, "$"));
    const bool marked = price.find("&euro;") != npos || price.find("&pound;") != npos ||
                        price.find("A$") != npos || price.find("C$") != npos;
    if (!marked)
        VELLINOR_FUZZ_CHECK(fixed == price);
}

void checkReplaceAll(std::string_view text, std::string_view needle, std::string_view replacement)
{
    if (needle.empty()) // no caller replaces an empty needle
        return;
    const std::string out = replaceAll(text, needle, replacement);
    const std::size_t count = countOf(text, needle);
    VELLINOR_FUZZ_CHECK(out.size() + count * needle.size() ==
                        text.size() + count * replacement.size());
    if (count == 0)
        VELLINOR_FUZZ_CHECK(out == text);
    VELLINOR_FUZZ_CHECK(replaceAll(text, needle, needle) == text);
}

// Display text: well-formed UTF-8 with one code point per page byte, ASCII kept as is.
void checkDecode(std::string_view text)
{
    const std::string utf8 = decodeWindows1252(text);
    std::size_t codePoints = 0, i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                                           : 0;
        VELLINOR_FUZZ_CHECK(length != 0 && i + length <= utf8.size());
        for (std::size_t k = 1; k < length; ++k)
            VELLINOR_FUZZ_CHECK((static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80);
        if (lead < 0x80)
            VELLINOR_FUZZ_CHECK(text[codePoints] == utf8[i]);
        else
            VELLINOR_FUZZ_CHECK(static_cast<unsigned char>(text[codePoints]) >= 0x80);
        ++codePoints;
        i += length;
    }
    VELLINOR_FUZZ_CHECK(codePoints == text.size());
}

// The marker pairs that the readers pass to FindInBetween.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kMarkerPairs = {{
    {"<a href=\"javascript: checkHortDomains()", "</table>"},
    {"<input ", "</label>"},
    {"value=\"", "\""},
    {"$", "<"},
    {"&euro;", "<"},
    {"&pound;", "<"},
    {"<a class=\"subText\" href=\"javascript: checkaltsDomains();\">",
     "<input type=\"hidden\" name=\"checkaltsStatus"},
    {"<a class=\"subText\" href=\"javascript: checkpremBDomains();\">",
     "<input type=\"hidden\" name=\"checkpremBStatus"},
    {"<input type=\"hidden\" name=\"checkOingoStatus", "checkOingoDomains()"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kTagPairs = {{
    {"<label ", "</label>"},
    {"<B ", "</B>"},
    {"<span ", "</span>"},
}};

std::int32_t clampedPosition(std::int64_t position)
{
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(position < lo ? lo : position > hi ? hi : position);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // The whole input as page text, read with the readers' markers.
    const std::string_view page = fuzz::asText(bytes, size);
    const auto n = static_cast<std::int64_t>(size);
    const std::int64_t starts[] = {
        std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2, n / 2, n, n + 1, n + 2,
        std::numeric_limits<std::int32_t>::max()};
    for (const auto& [open, close] : kMarkerPairs) {
        for (const std::int64_t start : starts)
            checkFindInBetween(page, open, close, clampedPosition(start));
    }
    for (const auto& [first, last] : kTagPairs)
        checkTags(page, first, '>', last);
    checkFixPrice(page);
    checkReplaceAll(page, "&nbsp;", "");
    checkDecode(page);

    // Markers, start position and text all chosen by the fuzzer.
    FuzzedDataProvider provider(bytes, size);
    const std::string open = provider.ConsumeRandomLengthString(24);
    const std::string close = provider.ConsumeRandomLengthString(24);
    const auto lStart = provider.ConsumeIntegral<std::int32_t>();
    const auto tagEnd = provider.ConsumeIntegral<char>();
    const std::string text = provider.ConsumeRemainingBytesAsString();
    checkFindInBetween(text, open, close, lStart);
    checkTags(text, open, tagEnd, close);
    checkFixPrice(open + text);
    checkReplaceAll(text, open, close);
    return 0;
}
