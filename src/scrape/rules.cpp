// The window's small rules.
#include "scrape/rules.h"

#include "scrape/readers.h"

#include <algorithm>

namespace vellinor {

std::string trimName(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

bool nameLongEnough(std::string_view trimmedName)
{
    // Count code points: every byte that is not a UTF-8 continuation byte.
    const auto characters = std::count_if(trimmedName.begin(), trimmedName.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return characters >= 3;
}

std::string withoutCarriageReturns(std::string_view name)
{
    std::string out(name);
    std::erase(out, '\r');
    return out;
}

std::string_view currencyCodeFor(std::string_view comboText)
{
    for (std::size_t i = 0; i < std::size(kCurrencyItems); ++i) {
        if (comboText == kCurrencyItems[i])
            return kCurrencyCodes[i];
    }
    return kCurrencyCodes[0];
}

bool isCurrencyCode(std::string_view code)
{
    return std::find(std::begin(kCurrencyCodes), std::end(kCurrencyCodes), code) !=
           std::end(kCurrencyCodes);
}

NameBoxClick nameBoxClick(std::string_view text, std::string_view lastSelected)
{
    NameBoxClick click{std::string(text), false, std::string(lastSelected)};
    if (click.text == kNamePrompt)
        click.text.clear();
    if (!click.text.empty() && click.text != lastSelected) {
        click.selectAll = true;
        click.lastSelected = click.text;
    }
    return click;
}

std::optional<std::string> clickedDomain(std::string_view Data)
{
    if (Data == kSearchingCaption)
        return std::nullopt;
    if (Data.find('.') == std::string_view::npos)
        return std::nullopt;
    // A back-order caption names its domain before the back-order note; any other
    // result before its first price separator.
    std::string_view domain = Data.substr(0, Data.find(kBackorderSeparator));
    domain = domain.substr(0, domain.find(kPriceSeparator));
    if (domain.empty())
        return std::nullopt;
    return std::string(domain);
}

std::optional<std::string> ClickingAction(const StorefrontSettings& settings, std::string_view Data)
{
    const std::optional<std::string> clicked = clickedDomain(Data);
    if (!clicked)
        return std::nullopt;
    return registrationAddressOf(settings, *clicked);
}

std::string registrationAddressOf(const StorefrontSettings& settings, std::string_view domain)
{
    const std::size_t lastDot = domain.rfind('.');
    const std::string_view extension =
        lastDot == std::string_view::npos ? domain : domain.substr(lastDot + 1);
    return registrationAddress(settings, domain, extension);
}

} // namespace vellinor
