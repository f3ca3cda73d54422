// The address builders, the currency cookie and the name rules on any name: an address
// always goes to the storefront over https with exactly its written parameter keys in
// order, and the name comes back out of it unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "scrape/addresses.h"
#include "scrape/rules.h"

namespace {

using namespace vellinor;
using fuzz::percentDecode;
using fuzz::searchPageParameters;
using fuzz::valueOf;

const std::vector<std::string_view> kQuery1Keys = {"se",
                                                   "prog%5Fid",
                                                   "app%5Fhdr",
                                                   "ci",
                                                   "postBack",
                                                   "checkAvail",
                                                   "Validate",
                                                   "currStep",
                                                   "searchSB",
                                                   "searchSBname",
                                                   "tldReg",
                                                   "searchSBselected",
                                                   "queryOingo",
                                                   "showAltTLDs",
                                                   "fblur",
                                                   "striptest",
                                                   "stripstartIdx",
                                                   "stripendIdx",
                                                   "domainToCheck",
                                                   "tld",
                                                   "checkHortStatus",
                                                   "oOpt"};

const std::vector<std::string_view> kQuery2Keys = {
    "se",          "prog%5Fid",    "app%5Fhdr",  "addRelated",       "addPref",
    "addSuff",     "ci",           "postBack",   "Validate",         "currStep",
    "searchSB",    "searchSBname", "tldReg",     "searchSBselected", "queryOingo",
    "showAltTLDs", "fblur",        "checkAvail", "domainToCheck",    "tld",
    "oTab"};

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void checkPercentEncode(std::string_view text)
{
    const std::string encoded = percentEncode(text);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            VELLINOR_FUZZ_CHECK(i + 2 < encoded.size());
            for (const char h : {encoded[i + 1], encoded[i + 2]})
                VELLINOR_FUZZ_CHECK((h >= '0' && h <= '9') || (h >= 'A' && h <= 'F'));
        } else {
            VELLINOR_FUZZ_CHECK(isUnreserved(encoded[i]));
        }
    }
    VELLINOR_FUZZ_CHECK(percentDecode(encoded) == text);
    if (std::all_of(text.begin(), text.end(), isUnreserved))
        VELLINOR_FUZZ_CHECK(encoded == text);
}

void checkQueries(const StorefrontSettings& settings, std::string_view name)
{
    const std::string address1 = query1Address(settings, name);
    const auto query1 = searchPageParameters(address1, settings);
    fuzz::checkKeys(query1, kQuery1Keys);
    VELLINOR_FUZZ_CHECK(valueOf(query1, "prog%5Fid") == settings.programId);
    VELLINOR_FUZZ_CHECK(percentDecode(valueOf(query1, "domainToCheck")) ==
                        std::string(name) + ".COM");

    const std::string address2 = query2Address(settings, name);
    const auto query2 = searchPageParameters(address2, settings);
    fuzz::checkKeys(query2, kQuery2Keys);
    VELLINOR_FUZZ_CHECK(valueOf(query2, "prog%5Fid") == settings.programId);
    VELLINOR_FUZZ_CHECK(percentDecode(valueOf(query2, "domainToCheck")) == name);
}

void checkCookie(const StorefrontSettings& settings, std::string_view comboText)
{
    const std::string_view code = currencyCodeFor(comboText);
    static constexpr std::string_view kCodes[] = {"USD", "CAD", "AUD", "EUR", "GBP"};
    VELLINOR_FUZZ_CHECK(std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes));
    if (std::find(std::begin(kCurrencyItems), std::end(kCurrencyItems), comboText) ==
        std::end(kCurrencyItems))
        VELLINOR_FUZZ_CHECK(code == "USD");
    VELLINOR_FUZZ_CHECK(currencyCookie(settings, code) ==
                        "currency" + settings.programId + "=potableSourceStr=" + std::string(code));
}

void checkNameRules(std::string_view typed, std::string_view lastSelected)
{
    const std::string name = trimName(typed);
    VELLINOR_FUZZ_CHECK(name.empty() || (name.front() != ' ' && name.back() != ' '));
    // Only blanks were cut, from both ends.
    const std::size_t lead = typed.find_first_not_of(' ');
    if (lead == std::string_view::npos) {
        VELLINOR_FUZZ_CHECK(name.empty());
    } else {
        VELLINOR_FUZZ_CHECK(typed.substr(lead).starts_with(name));
        VELLINOR_FUZZ_CHECK(typed.find_first_not_of(' ', lead + name.size()) ==
                            std::string_view::npos);
    }
    VELLINOR_FUZZ_CHECK(trimName(name) == name);
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; }))
        VELLINOR_FUZZ_CHECK(nameLongEnough(name) == (name.size() >= 3));

    const std::string sent = withoutCarriageReturns(name);
    VELLINOR_FUZZ_CHECK(sent.find('\r') == std::string::npos);
    VELLINOR_FUZZ_CHECK(sent.size() + fuzz::countOf(name, "\r") == name.size());

    const NameBoxClick click = nameBoxClick(typed, lastSelected);
    VELLINOR_FUZZ_CHECK(click.text == typed || (typed == kNamePrompt && click.text.empty()));
    VELLINOR_FUZZ_CHECK(click.selectAll ? click.lastSelected == click.text && !click.text.empty()
                                        : click.lastSelected == lastSelected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider provider(bytes, size);
    const StorefrontSettings local{
        "127.0.0.1:" + std::to_string(provider.ConsumeIntegralInRange<int>(1, 65535)),
        std::to_string(provider.ConsumeIntegral<std::uint32_t>())};
    const std::string domain = provider.ConsumeRandomLengthString(256);
    const std::string extension = provider.ConsumeRandomLengthString(64);
    const std::string name = provider.ConsumeRemainingBytesAsString();

    checkPercentEncode(name);
    for (const StorefrontSettings& settings : {builtInStorefront(), local}) {
        checkQueries(settings, name);
        checkQueries(settings, withoutCarriageReturns(trimName(name)));
        fuzz::checkRegistrationAddress(registrationAddress(settings, domain, extension), settings,
                                       domain, extension);
        checkCookie(settings, name);
        checkCookie(settings, domain);
    }
    checkNameRules(name, domain);
    checkNameRules(domain, domain);
    return 0;
}
