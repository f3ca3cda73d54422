// Hostile page builders.
#include "hostile_pages.h"

#include <algorithm>
#include <array>

namespace vellinor::bench {
namespace {

// The sections as the storefront frames them, each with one proper row or label.
constexpr std::string_view kCommonAnchor =
    "<html><body><table><tr><td><a href=\"javascript: checkHortDomains()\" class=\"subText\">"
    "Select all</a></td></tr>\n";
constexpr std::string_view kCommonRow =
    "<tr><td><input type=\"checkbox\" value=\"fastcars2009.com\">"
    "<label>fastcars2009.com is available! <span>$11.99</span>/yr</label></td></tr>\n";
constexpr std::string_view kCommonTail = "</table>\n";
constexpr std::string_view kIntHead =
    "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">Select all</a>\n"
    "<label for=\"alt0\">fastcars2009<B class=\"tld\">.ca</B> <span class=\"price\">$13.99"
    "</span>/yr</label>\n";
constexpr std::string_view kIntTail =
    "<input type=\"hidden\" name=\"checkaltsStatus\" value=\"0\">\n";
constexpr std::string_view kPremHead =
    "<a class=\"subText\" href=\"javascript: checkpremBDomains();\">Select all</a>\n"
    "<label for=\"prem0\">bestfastcars.com&nbsp;<span class=\"price\">$1,499.00</span>"
    "</label>\n";
constexpr std::string_view kPremTail =
    "<input type=\"hidden\" name=\"checkpremBStatus\" value=\"0\">\n</body></html>\n";
constexpr std::string_view kSmartHead =
    "<html><body><input type=\"hidden\" name=\"checkOingoStatus\" value=\"0\">\n"
    "<label for=\"oingo0\">&nbsp;myfastcars2009.com</label>\n";
constexpr std::string_view kSmartTail =
    "<a class=\"subText\" href=\"javascript: checkOingoDomains()\">Select all</a>\n"
    "</body></html>\n";

// Every marker the two readers match.
constexpr std::array<std::string_view, 27> kMarkers = {
    "<a href=\"javascript: checkHortDomains()",
    "</table>",
    "<input ",
    "</label>",
    "value=\"",
    "\"",
    "$",
    "&euro;",
    "&pound;",
    "<",
    "backorder",
    "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">",
    "<input type=\"hidden\" name=\"checkaltsStatus",
    "<a class=\"subText\" href=\"javascript: checkpremBDomains();\">",
    "<input type=\"hidden\" name=\"checkpremBStatus",
    "<label ",
    ">",
    "<B ",
    "</B>",
    "<span ",
    "</span>",
    "&nbsp;",
    "<input type=\"hidden\" name=\"checkOingoStatus",
    "checkOingoDomains()",
    "A$",
    "C$",
    "keyy",
};

constexpr std::string_view kStray = "</label>";
constexpr std::string_view kTiny = "<label >a</label>";

// `bytes` of the kind's clutter, at the density that puts the kind's count of markers
// into a page of `pageBytes`.
std::string clutter(Hostile kind, std::size_t bytes, std::size_t pageBytes)
{
    std::string out;
    out.reserve(bytes + 512);
    switch (kind) {
    case Hostile::UnclosedLabels: {
        constexpr std::string_view kOpen = "<label for=\"x\">fastcars.com ";
        const std::size_t spacing = std::max(kOpen.size(), pageBytes / 20000);
        while (out.size() < bytes) {
            out.append(kOpen);
            out.append(spacing - kOpen.size(), 'x');
        }
        break;
    }
    case Hostile::LessThanFlood: {
        const std::size_t spacing = std::max<std::size_t>(1, pageBytes / 200000);
        while (out.size() < bytes) {
            out.push_back('<');
            out.append(spacing - 1, 'a');
        }
        break;
    }
    case Hostile::NestedLabels:
        while (out.size() < bytes)
            out.append("<label ");
        break;
    case Hostile::CutMarkers:
        while (out.size() < bytes) {
            for (const std::string_view marker : kMarkers) {
                for (std::size_t cut = 1; cut < marker.size(); ++cut)
                    out.append(marker.substr(0, cut)).push_back('\n');
            }
        }
        break;
    case Hostile::StrayLabels:
        while (out.size() < bytes)
            out.append(kStray);
        break;
    case Hostile::TinyLabels:
        while (out.size() < bytes)
            out.append(kTiny);
        break;
    }
    // Cut back to size; a marker cut here is one more cut marker, never a whole one.
    out.resize(bytes);
    return out;
}

// A tree of `count` children like `first`, then `rest`, as a reader keeping `keep` gives it.
ResultTree keptTree(std::string_view root, std::string_view first, std::size_t count,
                    std::string_view rest, std::size_t keep)
{
    ResultTree tree{std::string(root), {}};
    for (std::size_t i = 0; i < count; ++i) {
        if (tree.children.size() == keep) {
            tree.omitted = count - i;
            break;
        }
        tree.children.emplace_back(i == 0 ? first : rest);
    }
    return tree;
}

} // namespace

std::string_view hostileName(Hostile kind)
{
    switch (kind) {
    case Hostile::UnclosedLabels:
        return "unclosed-labels";
    case Hostile::LessThanFlood:
        return "less-than-flood";
    case Hostile::NestedLabels:
        return "nested-labels";
    case Hostile::CutMarkers:
        return "cut-markers";
    case Hostile::StrayLabels:
        return "stray-labels";
    case Hostile::TinyLabels:
        return "tiny-labels";
    }
    return "?";
}

std::optional<Hostile> hostileKind(std::string_view name)
{
    for (std::size_t k = 0; k < kHostileKinds; ++k)
        if (hostileName(static_cast<Hostile>(k)) == name)
            return static_cast<Hostile>(k);
    return std::nullopt;
}

HostilePages hostilePages(Hostile kind, std::size_t bytes, std::size_t keep)
{
    const std::size_t mainFrame = kCommonAnchor.size() + kCommonRow.size() + kCommonTail.size() +
                                  kIntHead.size() + kIntTail.size() + kPremHead.size() +
                                  kPremTail.size();
    const std::size_t smartFrame = kSmartHead.size() + kSmartTail.size();
    // The main page's clutter goes in three parts: before its sections (skipped by
    // every search for a section), inside the common table, and inside the
    // international and premium sections. The suggestion page's inside its section.
    // Stray labels stand ahead of the Common row, where each one reads it once more;
    // everything else behind it.
    const std::size_t mainRoom = bytes > mainFrame ? bytes - mainFrame : 0;
    const std::size_t smartRoom = bytes > smartFrame ? bytes - smartFrame : 0;
    const std::size_t quarter = mainRoom / 4;
    const std::size_t premiumRoom = mainRoom - 3 * quarter;

    HostilePages pages;
    pages.main.reserve(bytes);
    pages.main.append(clutter(kind, quarter, bytes)).append(kCommonAnchor);
    if (kind == Hostile::StrayLabels)
        pages.main.append(clutter(kind, quarter, bytes)).append(kCommonRow);
    else
        pages.main.append(kCommonRow).append(clutter(kind, quarter, bytes));
    pages.main.append(kCommonTail);
    pages.main.append(kIntHead).append(clutter(kind, quarter, bytes)).append(kIntTail);
    pages.main.append(kPremHead).append(clutter(kind, premiumRoom, bytes)).append(kPremTail);
    pages.suggestion.reserve(bytes);
    pages.suggestion.append(kSmartHead).append(clutter(kind, smartRoom, bytes)).append(kSmartTail);

    // Whole stray or tiny labels in a part of clutter; the cut one at its end is no label.
    const auto count = [kind](std::size_t room) -> std::size_t {
        if (kind == Hostile::StrayLabels)
            return room / kStray.size();
        return kind == Hostile::TinyLabels ? room / kTiny.size() : 0;
    };
    const bool strays = kind == Hostile::StrayLabels;
    const bool tiny = kind == Hostile::TinyLabels;
    constexpr std::string_view kTinyCaption = "a - Not found";
    pages.expectedMain = {keptTree(kCommonRoot, "fastcars2009.com - 11.99",
                                   1 + (strays ? count(quarter) : 0), "fastcars2009.com - 11.99",
                                   keep),
                          keptTree(kInternationalRoot, "fastcars2009.ca - $13.99",
                                   1 + (tiny ? count(quarter) : 0), kTinyCaption, keep),
                          keptTree(kPremiumRoot, "bestfastcars.com - $1,499.00",
                                   1 + (tiny ? count(premiumRoom) : 0), kTinyCaption, keep)};
    pages.expectedSuggestion =
        keptTree(kSmartRoot, "myfastcars2009.com", 1 + (tiny ? count(smartRoom) : 0), "a", keep);
    return pages;
}

} // namespace vellinor::bench
