// The main result page and suggestion page readers: first-occurrence marker matching,
// nothing parsed as HTML, nothing trimmed.
#include "readers.h"

#include "matching.h"

namespace vellinor {
namespace {

// Main result page markers.
constexpr std::string_view kCommonStart = "<a href=\"javascript: checkHortDomains()\"";
constexpr std::string_view kCommonEnd = "</table>";
constexpr std::string_view kRowStart = "<input ";
constexpr std::string_view kRowEnd = "</label>";
constexpr std::string_view kDomainStart = "value=\"";
constexpr std::string_view kDomainEnd = "\"";
constexpr std::string_view kDollar = "$";
constexpr std::string_view kEuroEntity = "&euro;";
constexpr std::string_view kPoundEntity = "&pound;";
constexpr std::string_view kPriceEnd = "<";
constexpr std::string_view kBackorder = "backorder";
constexpr std::string_view kIntStart =
    "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">";
constexpr std::string_view kIntEnd = "<input type=\"hidden\" name=\"checkaltsStatus\"";
constexpr std::string_view kPremStart =
    "<a class=\"subText\" href=\"javascript: checkpremBDomains();\">";
constexpr std::string_view kPremEnd = "<input type=\"hidden\" name=\"checkpremBStatus\"";
constexpr std::string_view kLabelOpen = "<label ";
constexpr std::string_view kTagEnd = ">";
constexpr std::string_view kLabelClose = "</label>";
constexpr std::string_view kBoldOpen = "<B ";
constexpr std::string_view kBoldClose = "</B>";
constexpr std::string_view kSpanOpen = "<span ";
constexpr std::string_view kSpanClose = "</span>";
constexpr std::string_view kNbsp = "&nbsp;";

// Room for the separators and signs that captions add to tiny rows.
constexpr std::size_t kCaptionSlack = 4096;

// Suggestion page markers.
constexpr std::string_view kSmartStart = "<input type=\"hidden\" name=\"checkOingoStatus\"";
constexpr std::string_view kSmartEnd = "checkOingoDomains()";

std::string joined(std::string_view a, std::string_view b, std::string_view c,
                   std::string_view d = {})
{
    std::string s;
    s.reserve(a.size() + b.size() + c.size() + d.size());
    s.append(a).append(b).append(c).append(d);
    return s;
}

// The element's characters before its first "<"; the whole element when it has none.
std::string_view headOf(std::string_view element)
{
    return element.substr(0, element.find('<'));
}

// Entry 0 of FindTagsBetweenHTMLTags (element, open, ">", close), or the fallback when
// the list would be empty. Entry 0 can only come from the first opening tag: if that
// one is incomplete, the scan stops there.
std::string_view firstInner(std::string_view element, std::string_view open,
                            std::string_view close, std::string_view fallback)
{
    const std::size_t p1 = element.find(open);
    if (p1 == std::string_view::npos)
        return fallback;
    const std::size_t p2 = element.find(kTagEnd, p1 + open.size());
    if (p2 == std::string_view::npos)
        return fallback;
    const std::size_t p3 = element.find(close, p2 + 1);
    if (p3 == std::string_view::npos)
        return fallback;
    return element.substr(p2 + 1, p3 - p2 - 1);
}

ResultTree readCommon(std::string_view page)
{
    ResultTree tree{std::string(kCommonRoot), {}};
    const std::string_view section = FindInBetween(page, kCommonStart, kCommonEnd, 1);
    std::size_t searchFrom = 0; // 0-based form of the search position
    // A stray "</label>" ahead of a row makes that row be read once more, so a hostile
    // page could repeat one long row for every "</label>" it holds: captions growing
    // with the square of the page. Captions of distinct rows never come near twice the
    // page's size, so reading stops there.
    const std::size_t captionBudget = 2 * page.size() + kCaptionSlack;
    std::size_t captionBytes = 0;
    for (;;) {
        const std::string_view row = FindInBetween(
            section, kRowStart, kRowEnd, static_cast<std::int32_t>(searchFrom + 1));
        if (row == kNotFound)
            break;
        const std::string_view domain = FindInBetween(row, kDomainStart, kDomainEnd, 1);
        std::string_view price = FindInBetween(row, kDollar, kPriceEnd, 1);
        if (price == kNotFound)
            price = FindInBetween(row, kEuroEntity, kPriceEnd, 1);
        if (price == kNotFound)
            price = FindInBetween(row, kPoundEntity, kPriceEnd, 1);
        const std::string_view sign =
            price.find(kDollar) != std::string_view::npos ? kDollar : std::string_view{};
        const std::string_view separator =
            row.find(kBackorder) != std::string_view::npos ? kBackorderSeparator
                                                           : kPriceSeparator;
        std::string caption = FixPrice(joined(domain, separator, sign, price));
        captionBytes += caption.size();
        if (captionBytes > captionBudget)
            break;
        tree.children.push_back(std::move(caption));
        searchFrom = section.find(kRowEnd, searchFrom) + kRowEnd.size();
    }
    return tree;
}

enum class LabelKind { International, Premium };

ResultTree readLabels(std::string_view page, std::string_view root, std::string_view start,
                      std::string_view end, LabelKind kind)
{
    ResultTree tree{std::string(root), {}};
    const std::string_view section = FindInBetween(page, start, end, 1);
    const auto elements = section == kNotFound
                              ? std::vector<std::string_view>{}
                              : FindTagsBetweenHTMLTags(section, kLabelOpen, kTagEnd, kLabelClose);
    if (elements.empty()) {
        tree.children.emplace_back(kNoDomainsFound);
        return tree;
    }
    tree.children.reserve(elements.size());
    for (const std::string_view element : elements) {
        const std::string price =
            FixPrice(firstInner(element, kSpanOpen, kSpanClose, kNotFound));
        if (kind == LabelKind::International) {
            const std::string_view bold = firstInner(element, kBoldOpen, kBoldClose, {});
            tree.children.push_back(joined(headOf(element), bold, kPriceSeparator, price));
        } else {
            const std::string head = replaceAll(headOf(element), kNbsp, "");
            tree.children.push_back(joined(head, kPriceSeparator, price));
        }
    }
    return tree;
}

} // namespace

MainPageTrees readMainPage(std::string_view strPageText)
{
    return {readCommon(strPageText),
            readLabels(strPageText, kInternationalRoot, kIntStart, kIntEnd,
                       LabelKind::International),
            readLabels(strPageText, kPremiumRoot, kPremStart, kPremEnd, LabelKind::Premium)};
}

ResultTree readSuggestionPage(std::string_view strPageText)
{
    ResultTree tree{std::string(kSmartRoot), {}};
    const std::string_view section = FindInBetween(strPageText, kSmartStart, kSmartEnd, 1);
    const auto elements = section == kNotFound
                              ? std::vector<std::string_view>{}
                              : FindTagsBetweenHTMLTags(section, kLabelOpen, kTagEnd, kLabelClose);
    if (elements.empty()) {
        tree.children.emplace_back(kNoDomainsFound);
        return tree;
    }
    tree.children.reserve(elements.size());
    for (const std::string_view element : elements)
        tree.children.push_back(replaceAll(element, kNbsp, ""));
    return tree;
}

} // namespace vellinor
