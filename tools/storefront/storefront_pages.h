// The local storefront's pages: the main result page (query 1), the suggestion page
// (query 2) and the registration page, built from a small catalog. No Qt here, so
// benchmarks and fuzz seeds can build pages without a server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor::storefront {

enum class Currency { USD, CAD, AUD, EUR, GBP };

// "USD", "CAD", ...
std::string_view currencyCode(Currency currency) noexcept;

// The currency that a Cookie header asks for: the first cookie named "currency" plus
// digits whose value is "potableSourceStr=" and one of the five codes. USD otherwise.
Currency currencyFromCookieHeader(std::string_view cookieHeader) noexcept;

struct TldPrice {
    std::string tld;  // with its leading dot, lower case
    int usdCents = 0; // yearly price
};

// What the storefront sells. Every field has a default that makes a believable page.
struct Catalog {
    std::vector<TldPrice> common = {{".com", 1199}, {".net", 1299}, {".org", 1399},
                                    {".info", 299}, {".biz", 1499}, {".us", 899}};
    std::vector<TldPrice> international = {{".co.uk", 799}, {".ca", 1399},     {".de", 949},
                                           {".eu", 1099},   {".com.au", 1799}, {".mx", 3999}};
    // Registered domains, lower case; each shows as a back-order row.
    std::vector<std::string> taken = {"fastcars.com", "fastcars.net", "example.com",
                                      "example.net",  "example.org",  "vellinor.com"};
    // Every name of at most this many characters is taken under every common extension.
    std::size_t shortNamesTaken = 4;
    int backorderUsdCents = 1899;
    // Markup outside the result sections (navigation, footer), so that a page has the
    // weight of a real one. 0 keeps the page small.
    std::size_t fillerBytes = 0;
};

// The domain label that the storefront searches for, from the percent-decoded
// domainToCheck value: lower case, a trailing ".com" removed, and anything from the
// first remaining "." on dropped. Empty when that is no valid label (letters, digits
// and inner hyphens, at most 63 characters).
std::string searchedLabel(std::string_view domainToCheck);

// Query 1's answer. An empty label gives the storefront's "not a valid name" page,
// which holds none of the result sections.
std::string mainResultPage(const Catalog& catalog, std::string_view label, Currency currency);

// Query 2's answer: names built around the label, those not taken.
std::string suggestionPage(const Catalog& catalog, std::string_view label, Currency currency);

// Text with "&", "<", ">" and the double quote written as entities, for page markup.
std::string htmlEscape(std::string_view text);

// The page a click on a result opens in the browser.
std::string registrationPage(std::string_view domainToCheck, Currency currency);

// A price as the storefront writes it: currency mark, amount with thousands commas,
// two decimals ("C$14.99", "&euro;8.63", "$2,488.00").
std::string formatPrice(int usdCents, Currency currency);

// Query 1's and query 2's answers for the label, grown to exactly `bytes` bytes (or to
// the smallest page that holds the fixed parts, when `bytes` is below about 4 KiB) the
// way a busy storefront page is: a style sheet and a script in the head, navigation
// and footer lists, and result sections with many rows, about five list items or
// result rows per kilobyte in all. Benchmarks and load tests read them.
std::string sizedMainResultPage(std::string_view label, Currency currency, std::size_t bytes);
std::string sizedSuggestionPage(std::string_view label, Currency currency, std::size_t bytes);

// Whether the catalog has the domain (lower case, with its extension) registered.
bool isTaken(const Catalog& catalog, std::string_view label, std::string_view tld);

} // namespace vellinor::storefront
