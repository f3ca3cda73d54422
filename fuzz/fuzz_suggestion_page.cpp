// The suggestion page reader over any page: the same tree whether the page arrives whole
// or in pieces, no more children than the page closes labels, and every caption a piece
// of the page with "&nbsp;" taken out.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "scrape/matching.h"
#include "scrape/readers.h"
#include "scrape/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    using namespace vellinor;
    const std::string_view page = fuzz::asText(bytes, size);
    const ResultTree tree = readSuggestionPage(page);

    VELLINOR_FUZZ_CHECK(readSuggestionPage(fuzz::inPieces(page, 1)) == tree);
    VELLINOR_FUZZ_CHECK(readSuggestionPage(fuzz::inPieces(page, 1500)) == tree);
    for (const std::size_t keep : {0, 2})
        VELLINOR_FUZZ_CHECK(fuzz::keptFrom(tree, readSuggestionPage(page, keep), keep));

    VELLINOR_FUZZ_CHECK(tree.root == kSmartRoot);
    VELLINOR_FUZZ_CHECK(!tree.children.empty());
    VELLINOR_FUZZ_CHECK(tree.children.size() <=
                        std::max<std::size_t>(1, fuzz::countOf(page, "</label>")));
    if (tree.children.size() == 1 && tree.children.front() == kNoDomainsFound)
        return 0;

    // An element sits between ">" and "<", which no "&nbsp;" spans, so removing the entity
    // from the element alone or from the whole page gives the same characters.
    const std::string cleaned = replaceAll(page, "&nbsp;", "");
    const StorefrontSettings settings = builtInStorefront();
    for (const std::string& caption : tree.children) {
        VELLINOR_FUZZ_CHECK(cleaned.find(caption) != std::string::npos);
        if (const auto address = ClickingAction(settings, caption))
            fuzz::searchPageParameters(*address, settings);
    }
    return 0;
}
