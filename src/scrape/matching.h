// Text-matching primitives the page readers are built on: plain, case-sensitive
// marker matching over page text held as Windows-1252 bytes (one byte, one character).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor {

// What FindInBetween returns when a marker is missing. Callers compare against it.
inline constexpr std::string_view kNotFound = "Not found";

// The position of the first needle in text at or after from, or npos: what
// std::string_view::find answers, found by comparing a needle's first and last
// characters at sixteen positions at a time (sixty-four where the processor has AVX2),
// so that text crowded with the needle's first character (a page full of "<") costs no
// more than any other. A one-character needle is the C library's memchr.
std::size_t findText(std::string_view text, std::string_view needle, std::size_t from = 0) noexcept;

// findText for a needle whose first character a page seldom holds ("&euro;", "value=\""):
// the C library's memchr finds that character and the needle is compared there; after a
// few places that hold the character without the needle, findText takes over, so that a
// text crowded with it costs no more than findText alone.
std::size_t findSparse(std::string_view text, std::string_view needle,
                       std::size_t from = 0) noexcept;

// findText, looking first at the few positions right at from one at a time: where the
// closing tag of a short element stands, before a block search would be set up.
inline std::size_t findTextNear(std::string_view text, std::string_view needle,
                                std::size_t from) noexcept
{
    constexpr std::size_t kNear = 4;
    std::size_t i = from;
    for (; !needle.empty() && i < from + kNear && i + needle.size() <= text.size(); ++i) {
        if (text[i] == needle.front() && text[i + needle.size() - 1] == needle.back() &&
            text.substr(i, needle.size()) == needle)
            return i;
    }
    return findText(text, needle, i);
}

// The text strictly between the first strTxt1 at or after the 1-based position lStart
// and the first strTxt2 behind it, or kNotFound. The view points into Data, or at
// kNotFound; an empty view means the markers stand side by side.
std::string_view FindInBetween(std::string_view Data, std::string_view strTxt1,
                               std::string_view strTxt2, std::int32_t lStart) noexcept;

// The inner text of every element opened by strFirstTag (closed by the one-character
// strFirstTagEnd) and ended by the first strLastTag behind it, in page order. Views
// point into Data. An empty list means no complete element.
std::vector<std::string_view> FindTagsBetweenHTMLTags(std::string_view Data,
                                                      std::string_view strFirstTag,
                                                      std::string_view strFirstTagEnd,
                                                      std::string_view strLastTag);

// visit(element) for each element FindTagsBetweenHTMLTags would list, in page order,
// without keeping the list. Every byte is looked at a bounded number of times.
template <typename Visit>
void forEachTagBetween(std::string_view Data, std::string_view strFirstTag,
                       std::string_view strFirstTagEnd, std::string_view strLastTag, Visit&& visit)
{
    std::size_t scan = 0;
    for (;;) {
        // Elements often follow one another directly: look there before searching.
        const std::size_t p1 = findTextNear(Data, strFirstTag, scan);
        if (p1 == std::string_view::npos)
            return;
        const std::size_t afterTag = p1 + strFirstTag.size();
        // A one-character tag end often follows the tag's name directly (`<label >`).
        const std::size_t p2 = strFirstTagEnd.size() != 1 ? findText(Data, strFirstTagEnd, afterTag)
                               : afterTag < Data.size() && Data[afterTag] == strFirstTagEnd.front()
                                   ? afterTag
                                   : Data.find(strFirstTagEnd.front(), afterTag);
        if (p2 == std::string_view::npos)
            return;
        const std::size_t contentStart = p2 + strFirstTagEnd.size();
        const std::size_t p3 = findTextNear(Data, strLastTag, contentStart);
        if (p3 == std::string_view::npos)
            return;
        visit(Data.substr(contentStart, p3 - contentStart));
        scan = p3 + strLastTag.size();
    }
}

// "&euro;" and "&pound;" to the Windows-1252 euro (0x80) and pound (0xA3) bytes, then
// "A$" and "C$" to "$", in that order, each a single left-to-right pass.
std::string FixPrice(std::string_view strPrice);
// FixPrice on a text of one's own, changed where it stands.
void FixPriceInPlace(std::string& text);

// Every occurrence of needle in text replaced by replacement, one left-to-right pass.
std::string replaceAll(std::string_view text, std::string_view needle,
                       std::string_view replacement);

// replaceAll's result appended to out.
void appendReplacingAll(std::string& out, std::string_view text, std::string_view needle,
                        std::string_view replacement);

} // namespace vellinor
