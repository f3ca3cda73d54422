// The main result page reader over any page: the same trees whether the page arrives
// whole or in pieces, no more children than the page closes labels, and every caption
// put together from pieces of the page and the reader's fixed texts.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "fuzz_support.h"
#include "scrape/matching.h"
#include "scrape/readers.h"
#include "scrape/rules.h"

namespace {

using namespace vellinor;
using fuzz::longestPrefixIn;
using fuzz::shortestSuffixStartIn;

constexpr auto npos = std::string_view::npos;

// The page in the three forms that captions are cut from: as received, with its currency
// marks fixed, and with "&nbsp;" removed. A piece cut between two characters that no
// replacement touches ('"', '>', '<', ...) is fixed the same way alone as in the page, so
// a fixed piece occurs in the fixed page.
struct PageForms {
    std::string_view raw;
    std::string fixed;
    std::string cleaned;
};

// Whether text ends, from position from on, in a price, possibly behind the "$" that the
// Common reader puts back in front of a price that holds one.
bool endsInPrice(std::string_view caption, std::size_t from, std::size_t priceStart,
                 bool signAllowed)
{
    if (from >= priceStart)
        return true;
    return signAllowed && caption[from] == '$' && from + 1 >= priceStart &&
           caption.find('$', from + 1) != npos;
}

// domain part + separator + price. domainReach is how far from the start the domain
// part can reach; a separator must start within it.
bool splitsAt(std::string_view caption, std::string_view separator, std::size_t domainReach,
              const PageForms& page, bool signAllowed, bool notFoundDomain)
{
    const std::size_t priceStart = shortestSuffixStartIn(caption, page.fixed);
    for (std::size_t at = caption.find(separator); at != npos;
         at = caption.find(separator, at + 1)) {
        const bool domainOk =
            at <= domainReach || (notFoundDomain && caption.substr(0, at) == kNotFound);
        if (!domainOk)
            continue;
        const std::size_t rest = at + separator.size();
        if (caption.substr(rest) == kNotFound ||
            endsInPrice(caption, rest, priceStart, signAllowed))
            return true;
    }
    return false;
}

void checkCommonCaption(std::string_view caption, const PageForms& page)
{
    const std::size_t reach = longestPrefixIn(caption, page.fixed);
    VELLINOR_FUZZ_CHECK(splitsAt(caption, kPriceSeparator, reach, page, true, true) ||
                        splitsAt(caption, kBackorderSeparator, reach, page, true, true));
}

void checkInternationalCaption(std::string_view caption, const PageForms& page)
{
    // head + bold part: two pieces of the page one after the other, the head without "<".
    // The further the head reaches, the further the bold part can, so the longest head
    // gives the reach.
    const std::size_t first = std::min(longestPrefixIn(caption, page.raw), caption.find('<'));
    const std::size_t reach = first + longestPrefixIn(caption.substr(first), page.raw);
    VELLINOR_FUZZ_CHECK(splitsAt(caption, kPriceSeparator, reach, page, false, false));
}

void checkPremiumCaption(std::string_view caption, const PageForms& page)
{
    // The cleaned head stops before the first "<".
    const std::size_t reach = std::min(longestPrefixIn(caption, page.cleaned), caption.find('<'));
    VELLINOR_FUZZ_CHECK(splitsAt(caption, kPriceSeparator, reach, page, false, false));
}

template <typename Check>
void checkLabelTree(const ResultTree& tree, std::string_view root, std::size_t labelsClosed,
                    const PageForms& page, Check check)
{
    VELLINOR_FUZZ_CHECK(tree.root == root);
    VELLINOR_FUZZ_CHECK(!tree.children.empty());
    VELLINOR_FUZZ_CHECK(tree.children.size() <= std::max<std::size_t>(1, labelsClosed));
    if (tree.children.size() == 1 && tree.children.front() == kNoDomainsFound)
        return;
    std::unordered_set<std::string_view> checked;
    for (const std::string& caption : tree.children) {
        if (checked.insert(caption).second)
            check(caption, page);
    }
}

// Every child has its row's fields, and a domain is always a domain name that begins the
// caption.
void checkRows(const ResultTree& tree)
{
    VELLINOR_FUZZ_CHECK(tree.fields.size() == tree.children.size());
    for (std::size_t i = 0; i < tree.fields.size(); ++i) {
        const RowFields& fields = tree.fields[i];
        VELLINOR_FUZZ_CHECK(fields.domainBytes <= tree.children[i].size());
        if (fields.domainBytes > 0)
            VELLINOR_FUZZ_CHECK(
                isDomainText(std::string_view(tree.children[i]).substr(0, fields.domainBytes)));
        else
            VELLINOR_FUZZ_CHECK(fields.price.empty() && !fields.taken);
    }
}

void checkClicks(const ResultTree& tree)
{
    const StorefrontSettings settings = builtInStorefront();
    for (const std::string& caption : tree.children) {
        if (const auto address = ClickingAction(settings, caption))
            fuzz::searchPageParameters(*address, settings);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view page = fuzz::asText(bytes, size);
    const MainPageTrees trees = readMainPage(page);
    checkRows(trees.common);
    checkRows(trees.international);
    checkRows(trees.premium);

    VELLINOR_FUZZ_CHECK(readMainPage(fuzz::inPieces(page, 1)) == trees);
    VELLINOR_FUZZ_CHECK(readMainPage(fuzz::inPieces(page, 1500)) == trees);
    // A reader told to keep a few children keeps the first ones and counts the rest.
    for (const std::size_t keep : {0, 2}) {
        const MainPageTrees kept = readMainPage(page, keep);
        VELLINOR_FUZZ_CHECK(fuzz::keptFrom(trees.common, kept.common, keep));
        VELLINOR_FUZZ_CHECK(fuzz::keptFrom(trees.international, kept.international, keep));
        VELLINOR_FUZZ_CHECK(fuzz::keptFrom(trees.premium, kept.premium, keep));
    }

    const PageForms forms{page, FixPrice(page), replaceAll(page, "&nbsp;", "")};
    const std::size_t labelsClosed = fuzz::countOf(page, "</label>");

    // Each Common row ends at its own "</label>", read at most once per closing marker.
    VELLINOR_FUZZ_CHECK(trees.common.root == kCommonRoot);
    VELLINOR_FUZZ_CHECK(trees.common.children.size() <= labelsClosed);
    // A row read again for a stray "</label>" repeats its caption; the reader stops before
    // the repeats outgrow the page.
    std::size_t commonBytes = 0;
    std::unordered_set<std::string_view> checked;
    for (const std::string& caption : trees.common.children) {
        commonBytes += caption.size();
        if (checked.insert(caption).second)
            checkCommonCaption(caption, forms);
    }
    VELLINOR_FUZZ_CHECK(commonBytes <= 2 * page.size() + 4096);
    checkLabelTree(trees.international, kInternationalRoot, labelsClosed, forms,
                   checkInternationalCaption);
    checkLabelTree(trees.premium, kPremiumRoot, labelsClosed, forms, checkPremiumCaption);

    checkClicks(trees.common);
    checkClicks(trees.international);
    checkClicks(trees.premium);
    return 0;
}
