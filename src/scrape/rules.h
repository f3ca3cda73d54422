// The window's small rules as plain functions, so the window and the command line only
// wire them. Texts here are UTF-8.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "scrape/addresses.h"

namespace vellinor {

inline constexpr std::string_view kNameTooShort = "Domain name has to be at least 3 characters";
inline constexpr std::string_view kNamePrompt = "TypeYourDomainName";

// Leading and trailing U+0020 removed; tabs and line breaks stay.
std::string trimName(std::string_view text);
// At least three characters (code points) after trimming.
bool nameLongEnough(std::string_view trimmedName);
// The name as query 1 sends it: every carriage return removed.
std::string withoutCarriageReturns(std::string_view name);

// The currency box's items in order, and the three-letter code for the box's text
// ("USD" for anything that is not exactly one of the items).
inline constexpr std::string_view kCurrencyItems[] = {"$ USD", "$ CAD", "$ AUD",
                                                      "\xE2\x82\xAC Euro", "\xC2\xA3 GBP"};
// The codes of the items, in the same order; the first is the default.
inline constexpr std::string_view kCurrencyCodes[] = {"USD", "CAD", "AUD", "EUR", "GBP"};
static_assert(std::size(kCurrencyCodes) == std::size(kCurrencyItems));
std::string_view currencyCodeFor(std::string_view comboText);
// Whether code is one of kCurrencyCodes, exactly (upper case).
bool isCurrencyCode(std::string_view code);

// The name box's click rule: the prompt is emptied, and a text not selected whole
// before is selected whole and remembered.
struct NameBoxClick {
    std::string text;         // the box's text afterwards
    bool selectAll = false;   // select the whole text
    std::string lastSelected; // strLastSelected afterwards
};
NameBoxClick nameBoxClick(std::string_view text, std::string_view lastSelected);

// The domain that a result caption names, as a click takes it ("name.com" of
// "name.com - $9.99"); nothing for captions that are no result.
std::optional<std::string> clickedDomain(std::string_view Data);

// The registration page of a result's domain (UTF-8), its extension what follows the last
// full stop.
std::string registrationAddressOf(const StorefrontSettings& settings, std::string_view domain);

// The registration address that a click on a result caption opens, or nothing for
// captions that are no result (placeholder, roots, fallback, empty domain). The window
// opens a row's domain with registrationAddressOf; this is the rule on a bare caption.
std::optional<std::string> ClickingAction(const StorefrontSettings& settings,
                                          std::string_view Data);

} // namespace vellinor
