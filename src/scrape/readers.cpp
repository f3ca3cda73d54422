// The main result page and suggestion page readers: first-occurrence marker matching,
// nothing parsed as HTML, nothing trimmed.
#include "scrape/readers.h"

#include "scrape/matching.h"
#include "scrape/page_text.h"

#include <algorithm>
#include <array>

namespace vellinor {
namespace {

// Main result page markers.
constexpr std::string_view kCommonStart = "<a href=\"javascript: checkHortDomains()";
constexpr std::string_view kCommonEnd = "</table>";
constexpr std::string_view kRowStart = "<input ";
constexpr std::string_view kRowEnd = "</label>";
constexpr std::string_view kDomainStart = "value=\"";
constexpr std::string_view kDomainEnd = "\"";
constexpr std::string_view kDollar = "$";
constexpr std::string_view kEuroEntity = "&euro;";
constexpr std::string_view kPoundEntity = "&pound;";
constexpr std::string_view kPriceEnd = "<";
static_assert(kPriceEnd.size() == 1 && kDomainEnd.size() == 1);
constexpr std::string_view kBackorder = "backorder";
constexpr std::string_view kIntStart =
    "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">";
constexpr std::string_view kIntEnd = "<input type=\"hidden\" name=\"checkaltsStatus";
constexpr std::string_view kPremStart =
    "<a class=\"subText\" href=\"javascript: checkpremBDomains();\">";
constexpr std::string_view kPremEnd = "<input type=\"hidden\" name=\"checkpremBStatus";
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
constexpr std::string_view kSmartStart = "<input type=\"hidden\" name=\"checkOingoStatus";
constexpr std::string_view kSmartEnd = "checkOingoDomains()";

// a, b, c and d one after the other in s, which is empty.
void join(std::string& s, std::string_view a, std::string_view b, std::string_view c,
          std::string_view d = {}, std::string_view e = {})
{
    s.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
    s.append(a).append(b).append(c).append(d).append(e);
}

// Whether FixPrice would change anything: each of its passes needs a "&" or a "$".
bool needsFixing(std::string_view price)
{
    return std::any_of(price.begin(), price.end(), [](char c) { return c == '&' || c == '$'; });
}

// The sign of a price as FixPrice writes it ("&euro;" as the code page's euro byte, "C$"
// and "A$" as "$"), for a price whose amount FixPrice leaves alone; the price text itself
// when it is the reader's miss.
std::string_view fixedSign(std::string_view rawPrice, const SignedPrice& price)
{
    if (rawPrice == kNotFound)
        return rawPrice;
    const std::string_view sign = rawPrice.substr(0, rawPrice.size() - price.amount.size());
    if (sign == kEuroEntity)
        return "\x80";
    if (sign == kPoundEntity)
        return "\xA3";
    if (sign == "A$" || sign == "C$")
        return kDollar;
    return sign;
}

// text with every `entity` (a "&...;" text) removed, appended to out; most texts hold
// one or none, and no other "&".
void appendWithout(std::string& out, std::string_view text, std::string_view entity)
{
    std::size_t copied = 0;
    for (std::size_t at = findSparse(text, entity); at != std::string_view::npos;
         at = findSparse(text, entity, copied)) {
        if (at > copied)
            out.append(text.data() + copied, at - copied);
        copied = at + entity.size();
    }
    out.append(text.data() + copied, text.size() - copied);
}

// FindInBetween (row, open, close, 1) for an opening marker whose first character a row
// seldom holds and a one-character closing one.
std::string_view sparseBetween(std::string_view row, std::string_view open, std::string_view close)
{
    const std::size_t at = findSparse(row, open);
    if (at == std::string_view::npos)
        return kNotFound;
    const std::size_t from = at + open.size();
    const std::size_t end = row.find(close.front(), from);
    return end == std::string_view::npos ? kNotFound : row.substr(from, end - from);
}

// Entry 0 of FindTagsBetweenHTMLTags (element, open, ">", close), or the fallback when
// the list would be empty. Entry 0 can only come from the first opening tag: if that
// one is incomplete, the scan stops there.
std::string_view firstInner(std::string_view element, std::string_view open, std::string_view close,
                            std::string_view fallback)
{
    // An element holds a few tags: each "<" is a place to compare at.
    const std::size_t p1 = findSparse(element, open);
    if (p1 == std::string_view::npos)
        return fallback;
    const std::size_t p2 = element.find(kTagEnd.front(), p1 + open.size());
    if (p2 == std::string_view::npos)
        return fallback;
    const std::size_t p3 = findSparse(element, close, p2 + 1);
    if (p3 == std::string_view::npos)
        return fallback;
    return element.substr(p2 + 1, p3 - p2 - 1);
}

// The main page's three sections, each what FindInBetween (page, start, end, 1) gives.
struct MainSections {
    std::string_view common;
    std::string_view international;
    std::string_view premium;
};

// The three start markers all hold "javascript: check", a text a page seldom holds
// elsewhere: one walk over its places finds the first place of each marker, where a
// search per section would walk the page three times.
MainSections mainSections(std::string_view page)
{
    constexpr std::string_view kCore = "javascript: check";
    constexpr std::array<std::string_view, 3> starts = {kCommonStart, kIntStart, kPremStart};
    constexpr std::array<std::string_view, 3> ends = {kCommonEnd, kIntEnd, kPremEnd};
    // Where kCore stands in each marker; it cannot overlap itself, so no place is missed.
    constexpr std::array<std::size_t, 3> cores = {kCommonStart.find(kCore), kIntStart.find(kCore),
                                                  kPremStart.find(kCore)};
    static_assert(cores[0] != std::string_view::npos && cores[1] != std::string_view::npos &&
                  cores[2] != std::string_view::npos &&
                  kCore.find('j', 1) == std::string_view::npos);
    std::array<std::size_t, 3> found = {std::string_view::npos, std::string_view::npos,
                                        std::string_view::npos};
    std::size_t missing = starts.size();
    for (std::size_t at = findText(page, kCore); at != std::string_view::npos && missing > 0;
         at = findText(page, kCore, at + kCore.size())) {
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (found[i] == std::string_view::npos && at >= cores[i] &&
                page.substr(at - cores[i]).starts_with(starts[i])) {
                found[i] = at - cores[i];
                --missing;
            }
        }
    }
    std::array<std::string_view, 3> sections = {kNotFound, kNotFound, kNotFound};
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (found[i] == std::string_view::npos)
            continue;
        const std::size_t from = found[i] + starts[i].size();
        const std::size_t to = findText(page, ends[i], from);
        if (to != std::string_view::npos)
            sections[i] = page.substr(from, to - from);
    }
    return {sections[0], sections[1], sections[2]};
}

// Children beyond the first `keep` are counted, not built.
class TreeBuilder {
public:
    TreeBuilder(std::string_view root, std::size_t keep)
        : m_tree{std::string(root), {}}
        , m_keep(keep)
    {
    }
    bool keeping() const { return m_tree.children.size() < m_keep; }
    void add(std::string&& caption, RowFields fields = {})
    {
        if (keeping()) {
            m_tree.children.push_back(std::move(caption));
            m_tree.fields.push_back(std::move(fields));
        } else {
            ++m_tree.omitted;
        }
    }
    // A new child, empty, for the caller to write its caption and fields into where they
    // stay: building them elsewhere and moving them in would copy every short caption
    // once more. Only while keeping().
    std::pair<std::string&, RowFields&> addEmpty()
    {
        return {m_tree.children.emplace_back(), m_tree.fields.emplace_back()};
    }
    // A child past the ones kept: only counted, so its caption need not be built.
    void skip() { ++m_tree.omitted; }
    void addFallback() { add(std::string(kNoDomainsFound)); }
    // Room for every label element a section can hold, as each takes at least the bytes
    // of "<label >" and "</label>": growing the list a doubling at a time would move
    // every caption of a page crowded with tiny elements once more.
    void reserveForLabels(std::string_view section)
    {
        constexpr std::size_t kSmallestLabel =
            kLabelOpen.size() + kTagEnd.size() + kLabelClose.size();
        if (section != kNotFound) {
            m_tree.children.reserve(std::min(m_keep, section.size() / kSmallestLabel));
            m_tree.fields.reserve(m_tree.children.capacity());
        }
    }
    ResultTree take() { return std::move(m_tree); }

private:
    ResultTree m_tree;
    std::size_t m_keep;
};

// A Common row's caption and its fields. The price is what follows the first of the
// three signs found; the caption shows a "$" only when that text holds one itself.
void commonRow(std::string_view row, std::string_view asked, std::string& caption,
               RowFields& fields)
{
    const std::string_view domain = sparseBetween(row, kDomainStart, kDomainEnd);
    PriceSign matched = PriceSign::Dollar;
    std::string_view price = FindInBetween(row, kDollar, kPriceEnd, 1);
    if (price == kNotFound) {
        matched = PriceSign::Euro;
        price = sparseBetween(row, kEuroEntity, kPriceEnd);
    }
    if (price == kNotFound) {
        matched = PriceSign::Pound;
        price = sparseBetween(row, kPoundEntity, kPriceEnd);
    }
    const std::string_view sign =
        price.find(kDollar) != std::string_view::npos ? kDollar : std::string_view{};
    const bool taken = findText(row, kBackorder) != std::string_view::npos;
    const std::string_view separator = taken ? kBackorderSeparator : kPriceSeparator;
    caption.clear();
    join(caption, domain, separator, sign, price);
    setRowFields(fields, domain, price == kNotFound ? std::string_view{} : price, matched, taken,
                 asked);
    // A domain never holds the "&" or "$" that FixPrice looks for, nor do the separators:
    // then only the price can give it work, and the caption still begins with the domain.
    if (fields.domainBytes == 0 || needsFixing(price))
        FixPriceInPlace(caption);
}

ResultTree readCommon(std::string_view section, std::size_t pageSize, std::size_t keep,
                      std::string_view asked)
{
    constexpr auto npos = std::string_view::npos;
    TreeBuilder tree(kCommonRoot, keep);
    std::size_t searchFrom = 0; // 0-based form of the search position
    // A stray "</label>" ahead of a row makes that row be read once more, so a hostile
    // page could repeat one long row for every "</label>" it holds: captions growing
    // with the square of the page. Captions of distinct rows never come near twice the
    // page's size, so reading stops there.
    const std::size_t captionBudget = 2 * pageSize + kCaptionSlack;
    std::size_t captionBytes = 0;
    // The row last found: where its "<input " and its "</label>" stand, and its caption.
    // A search from any position up to that "<input " finds the same row, so a run of
    // stray "</label>" repeats it without searching the bytes up to it again.
    std::size_t rowAt = npos;
    std::size_t rowEndAt = npos;
    std::string caption;
    RowFields fields;
    for (;;) {
        // The first "</label>" from the search position: a stray one when it stands before
        // the row's "<input ", else the row's own, as no "</label>" can overlap an
        // "<input ". Each of these searches starts behind the "</label>" the one before found.
        const std::size_t close = findText(section, kRowEnd, searchFrom);
        if (rowAt == npos || searchFrom > rowAt) {
            const std::size_t at = findText(section, kRowStart, searchFrom);
            if (at == npos)
                break;
            const std::size_t rowStart = at + kRowStart.size();
            const std::size_t end =
                close == npos || close > at ? close : findText(section, kRowEnd, rowStart);
            if (end == npos)
                break;
            rowAt = at;
            rowEndAt = end;
            commonRow(section.substr(rowStart, end - rowStart), asked, caption, fields);
        }
        captionBytes += caption.size();
        if (captionBytes > captionBudget)
            break;
        if (tree.keeping())
            tree.add(std::string(caption), fields);
        else
            tree.skip();
        // The next search starts behind that first "</label>".
        searchFrom = (close < rowAt ? close : rowEndAt) + kRowEnd.size();
    }
    return tree.take();
}

// Each label element of a section, or the tree's single fallback child when the section
// is missing or holds no complete label element.
template <typename Visit>
void forEachLabel(std::string_view section, TreeBuilder& tree, Visit&& visit)
{
    bool any = false;
    tree.reserveForLabels(section);
    if (section != kNotFound) {
        forEachTagBetween(section, kLabelOpen, kTagEnd, kLabelClose, [&](std::string_view element) {
            any = true;
            visit(element);
        });
    }
    if (!any)
        tree.addFallback();
}

enum class LabelKind { International, Premium };

ResultTree readLabels(std::string_view section, std::string_view root, LabelKind kind,
                      std::size_t keep, std::string_view asked)
{
    TreeBuilder tree(root, keep);
    forEachLabel(section, tree, [&](std::string_view element) {
        if (!tree.keeping()) {
            tree.skip();
            return;
        }
        auto [caption, fields] = tree.addEmpty();
        // An element with no tag inside is all head, with neither bold part nor price:
        // the searches for them are left out.
        const std::size_t lessThan = element.find('<');
        const bool tagged = lessThan != std::string_view::npos;
        const std::string_view rawPrice =
            tagged ? firstInner(element, kSpanOpen, kSpanClose, kNotFound) : kNotFound;
        const SignedPrice signedPrice = rawPrice == kNotFound ? SignedPrice{} : splitSign(rawPrice);
        // Most prices are a sign and an amount that FixPrice leaves alone: the sign is
        // written as FixPrice would write it, and nothing is copied twice. Others get the
        // whole pass, in a copy of their own; the fallback never does.
        const bool plain = rawPrice == kNotFound || !needsFixing(signedPrice.amount);
        const std::string fixed = plain ? std::string() : FixPrice(rawPrice);
        const std::string_view shownSign = plain ? fixedSign(rawPrice, signedPrice) : fixed;
        const std::string_view amount = plain ? signedPrice.amount : std::string_view{};
        const std::string_view head = element.substr(0, lessThan);
        if (kind == LabelKind::International) {
            const std::string_view bold =
                tagged ? firstInner(element, kBoldOpen, kBoldClose, {}) : std::string_view{};
            join(caption, head, bold, kPriceSeparator, shownSign, amount);
        } else {
            caption.reserve(head.size() + kPriceSeparator.size() + shownSign.size() +
                            amount.size());
            appendWithout(caption, head, kNbsp);
            caption.append(kPriceSeparator).append(shownSign).append(amount);
        }
        const std::size_t domainBytes =
            caption.size() - kPriceSeparator.size() - shownSign.size() - amount.size();
        setRowFields(fields, std::string_view(caption).substr(0, domainBytes), signedPrice.amount,
                     signedPrice.sign, false, asked);
    });
    return tree.take();
}

} // namespace

MainPageTrees readMainPage(std::string_view strPageText, std::size_t keep, std::string_view asked)
{
    const MainSections sections = mainSections(strPageText);
    return {readCommon(sections.common, strPageText.size(), keep, asked),
            readLabels(sections.international, kInternationalRoot, LabelKind::International, keep,
                       asked),
            readLabels(sections.premium, kPremiumRoot, LabelKind::Premium, keep, asked)};
}

ResultTree readSuggestionPage(std::string_view strPageText, std::size_t keep)
{
    TreeBuilder tree(kSmartRoot, keep);
    const std::string_view section = FindInBetween(strPageText, kSmartStart, kSmartEnd, 1);
    forEachLabel(section, tree, [&tree](std::string_view element) {
        if (!tree.keeping()) {
            tree.skip();
            return;
        }
        auto [caption, fields] = tree.addEmpty();
        appendWithout(caption, element, kNbsp);
        setRowFields(fields, caption, {}, PriceSign::None, false, {});
    });
    return tree.take();
}

ResultRow ResultTree::row(std::size_t i, RowTree tree) const
{
    ResultRow row;
    row.tree = tree;
    row.caption = decodeWindows1252(children[i]);
    if (i < fields.size() && fields[i].domainBytes > 0) {
        const RowFields& f = fields[i];
        row.domain = decodeWindows1252(std::string_view(children[i]).substr(0, f.domainBytes));
        row.price = f.price;
        row.currency = std::string(f.currency);
        row.taken = f.taken;
    }
    return row;
}

} // namespace vellinor
