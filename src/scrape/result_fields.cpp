// Reading a result caption back into its parts.
#include "scrape/result_fields.h"

#include "scrape/readers.h"
#include "scrape/rules.h"

namespace vellinor {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "4,799.00" as "4799.00"; empty when the amount is written any other way.
std::string plainAmount(std::string_view amount)
{
    std::string out;
    std::size_t i = 0;
    std::size_t groupDigits = 0; // digits since the start or the last comma
    bool afterComma = false;
    for (; i < amount.size() && (isDigit(amount[i]) || amount[i] == ','); ++i) {
        if (amount[i] == ',') {
            // A comma follows one to three digits (three after an earlier comma).
            if (groupDigits == 0 || groupDigits > 3 || (afterComma && groupDigits != 3))
                return {};
            afterComma = true;
            groupDigits = 0;
            continue;
        }
        out.push_back(amount[i]);
        ++groupDigits;
    }
    if (out.empty() || groupDigits == 0 || (afterComma && groupDigits != 3))
        return {};
    if (i < amount.size() && amount[i] == '.') {
        out.push_back('.');
        const std::size_t fractionStart = ++i;
        while (i < amount.size() && isDigit(amount[i]))
            out.push_back(amount[i++]);
        if (i == fractionStart)
            return {};
    }
    while (i < amount.size() && amount[i] == ' ')
        ++i;
    return i == amount.size() ? out : std::string();
}

bool isDollarCurrency(std::string_view code)
{
    return code == "USD" || code == "CAD" || code == "AUD";
}

} // namespace

ResultFields resultFields(std::string_view caption, std::string_view askedCurrency)
{
    ResultFields fields;
    const std::optional<std::string> domain = clickedDomain(caption);
    if (!domain)
        return fields;
    fields.domain = *domain;
    std::string_view rest = caption.substr(domain->size());
    if (rest.starts_with(kBackorderSeparator)) {
        fields.taken = true;
        rest.remove_prefix(kBackorderSeparator.size());
    } else if (rest.starts_with(kPriceSeparator)) {
        rest.remove_prefix(kPriceSeparator.size());
    } else {
        return fields;
    }

    static constexpr std::string_view kEuro = "\xE2\x82\xAC";
    static constexpr std::string_view kPound = "\xC2\xA3";
    std::string_view currency;
    if (rest.starts_with('$')) {
        rest.remove_prefix(1);
        if (isDollarCurrency(askedCurrency))
            currency = askedCurrency;
    } else if (rest.starts_with(kEuro)) {
        rest.remove_prefix(kEuro.size());
        currency = "EUR";
    } else if (rest.starts_with(kPound)) {
        rest.remove_prefix(kPound.size());
        currency = "GBP";
    } else {
        // A price without its sign is in the currency asked for.
        currency = askedCurrency;
    }
    fields.price = plainAmount(rest);
    if (!fields.price.empty())
        fields.currency = currency;
    return fields;
}

} // namespace vellinor
