// Page builders of the local storefront. The markup carries the section and row markers
// that the program's readers match, in the shape a reseller storefront writes them;
// everything else on a page is there to make the readers skip realistic clutter.
#include "storefront/storefront_pages.h"

#include "storefront/page_parts.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vellinor::storefront {

using detail::filler;
using detail::kMainScript;
using detail::kSuggestionScript;
using detail::premiumUsdCents;

namespace {

// Builds the HTML of the main result, suggestion and registration pages as strings, together with
// the row and price helpers that the sized pages reuse. A query name is first reduced to a bare
// label by searchedLabel(); an empty label makes the two result pages show an error paragraph in
// place of their sections. Prices start as US cents and are converted by formatPrice() with the
// table below, in the currency read from the cookie. The builders keep no state, so a page depends
// only on the arguments.
struct CurrencyInfo {
    Currency currency;
    std::string_view code;
    std::string_view mark; // what stands in front of an amount on the page
    int perMille;          // value of one US dollar, in thousandths
};

// The rows must stand in the order of the Currency enumerators, because info() uses the
// enumerator's value as the index. A new currency needs its row at the matching place.
constexpr std::array<CurrencyInfo, 5> kCurrencies = {{
    {Currency::USD, "USD", "$", 1000},
    {Currency::CAD, "CAD", "C$", 1250},
    {Currency::AUD, "AUD", "A$", 1350},
    {Currency::EUR, "EUR", "&euro;", 720},
    {Currency::GBP, "GBP", "&pound;", 620},
}};

const CurrencyInfo& info(Currency currency)
{
    return kCurrencies[static_cast<std::size_t>(currency)];
}

// The cookie's name is this prefix followed by one or more digits, and its value is the next
// prefix followed by a currency code.
constexpr std::string_view kCookiePrefix = "currency";
constexpr std::string_view kCookieValuePrefix = "potableSourceStr=";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// Returns a part of the same text without copying, so the result is valid only as long as the
// caller's text.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The footer takes the larger half of the filler: of 1001 bytes, 500 go to the header and 501
// here, so that no byte is lost to rounding. It also closes the body and the document that
// pageHead() opened.
std::string pageFoot(const Catalog& catalog)
{
    std::string out = filler(catalog.fillerBytes - catalog.fillerBytes / 2, "footer");
    out.append(detail::kCopyrightLine).append("</body>\n</html>\n");
    return out;
}

std::string invalidNameBody()
{
    return "<p class=\"error\">The name you entered is not a valid domain name. A domain name "
           "holds letters, numbers and hyphens only, and does not begin or end with a "
           "hyphen.</p>\n";
}

void appendCommonRows(std::string& out, const Catalog& catalog, std::string_view label,
                      Currency currency)
{
    // The anchor ends in ";" like the International and Premium ones; the sized pages
    // (sized_pages.cpp) write it without, so both forms stay read.
    out.append("<table class=\"hortTable\" cellpadding=\"2\" cellspacing=\"0\" width=\"100%\">\n"
               "<tr><td class=\"subHead\"><a href=\"javascript: checkHortDomains();\" "
               "class=\"subText\">Select all</a></td></tr>\n");
    std::size_t row = 0;
    for (const TldPrice& entry : catalog.common) {
        // Whether a name is taken decides both the wording of the row and its price: a taken name
        // costs the back-order price, whatever its extension costs.
        const bool taken = isTaken(catalog, label, entry.tld);
        detail::appendCommonRow(
            out, row++, std::string(label) + entry.tld, taken,
            formatPrice(taken ? catalog.backorderUsdCents : entry.usdCents, currency));
    }
    out.append("</table>\n<input type=\"hidden\" name=\"checkHortStatus\" value=\"0\">\n");
}

void appendInternational(std::string& out, const Catalog& catalog, std::string_view label,
                         Currency currency)
{
    out.append(detail::kInternationalOpen);
    std::size_t row = 0;
    for (const TldPrice& entry : catalog.international)
        detail::appendInternationalRow(out, row++, label, entry.tld,
                                       formatPrice(entry.usdCents, currency));
    out.append(detail::kInternationalClose);
}

// Derives premium offers from the label without its digits: "fastcars2009" gives fastcars.com,
// bestfastcars.com, fastcarsstore.com and fastcars.tv.
std::vector<std::string> premiumNames(std::string_view label)
{
    std::string base;
    for (const char c : label)
        if (!isDigit(c))
            base += c;
    // Dropping digits can leave a hyphen at either end, as in "cars-2009", and a name may not
    // begin or end with one.
    while (!base.empty() && base.back() == '-')
        base.pop_back();
    while (!base.empty() && base.front() == '-')
        base.erase(base.begin());
    // Too little is left to build on, so the whole label is used: "ab12" would leave "ab", and
    // becomes bestab12.com, ab12store.com and ab12.tv.
    if (base.size() < 3)
        base = label;
    std::vector<std::string> names;
    // When nothing was dropped, this would be the searched name itself, so it is left out and
    // three names remain instead of four.
    if (base != label)
        names.push_back(base + ".com");
    names.push_back("best" + base + ".com");
    names.push_back(base + "store.com");
    names.push_back(base + ".tv");
    return names;
}

void appendPremium(std::string& out, std::string_view label, Currency currency)
{
    out.append(detail::kPremiumOpen);
    std::size_t row = 0;
    for (const std::string& domain : premiumNames(label))
        detail::appendPremiumRow(out, row++, domain,
                                 formatPrice(premiumUsdCents(domain), currency));
    out.append(detail::kPremiumClose);
}

} // namespace

// Replaces characters in one pass over the input, so the "&" of an entity that was just written is
// not escaped again. Single quotes stay as they are, so the result fits element text and
// double-quoted attributes.
std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace detail {

// The title, style and script go in unescaped, so they must already be valid markup. The body is
// left open, and the caller has to close it.
std::string pageHead(std::string_view title, std::string_view script, std::string_view style)
{
    std::string out;
    out.append("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
               "<html>\n<head>\n<title>")
        .append(title)
        .append("</title>\n"
                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
                "<link rel=\"stylesheet\" type=\"text/css\" href=\"/gdshop/css/registrar.css\">\n")
        .append(style)
        .append("<script type=\"text/javascript\">\n")
        .append(script)
        .append("</script>\n</head>\n<body>\n");
    return out;
}

// The two kinds of row differ in more than wording. A taken name posts under backorderDomains,
// starts unticked and shows a price without "/yr"; a free one posts under hortDomains and starts
// ticked. The id ties the label to its box, so row numbers must not repeat on a page.
void appendCommonRow(std::string& out, std::size_t row, std::string_view domain, bool taken,
                     std::string_view price)
{
    const std::string id = std::string("hort").append(std::to_string(row));
    out.append(taken ? "<tr><td><input type=\"checkbox\" name=\"backorderDomains\" id=\""
                     : "<tr><td><input type=\"checkbox\" name=\"hortDomains\" id=\"")
        .append(id)
        .append("\" value=\"")
        .append(domain)
        .append(taken ? "\"><label for=\"" : "\" checked><label for=\"")
        .append(id)
        .append("\"><b>")
        .append(domain)
        .append(taken ? "</b> is already taken. Try to get it with a backorder for "
                        "<span class=\"price\">"
                      : "</b> is available! <span class=\"price\">")
        .append(price)
        .append(taken ? "</span></label></td></tr>\n" : "</span>/yr</label></td></tr>\n");
}

// The box's value holds the joined name, such as "fastcars.de", while the visible text has an
// element between the name and the extension. A reader of the text has to put the two together
// again.
void appendInternationalRow(std::string& out, std::size_t row, std::string_view name,
                            std::string_view tld, std::string_view price)
{
    const std::string id = std::string("alt").append(std::to_string(row));
    out.append("<input type=\"checkbox\" name=\"altDomains\" id=\"")
        .append(id)
        .append("\" value=\"")
        .append(name)
        .append(tld)
        .append("\"><label for=\"")
        .append(id)
        .append("\">")
        .append(name)
        .append("<B class=\"tld\">")
        .append(tld)
        .append("</B> <span class=\"price\">")
        .append(price)
        .append("</span>/yr</label><br>\n");
}

void appendPremiumRow(std::string& out, std::size_t row, std::string_view domain,
                      std::string_view price)
{
    const std::string id = std::string("prem").append(std::to_string(row));
    out.append("<input type=\"checkbox\" name=\"premBDomains\" id=\"")
        .append(id)
        .append("\" value=\"")
        .append(domain)
        .append("\"><label for=\"")
        .append(id)
        .append("\">")
        .append(domain)
        .append("&nbsp;<span class=\"price\">")
        .append(price)
        .append("</span></label><br>\n");
}

// The name comes without its extension; ".com" is added here, both in the value and in the visible
// text.
void appendSuggestionRow(std::string& out, std::size_t row, std::string_view name,
                         std::string_view price)
{
    const std::string id = std::string("oingo").append(std::to_string(row));
    out.append("<tr><td><input type=\"checkbox\" name=\"oingoDomains\" id=\"")
        .append(id)
        .append("\" value=\"")
        .append(name)
        .append(".com\"><label for=\"")
        .append(id)
        .append("\">&nbsp;")
        .append(name)
        .append(".com</label></td><td class=\"price\">")
        .append(price)
        .append("/yr</td></tr>\n");
}

// FNV-1a: stable premium prices for a name across runs and machines.
static std::uint32_t stableHash(std::string_view text)
{
    std::uint32_t h = 2166136261u;
    for (const char c : text) {
        // The cast makes the result independent of whether char is signed on the platform.
        // Overflow in the multiplication wraps, as the hash requires, which unsigned arithmetic
        // guarantees.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

int premiumUsdCents(std::string_view domain)
{
    // The remainder picks one of fifty steps of 100 dollars above 499, so prices run from $499.00
    // to $5,399.00. A remainder of 10 gives 149900 cents, or $1,499.00.
    return 49900 + static_cast<int>(stableHash(domain) % 50u) * 10000;
}

// Navigation and footer links that stand outside every section the readers cut out.
std::string filler(std::size_t bytes, std::string_view id)
{
    std::string out;
    // Zero means no list at all, not an empty one, so a page without filler has no trace of it.
    if (bytes == 0)
        return out;
    out.reserve(bytes + 128);
    out.append("<ul class=\"nav\" id=\"").append(id).append("\">\n");
    // The size is tested before each item, so the result can exceed the target by part of an item
    // and the closing tag. finishSizedPage() leaves room for this.
    for (std::size_t n = 1; out.size() < bytes; ++n) {
        const std::string item = std::to_string(n);
        out.append("<li><a href=\"/gdshop/catalog.asp?item=")
            .append(item)
            .append("&amp;prog%5Fid=0\" title=\"More products\">Hosting and e-mail plan ")
            .append(item)
            .append("</a></li>\n");
    }
    out.append("</ul>\n");
    return out;
}

} // namespace detail

// The view points into the constant table and stays valid for the whole run.
std::string_view currencyCode(Currency currency) noexcept
{
    return info(currency).code;
}

// Walks through the cookies and takes the first whose name and value both have the expected form.
// "a=1; currency7=potableSourceStr=EUR" gives EUR. Without such a cookie the answer is USD.
Currency currencyFromCookieHeader(std::string_view cookieHeader) noexcept
{
    while (!cookieHeader.empty()) {
        const std::size_t end = cookieHeader.find(';');
        const std::string_view cookie = trimBlanks(cookieHeader.substr(0, end));
        // The rest is cut off before the checks below, so that each "continue" moves on to the
        // next cookie. After the last one the rest is empty and the loop ends.
        cookieHeader =
            end == std::string_view::npos ? std::string_view{} : cookieHeader.substr(end + 1);
        // Only the first "=" separates name and value; the value holds another one of its own.
        const std::size_t eq = cookie.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view name = cookie.substr(0, eq);
        const std::string_view value = cookie.substr(eq + 1);
        // The size test rejects a bare "currency", which all_of() would accept, since it is true
        // for an empty range.
        if (!name.starts_with(kCookiePrefix) || name.size() == kCookiePrefix.size() ||
            !std::all_of(name.begin() + kCookiePrefix.size(), name.end(), isDigit))
            continue;
        if (!value.starts_with(kCookieValuePrefix))
            continue;
        const std::string_view code = value.substr(kCookieValuePrefix.size());
        for (const CurrencyInfo& c : kCurrencies)
            if (c.code == code)
                return c.currency;
        // A well-formed cookie with an unknown code settles the matter: later cookies are not
        // tried. Codes are compared exactly, so "eur" ends here as well.
        return Currency::USD;
    }
    return Currency::USD;
}

std::string formatPrice(int usdCents, Currency currency)
{
    const CurrencyInfo& c = info(currency);
    // Adding 500 before the division rounds to the nearest cent: 299 US cents in CAD are 373750
    // thousandths, which gives 374, shown as C$3.74. The product is computed in 64 bits, because a
    // large amount times the rate would not fit an int.
    const long long cents = (static_cast<long long>(usdCents) * c.perMille + 500) / 1000;
    // Written a character at a time: the whole units with a comma before each group of
    // three, then two digits of cents.
    const std::string whole = std::to_string(cents / 100);
    const int fraction = static_cast<int>(cents % 100);
    std::string out(c.mark);
    out.reserve(out.size() + whole.size() + whole.size() / 3 + 3);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in where the number of digits still to come is a multiple of three: "1499"
        // becomes "1,499". The test for i keeps "499" from starting with one.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(whole[i]);
    }
    out.push_back('.');
    out.push_back(static_cast<char>('0' + fraction / 10));
    out.push_back(static_cast<char>('0' + fraction % 10));
    return out;
}

// Reduces what the user typed to the label that the pages are built around: "FastCars2009.com" and
// "fastcars2009.net" both give "fastcars2009". An empty result stands for an invalid name.
std::string searchedLabel(std::string_view domainToCheck)
{
    std::string name(domainToCheck);
    // Only ASCII letters are lowered, without regard to the locale. Other bytes stay as they are
    // and fail the check below.
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (name.ends_with(".com"))
        name.resize(name.size() - 4);
    name = name.substr(0, name.find('.'));
    // The test for empty must come first, since front() and back() need a character. 63 is the
    // longest label that DNS allows. What passes holds only lower-case letters, digits and
    // hyphens, so pages can show it without escaping.
    const bool valid = !name.empty() && name.size() <= 63 && name.front() != '-' &&
                       name.back() != '-' && std::all_of(name.begin(), name.end(), [](char c) {
                           return isLower(c) || isDigit(c) || c == '-';
                       });
    return valid ? name : std::string();
}

bool isTaken(const Catalog& catalog, std::string_view label, std::string_view tld)
{
    // Labels up to this length count as taken under every extension, without a look at the list.
    if (label.size() <= catalog.shortNamesTaken)
        return true;
    // The list is matched by exact text, so its entries must be whole names in lower case, such as
    // "fastcars.com".
    const std::string domain = std::string(label) + std::string(tld);
    return std::find(catalog.taken.begin(), catalog.taken.end(), domain) != catalog.taken.end();
}

std::string mainResultPage(const Catalog& catalog, std::string_view label, Currency currency)
{
    std::string out;
    out.reserve(8192 + catalog.fillerBytes);
    out.append(detail::pageHead("Domain Name Search Results", kMainScript));
    out.append(filler(catalog.fillerBytes / 2, "header"));
    out.append("<form name=\"searchForm\" method=\"post\" action=\"search.asp\">\n");
    // An invalid name still gets the head, the form and the footer, but no section that a reader
    // could take rows from.
    if (label.empty()) {
        out.append(invalidNameBody());
    } else {
        out.append("<h2>Search results for <b>").append(label).append("</b></h2>\n");
        out.append("<p class=\"note\">Prices in ").append(currencyCode(currency)).append(".</p>\n");
        appendCommonRows(out, catalog, label, currency);
        appendInternational(out, catalog, label, currency);
        appendPremium(out, label, currency);
    }
    out.append("</form>\n");
    out.append(pageFoot(catalog));
    return out;
}

std::string suggestionPage(const Catalog& catalog, std::string_view label, Currency currency)
{
    std::string out;
    out.reserve(4096 + catalog.fillerBytes);
    out.append(detail::pageHead("Smart Search", kSuggestionScript));
    out.append(filler(catalog.fillerBytes / 2, "header"));
    out.append("<form name=\"oingoForm\" method=\"post\" action=\"search.asp\">\n");
    if (label.empty()) {
        out.append(invalidNameBody());
    } else {
        out.append("<input type=\"hidden\" name=\"checkOingoStatus\" value=\"0\">\n"
                   "<h3>You might also like</h3>\n"
                   "<table class=\"oingo\" cellpadding=\"2\" cellspacing=\"0\">\n");
        const std::string name(label);
        const std::array<std::string, 6> candidates = {"my" + name,     "the" + name, "get" + name,
                                                       name + "online", name + "hq",  name + "now"};
        // Counts the rows shown, not the candidates tried, so the ids stay consecutive when a
        // candidate is skipped.
        std::size_t row = 0;
        for (const std::string& candidate : candidates) {
            // The added word can push a valid label over the limit: with 58 characters, "online"
            // makes 64 and is skipped, while "now" makes 61 and stays. If all six are skipped, the
            // table is still written, without rows.
            if (candidate.size() > 63 || isTaken(catalog, candidate, ".com"))
                continue;
            detail::appendSuggestionRow(
                out, row++, candidate,
                formatPrice(catalog.common.empty() ? 1199 : catalog.common.front().usdCents,
                            currency));
        }
        out.append(
            "</table>\n"
            "<a class=\"subText\" href=\"javascript: checkOingoDomains()\">Select all</a>\n");
    }
    out.append("</form>\n");
    out.append(pageFoot(catalog));
    return out;
}

// Takes the name as it was sent, not reduced to a label, so it can hold any characters and has to
// be escaped before it is shown.
std::string registrationPage(std::string_view domainToCheck, Currency currency)
{
    // A default catalog, used only for the footer: filler set for the other pages doesn't reach
    // this one.
    Catalog catalog;
    std::string out = detail::pageHead("Register your domain", "");
    out.append("<h2>Register <b>")
        .append(htmlEscape(domainToCheck))
        .append("</b></h2>\n<p>Prices in ")
        .append(currencyCode(currency))
        .append(". Add the domain to your cart to go on.</p>\n"
                "<form method=\"post\" action=\"/gdshop/cart.asp\">"
                "<input type=\"submit\" value=\"Add to cart\"></form>\n");
    out.append(pageFoot(catalog));
    return out;
}

} // namespace vellinor::storefront
