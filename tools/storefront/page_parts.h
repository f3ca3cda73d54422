// Pieces that the storefront's ordinary and sized pages share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellinor::storefront::detail {

// The scripts in the head of the main result page and of the suggestion page.
inline constexpr std::string_view kMainScript =
    "function checkHortDomains() { setAll(document.searchForm.hortDomains, true); }\n"
    "function checkaltsDomains() { setAll(document.searchForm.altDomains, true); }\n"
    "function checkpremBDomains() { setAll(document.searchForm.premBDomains, true); }\n"
    "function setAll(boxes, on) { if (!boxes) return; for (var i = 0; i < boxes.length; i++) "
    "boxes[i].checked = on; }\n";

inline constexpr std::string_view kSuggestionScript =
    "function checkOingoDomains() { var b = document.oingoForm.oingoDomains; if (!b) return; "
    "for (var i = 0; i < b.length; i++) b[i].checked = true; }\n";

// The head of a page up to its body: the title, the code page, the style sheet, then
// `style` (a style element of the page's own, or nothing) and the script.
std::string pageHead(std::string_view title, std::string_view script, std::string_view style = {});

// The openings and closings of the International and Premium sections, with the
// markers the readers look for.
inline constexpr std::string_view kInternationalOpen =
    "<div class=\"alts\">\n<h3>International domains</h3>\n"
    "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">Select all</a><br>\n";
inline constexpr std::string_view kInternationalClose =
    "<input type=\"hidden\" name=\"checkaltsStatus\" value=\"0\">\n</div>\n";
inline constexpr std::string_view kPremiumOpen =
    "<div class=\"premium\">\n<h3>Premium domains</h3>\n"
    "<a class=\"subText\" href=\"javascript: checkpremBDomains();\">Select all</a><br>\n";
inline constexpr std::string_view kPremiumClose =
    "<input type=\"hidden\" name=\"checkpremBStatus\" value=\"0\">\n</div>\n";

// The footer's copyright line, with a Windows-1252 copyright sign (byte 0xA9), as the
// storefront's pages have it.
inline constexpr std::string_view kCopyrightLine =
    "<p class=\"copyright\">Copyright \xA9 2009 Registrar Reseller Services. "
    "All rights reserved.</p>\n";

// One row of the Common section: a taken name offered as a back-order at its price, or
// a free one at its yearly price; `row` numbers the row's input.
void appendCommonRow(std::string& out, std::size_t row, std::string_view domain, bool taken,
                     std::string_view price);
// One label of the International section: the name, its extension in a B element and
// the yearly price.
void appendInternationalRow(std::string& out, std::size_t row, std::string_view name,
                            std::string_view tld, std::string_view price);
// One label of the Premium section: the name and its price behind a "&nbsp;".
void appendPremiumRow(std::string& out, std::size_t row, std::string_view domain,
                      std::string_view price);

// One row of the suggestion list: the name under ".com" with its yearly price.
void appendSuggestionRow(std::string& out, std::size_t row, std::string_view name,
                         std::string_view price);

// A premium name's yearly price, the same on every page that shows it.
int premiumUsdCents(std::string_view domain);
// Navigation and footer links of about that many bytes that stand outside every
// section the readers cut out.
std::string filler(std::size_t bytes, std::string_view id);

} // namespace vellinor::storefront::detail
