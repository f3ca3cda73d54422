// The row function and the small readings it is made of.
#include "scrape/result_row.h"

#include "scrape/rules.h"

#include <array>

namespace vellinor {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The bytes of the code page that may stand in a label: ASCII letters and digits, the
// hyphen, and the code page's letters (Latin-1 letters, Š Œ Ž š œ ž Ÿ ƒ).
constexpr std::array<bool, 256> kLabelBytes = [] {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[std::size_t(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[std::size_t(c)] = table[std::size_t(c - 'a' + 'A')] = true;
    table['-'] = true;
    for (const int c : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F})
        table[std::size_t(c)] = true;
    for (int c = 0xC0; c <= 0xFF; ++c)
        table[std::size_t(c)] = c != 0xD7 && c != 0xF7;
    return table;
}();

bool isDollarCurrency(std::string_view code)
{
    return code == "USD" || code == "CAD" || code == "AUD";
}

// The asked code as the shared constant, so a row's currency never points at the caller's
// text.
std::string_view knownCode(std::string_view code)
{
    for (const std::string_view known : kCurrencyCodes)
        if (known == code)
            return known;
    return {};
}

} // namespace

std::string_view rowTreeName(RowTree tree) noexcept
{
    switch (tree) {
    case RowTree::Common:
        return "common";
    case RowTree::International:
        return "international";
    case RowTree::Premium:
        return "premium";
    case RowTree::Smart:
        return "smart";
    case RowTree::None:
        break;
    }
    return {};
}

std::string_view rowOriginName(RowOrigin origin) noexcept
{
    switch (origin) {
    case RowOrigin::Storefront:
        return "storefront";
    case RowOrigin::Generator:
        return "generator";
    case RowOrigin::File:
        return "file";
    case RowOrigin::Zone:
        return "zone";
    }
    return {};
}

bool isDomainText(std::string_view text) noexcept
{
    constexpr std::size_t kMaxName = 253;
    constexpr std::size_t kMaxLabel = 63;
    if (text.empty() || text.size() > kMaxName)
        return false;
    std::size_t labels = 0;
    std::size_t start = 0;
    bool allDigits = true;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '.') {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (!kLabelBytes[byte])
                return false;
            allDigits = allDigits && isDigit(text[i]);
            continue;
        }
        const std::size_t length = i - start;
        if (length == 0 || length > kMaxLabel || text[start] == '-' || text[i - 1] == '-')
            return false;
        ++labels;
        if (i == text.size() && allDigits)
            return false; // "1.00" is a price, not a name
        start = i + 1;
        allDigits = true;
    }
    return labels >= 2;
}

std::string plainAmount(std::string_view amount)
{
    std::string out;
    std::size_t i = 0;
    std::size_t groupDigits = 0; // digits since the start or the last comma
    bool grouped = false;
    for (; i < amount.size() && (isDigit(amount[i]) || amount[i] == ','); ++i) {
        if (amount[i] == ',') {
            if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3))
                return {};
            grouped = true;
            groupDigits = 0;
            continue;
        }
        out.push_back(amount[i]);
        ++groupDigits;
    }
    if (out.empty() || groupDigits == 0 || (grouped && groupDigits != 3))
        return {};
    if (i < amount.size() && amount[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < amount.size() && isDigit(amount[i]))
            ++i;
        if (i > fractionStart)
            out.append(".").append(amount.substr(fractionStart, i - fractionStart));
    }
    while (i < amount.size() && amount[i] == ' ')
        ++i;
    return i == amount.size() ? out : std::string();
}

std::string_view priceCurrency(PriceSign sign, std::string_view asked) noexcept
{
    switch (sign) {
    case PriceSign::Euro:
        return "EUR";
    case PriceSign::Pound:
        return "GBP";
    case PriceSign::Dollar:
    case PriceSign::None:
        break;
    }
    return isDollarCurrency(asked) ? knownCode(asked) : std::string_view{};
}

SignedPrice splitSign(std::string_view priceText) noexcept
{
    static constexpr std::pair<std::string_view, PriceSign> kSigns[] = {
        {"$", PriceSign::Dollar},    {"A$", PriceSign::Dollar}, {"C$", PriceSign::Dollar},
        {"&euro;", PriceSign::Euro}, {"\x80", PriceSign::Euro}, {"&pound;", PriceSign::Pound},
        {"\xA3", PriceSign::Pound}};
    for (const auto& [text, sign] : kSigns)
        if (priceText.starts_with(text))
            return {sign, priceText.substr(text.size())};
    return {PriceSign::None, priceText};
}

RowFields rowFields(std::string_view domainText, std::string_view priceText, PriceSign sign,
                    bool taken, std::string_view asked)
{
    RowFields fields;
    if (!isDomainText(domainText))
        return fields;
    fields.domainBytes = static_cast<std::uint32_t>(domainText.size());
    fields.taken = taken;
    fields.price = plainAmount(priceText);
    if (!fields.price.empty())
        fields.currency = priceCurrency(sign, asked);
    return fields;
}

} // namespace vellinor
