// Storefront pages grown to a given size, the way a busy storefront page is, for
// benchmarks and load tests.
#include "storefront/page_parts.h"
#include "storefront/storefront_pages.h"

#include <array>

namespace vellinor::storefront {

using detail::appendCommonRow;
using detail::appendInternationalRow;
using detail::appendPremiumRow;
using detail::appendSuggestionRow;
using detail::filler;
using detail::kCopyrightLine;
using detail::kInternationalClose;
using detail::kInternationalOpen;
using detail::kMainScript;
using detail::kPremiumClose;
using detail::kPremiumOpen;
using detail::kSuggestionScript;
using detail::pageHead;
using detail::premiumUsdCents;

namespace {

// Builds pages of a requested size by giving each part a share of it and repeating rows until the
// share is used up. Style takes 8 percent, script 10, header links 10, and the result sections 55
// in all. What remains, about 17 percent, goes to the footer, which also absorbs the overshoot of
// the earlier parts and pads the page to the exact size. Rows come from fixed cycles over the row
// number, so the same arguments give the same page.
constexpr std::array<std::string_view, 12> kSizedTlds = {".com",  ".net",    ".org",  ".info",
                                                         ".biz",  ".us",     ".co",   ".io",
                                                         ".shop", ".online", ".site", ".tech"};
constexpr std::array<std::string_view, 8> kSizedCountryTlds = {".co.uk",  ".ca", ".de", ".eu",
                                                               ".com.au", ".mx", ".fr", ".nl"};

// Style rules of the kind a storefront's page carries inline.
void appendStyle(std::string& out, std::size_t bytes)
{
    // The target is relative to what the string already holds. The last rule and the closing tag
    // may run past it, and the footer makes up for that later.
    const std::size_t end = out.size() + bytes;
    out.append("<style type=\"text/css\">\n");
    for (std::size_t n = 1; out.size() < end; ++n) {
        const std::string k = std::to_string(n);
        // The number keeps the selectors distinct, and its last digit completes a three-digit
        // colour: rule 13 is ".box13" with "#063".
        out.append(".box")
            .append(k)
            .append(" td.price, .box")
            .append(k)
            .append(" a:hover { color: #06")
            .append(std::to_string(n % 10))
            .append("; font: bold 11px Verdana, Arial, sans-serif; padding: 2px 4px; }\n");
    }
    out.append("</style>\n");
}

// Script functions that compare, loop and write markup, as shop pages do.
std::string sizedScript(std::string_view base, std::size_t bytes)
{
    // The base script counts towards the size. If it is already long enough, it is returned
    // unchanged.
    std::string out(base);
    for (std::size_t n = 1; out.size() < bytes; ++n) {
        const std::string k = std::to_string(n);
        out.append("function promo")
            .append(k)
            .append("(list) { var html = ''; for (var i = 0; i < list.length && i < ")
            .append(k)
            .append("; i++) { if (list[i].price > 0 && list[i].price <= 99) html += '<div "
                    "class=\"promo\"><a href=\"' + list[i].href + '\">' + list[i].name + "
                    "'</a></div>'; } document.getElementById('promo")
            .append(k)
            .append("').innerHTML = html; }\n");
    }
    return out;
}

// The style is built in a string of its own, because pageHead() places it between the style sheet
// link and the script. Integer division rounds the shares down, so a size of 0 still gives a
// complete head with an empty style element.
void appendSizedHead(std::string& out, std::string_view title, std::string_view baseScript,
                     std::size_t bytes)
{
    std::string style;
    appendStyle(style, bytes * 8 / 100);
    out.append(pageHead(title, sizedScript(baseScript, bytes / 10), style));
}

// The n-th name built around the label: the label itself first, then numbered ones.
std::string variant(std::string_view label, std::size_t n)
{
    std::string name(label);
    if (n > 0)
        name.append(std::to_string(n));
    return name;
}

// Ends the page at exactly `bytes` when it is still short of it: the footer list, the
// copyright line, and a comment that takes up the last few bytes.
void finishSizedPage(std::string& out, std::size_t bytes)
{
    constexpr std::string_view kEnd = "</body>\n</html>\n";
    constexpr std::size_t kCommentFrame = 8; // "<!--" and "-->\n"
    constexpr std::size_t kLastItem = 160;   // the longest footer item, with room to spare
    const std::size_t tail = kCopyrightLine.size() + kEnd.size() + kCommentFrame;
    // filler() may run past its target by one item and the closing tag. Stopping 160 bytes early
    // leaves room for that. The test also keeps the unsigned subtraction from wrapping on a page
    // that is already long.
    if (out.size() + tail + kLastItem < bytes)
        out.append(filler(bytes - out.size() - tail - kLastItem, "footer"));
    out.append(kCopyrightLine);
    if (out.size() + tail - kCopyrightLine.size() <= bytes) {
        // The blanks fill what the frame and the closing tags leave. With 1000 bytes wanted and
        // 970 written, 8 + 16 are reserved and 6 blanks bring the page to 1000.
        const std::size_t blanks = bytes - out.size() - (tail - kCopyrightLine.size());
        out.append("<!--").append(blanks, ' ').append("-->\n");
    }
    out.append(kEnd);
}

} // namespace

// The label goes into the markup as it is, so the caller must pass one that searchedLabel()
// accepted. Each section gets at least one row, so a very small size gives a complete page that is
// longer than asked.
std::string sizedMainResultPage(std::string_view label, Currency currency, std::size_t bytes)
{
    Catalog catalog;
    std::string out;
    out.reserve(bytes + 1024);
    appendSizedHead(out, "Domain Name Search Results", kMainScript, bytes);
    out.append(filler(bytes / 10, "header"));
    out.append("<form name=\"searchForm\" method=\"post\" action=\"search.asp\">\n");
    out.append("<h2>Search results for <b>").append(label).append("</b></h2>\n");
    out.append("<p class=\"note\">Prices in ").append(currencyCode(currency)).append(".</p>\n");

    // Common rows: every seventh name is taken and offered as a back-order.
    out.append("<table class=\"hortTable\" cellpadding=\"2\" cellspacing=\"0\" width=\"100%\">\n"
               "<tr><td class=\"subHead\"><a href=\"javascript: checkHortDomains()\" "
               "class=\"subText\">Select all</a></td></tr>\n");
    std::size_t end = out.size() + bytes * 30 / 100;
    for (std::size_t row = 0; row == 0 || out.size() < end; ++row) {
        // A label goes through all twelve extensions before the next variant starts: rows 0 to 11
        // are the label itself, and row 12 is the label followed by "1.com".
        const std::string domain = variant(label, row / kSizedTlds.size()) +
                                   std::string(kSizedTlds[row % kSizedTlds.size()]);
        // Seven and twelve share no factor, so the taken rows move through all the extensions: row
        // 6 is ".co", row 13 is ".net" of the next variant. Free names cost from 2.99 to 14.99
        // dollars before conversion.
        const bool taken = row % 7 == 6;
        appendCommonRow(
            out, row, domain, taken,
            formatPrice(taken ? catalog.backorderUsdCents : 299 + static_cast<int>(row % 13) * 100,
                        currency));
    }
    out.append("</table>\n<input type=\"hidden\" name=\"checkHortStatus\" value=\"0\">\n");

    out.append(kInternationalOpen);
    end = out.size() + bytes * 15 / 100;
    for (std::size_t row = 0; row == 0 || out.size() < end; ++row) {
        const std::string name = variant(label, row / kSizedCountryTlds.size());
        const std::string_view tld = kSizedCountryTlds[row % kSizedCountryTlds.size()];
        appendInternationalRow(out, row, name, tld,
                               formatPrice(799 + static_cast<int>(row % 11) * 150, currency));
    }
    out.append(kInternationalClose);

    out.append(kPremiumOpen);
    end = out.size() + bytes * 10 / 100;
    for (std::size_t row = 0; row == 0 || out.size() < end; ++row) {
        const std::string domain = std::string("best").append(variant(label, row)).append(".com");
        appendPremiumRow(out, row, domain, formatPrice(premiumUsdCents(domain), currency));
    }
    out.append(kPremiumClose);
    out.append("</form>\n");
    finishSizedPage(out, bytes);
    return out;
}

std::string sizedSuggestionPage(std::string_view label, Currency currency, std::size_t bytes)
{
    // Entries with the same index belong together, and one of the two is empty. Rows 0 to 2 put a
    // word in front and rows 3 to 5 put one behind; row 10 is the label followed by "1hq".
    constexpr std::array<std::string_view, 6> kPrefixes = {"my", "the", "get", "", "", ""};
    constexpr std::array<std::string_view, 6> kSuffixes = {"", "", "", "online", "hq", "now"};
    std::string out;
    out.reserve(bytes + 1024);
    appendSizedHead(out, "Smart Search", kSuggestionScript, bytes);
    out.append(filler(bytes / 10, "header"));
    out.append("<form name=\"oingoForm\" method=\"post\" action=\"search.asp\">\n"
               "<input type=\"hidden\" name=\"checkOingoStatus\" value=\"0\">\n"
               "<h3>You might also like</h3>\n"
               "<table class=\"oingo\" cellpadding=\"2\" cellspacing=\"0\">\n");
    // One list takes the 55 percent that the main page divides among its three sections, so both
    // pages leave the same share to the footer.
    const std::size_t end = out.size() + bytes * 55 / 100;
    for (std::size_t row = 0; row == 0 || out.size() < end; ++row) {
        const std::size_t k = row % kPrefixes.size();
        const std::string candidate = std::string(kPrefixes[k]) +
                                      variant(label, row / kPrefixes.size()) +
                                      std::string(kSuffixes[k]);
        appendSuggestionRow(out, row, candidate, formatPrice(1199, currency));
    }
    out.append("</table>\n"
               "<a class=\"subText\" href=\"javascript: checkOingoDomains()\">Select all</a>\n");
    out.append("</form>\n");
    finishSizedPage(out, bytes);
    return out;
}

} // namespace vellinor::storefront
