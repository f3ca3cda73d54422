// The click decision on any caption: nothing for the placeholder and for captions that
// hold no full stop, otherwise the registration address of the domain the caption
// begins with.
#include <string>

#include "fuzz_support.h"
#include "scrape/readers.h"
#include "scrape/rules.h"

namespace {

using namespace vellinor;

constexpr auto npos = std::string_view::npos;

void checkClick(const StorefrontSettings& settings, std::string_view caption)
{
    const std::optional<std::string> address = ClickingAction(settings, caption);
    if (caption == kSearchingCaption || caption.find('.') == npos) {
        VELLINOR_FUZZ_CHECK(!address);
        return;
    }
    if (!address) {
        // Only a caption whose domain piece is empty opens nothing.
        VELLINOR_FUZZ_CHECK(caption.starts_with(kPriceSeparator) ||
                            caption.starts_with(kBackorderSeparator));
        return;
    }
    const fuzz::Parameters parameters = fuzz::searchPageParameters(*address, settings);
    fuzz::checkKeys(parameters, fuzz::kRegistrationKeys);
    const auto domain = fuzz::percentDecode(fuzz::valueOf(parameters, "domainToCheck"));
    const auto tld = fuzz::percentDecode(fuzz::valueOf(parameters, "tld"));
    VELLINOR_FUZZ_CHECK(domain && tld);

    // The domain piece: the caption's start, up to a price or back-order separator or
    // to its end, with no separator inside it.
    VELLINOR_FUZZ_CHECK(!domain->empty() && caption.starts_with(*domain));
    VELLINOR_FUZZ_CHECK(domain->find(kPriceSeparator) == npos &&
                        domain->find(kBackorderSeparator) == npos);
    const std::string_view rest = caption.substr(domain->size());
    VELLINOR_FUZZ_CHECK(rest.empty() || rest.starts_with(kPriceSeparator) ||
                        rest.starts_with(kBackorderSeparator));

    // The extension piece: what follows the domain piece's last full stop.
    const std::size_t dot = domain->rfind('.');
    const std::string extension = dot == npos ? *domain : domain->substr(dot + 1);
    VELLINOR_FUZZ_CHECK(*tld == "." + extension);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view caption = fuzz::asText(bytes, size);
    const vellinor::StorefrontSettings local{"127.0.0.1:8443", "7"};
    checkClick(vellinor::builtInStorefront(), caption);
    checkClick(local, caption);
    return 0;
}
