// Shared checks of the fuzz targets: an invariant that fails aborts with a message, so
// libFuzzer keeps the input as a crash artifact.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scrape/addresses.h"
#include "scrape/page_text.h"
#include "scrape/readers.h"

namespace vellinor::fuzz {

[[noreturn]] inline void invariantBroken(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "\ninvariant broken: %s\n  at %s:%d\n", what, file, line);
    std::abort();
}

// Independent of NDEBUG: the fuzz build is optimised.
#define VELLINOR_FUZZ_CHECK(condition)                                                             \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::vellinor::fuzz::invariantBroken(#condition, __FILE__, __LINE__);                     \
    } while (false)

inline std::string_view asText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Non-overlapping occurrences, counted left to right; an empty needle stands everywhere.
inline std::size_t countOf(std::string_view text, std::string_view needle)
{
    if (needle.empty())
        return text.size() + 1;
    std::size_t count = 0;
    for (std::size_t pos = text.find(needle); pos != std::string_view::npos;
         pos = text.find(needle, pos + needle.size()))
        ++count;
    return count;
}

// Whether view lies inside text (compared as addresses, not as contents).
inline bool pointsInto(std::string_view view, std::string_view text)
{
    const std::less_equal<const char*> le;
    return le(text.data(), view.data()) && le(view.data() + view.size(), text.data() + text.size());
}

// The length of the longest prefix of text that occurs in haystack. Shorter prefixes of
// an occurring prefix occur too, so a binary search over the length finds it.
inline std::size_t longestPrefixIn(std::string_view text, std::string_view haystack)
{
    if (haystack.find(text) != std::string_view::npos)
        return text.size();
    std::size_t found = 0, missing = text.size();
    while (missing - found > 1) {
        const std::size_t mid = found + (missing - found) / 2;
        if (haystack.find(text.substr(0, mid)) != std::string_view::npos)
            found = mid;
        else
            missing = mid;
    }
    return found;
}

// The smallest start from which the rest of text occurs in haystack.
inline std::size_t shortestSuffixStartIn(std::string_view text, std::string_view haystack)
{
    if (haystack.find(text) != std::string_view::npos)
        return 0;
    std::size_t missing = 0, found = text.size();
    while (found - missing > 1) {
        const std::size_t mid = missing + (found - missing) / 2;
        if (haystack.find(text.substr(mid)) != std::string_view::npos)
            found = mid;
        else
            missing = mid;
    }
    return found;
}

// The page as the fetch builds it: pieces of varying size appended to the buffer one by
// one. The sizes come from a small generator seeded by the page, so a mutation of the page
// also moves the cuts.
// Whether `kept` is `whole` as a reader told to keep `keep` children gives it: the first
// children, and the count of the rest.
inline bool keptFrom(const ResultTree& whole, const ResultTree& kept, std::size_t keep)
{
    const std::size_t n = std::min(keep, whole.children.size());
    return kept.root == whole.root && whole.omitted == 0 && kept.children.size() == n &&
           std::equal(kept.children.begin(), kept.children.end(), whole.children.begin()) &&
           kept.omitted == whole.children.size() - n;
}

inline std::string inPieces(std::string_view page, std::size_t maxPiece)
{
    std::uint64_t state = 0xcbf29ce484222325ULL;
    for (const char c : page)
        state = (state ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    std::string buffer;
    std::size_t at = 0;
    while (at < page.size()) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const std::size_t piece = 1 + static_cast<std::size_t>(state % maxPiece);
        const std::string_view part = page.substr(at, piece);
        ByteArrayToText(buffer, part);
        at += part.size();
    }
    return buffer;
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Nothing for a text that is no well-formed percent-encoding.
inline std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

using Parameters = std::vector<std::pair<std::string_view, std::string_view>>;

// Splits a storefront search-page address into its parameters after checking that it
// goes to the storefront over https and holds nothing a browser or server would read
// as more than one address.
inline Parameters searchPageParameters(std::string_view address, const StorefrontSettings& settings)
{
    const std::string prefix = "https://" + settings.host + "/gdshop/registrar/search.asp?";
    VELLINOR_FUZZ_CHECK(address.starts_with(prefix));
    for (const char c : address) {
        const auto b = static_cast<unsigned char>(c);
        VELLINOR_FUZZ_CHECK(b > 0x20 && b < 0x7F && c != '#');
    }
    Parameters parameters;
    std::string_view query = address.substr(prefix.size());
    VELLINOR_FUZZ_CHECK(query.find('?') == std::string_view::npos);
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        VELLINOR_FUZZ_CHECK(eq != std::string_view::npos);
        const std::string_view value = pair.substr(eq + 1);
        VELLINOR_FUZZ_CHECK(value.find('=') == std::string_view::npos);
        parameters.emplace_back(pair.substr(0, eq), value);
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return parameters;
}

inline void checkKeys(const Parameters& parameters, const std::vector<std::string_view>& keys)
{
    VELLINOR_FUZZ_CHECK(parameters.size() == keys.size());
    std::size_t i = 0;
    for (const std::string_view key : keys)
        VELLINOR_FUZZ_CHECK(parameters[i++].first == key);
}

inline std::string_view valueOf(const Parameters& parameters, std::string_view key)
{
    for (const auto& [k, v] : parameters) {
        if (k == key)
            return v;
    }
    invariantBroken("parameter present", __FILE__, __LINE__);
}

inline const std::vector<std::string_view> kRegistrationKeys = {
    "ci", "checkAvail", "prog_id", "domainToCheck", "tld", "checkHortStatus", "oOpt"};

// The registration address for a domain and extension, whatever their bytes.
inline void checkRegistrationAddress(std::string_view address, const StorefrontSettings& settings,
                                     std::string_view domain, std::string_view extension)
{
    const Parameters parameters = searchPageParameters(address, settings);
    checkKeys(parameters, kRegistrationKeys);
    VELLINOR_FUZZ_CHECK(valueOf(parameters, "prog_id") == settings.programId);
    VELLINOR_FUZZ_CHECK(percentDecode(valueOf(parameters, "domainToCheck")) == domain);
    VELLINOR_FUZZ_CHECK(percentDecode(valueOf(parameters, "tld")) == "." + std::string(extension));
}

} // namespace vellinor::fuzz
