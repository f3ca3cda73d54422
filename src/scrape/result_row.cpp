// The row function and the small readings it is made of.
#include "scrape/result_row.h"

#include "scrape/rules.h"
#include "scrape/simd.h"

#include <algorithm>
#include <array>
#include <bit>

namespace vellinor {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What each byte of the code page may be in a domain name: part of a label (ASCII letters
// and digits, the hyphen, the code page's letters: Latin-1 letters, Š Œ Ž š œ ž Ÿ ƒ), the
// dot between labels, or nothing.
enum ByteClass : unsigned char { kNone, kLabel, kDot };
constexpr std::array<ByteClass, 256> kByteClass = [] {
    std::array<ByteClass, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[std::size_t(c)] = kLabel;
    for (int c = 'a'; c <= 'z'; ++c)
        table[std::size_t(c)] = table[std::size_t(c - 'a' + 'A')] = kLabel;
    table['-'] = kLabel;
    table['.'] = kDot;
    for (const int c : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F})
        table[std::size_t(c)] = kLabel;
    for (int c = 0xC0; c <= 0xFF; ++c)
        table[std::size_t(c)] = c != 0xD7 && c != 0xF7 ? kLabel : kNone;
    return table;
}();

// A label from `from` to `to`: 1 to 63 bytes, no hyphen at either end.
bool labelFits(std::string_view text, std::size_t from, std::size_t to)
{
    constexpr std::size_t kMaxLabel = 63;
    return to > from && to - from <= kMaxLabel && text[from] != '-' && text[to - 1] != '-';
}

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
    if (text.empty() || text.size() > kMaxName)
        return false;
    std::size_t labelStart = 0;
    std::size_t dots = 0;
    std::size_t i = 0;
#ifdef VELLINOR_SSE2
    // Sixteen bytes at a time while they are ASCII letters, digits, hyphens and dots, the
    // last block ending at the text's end (its bytes before i looked at already); the dots
    // then end labels one by one. Anything else is left to the byte loop below.
    while (text.size() >= 16 && i < text.size()) {
        const std::size_t at = std::min(i, text.size() - 16);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                             _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                            _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
        const __m128i dot = _mm_cmpeq_epi8(v, _mm_set1_epi8('.'));
        const __m128i fits = _mm_or_si128(_mm_or_si128(letter, digit),
                                          _mm_or_si128(dot, _mm_cmpeq_epi8(v, _mm_set1_epi8('-'))));
        if (_mm_movemask_epi8(fits) != 0xFFFF)
            break;
        const unsigned fresh = ~0u << (i - at);
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(dot)) & fresh; mask != 0;
             mask &= mask - 1) {
            const std::size_t dotAt = at + static_cast<std::size_t>(std::countr_zero(mask));
            if (!labelFits(text, labelStart, dotAt))
                return false;
            labelStart = dotAt + 1;
            ++dots;
        }
        i = at + 16;
    }
#endif
    for (; i < text.size(); ++i) {
        const ByteClass kind = kByteClass[static_cast<unsigned char>(text[i])];
        if (kind == kLabel)
            continue;
        if (kind != kDot || !labelFits(text, labelStart, i))
            return false;
        labelStart = i + 1;
        ++dots;
    }
    if (dots == 0 || !labelFits(text, labelStart, text.size()))
        return false;
    // "1.00" is a price, not a name: the last label is never all digits.
    for (std::size_t j = labelStart; j < text.size(); ++j)
        if (!isDigit(text[j]))
            return true;
    return false;
}

namespace {

// plainAmount written over out; false (out empty) when there is none.
bool assignPlainAmount(std::string& out, std::string_view amount)
{
    out.clear();
    // The digits and their groups; a price without commas, the common case, is copied
    // in one piece.
    std::size_t i = 0;
    std::size_t groupDigits = 0; // digits since the start or the last comma
    std::size_t digits = 0;
    bool grouped = false;
    for (; i < amount.size(); ++i) {
        const char c = amount[i];
        if (isDigit(c)) {
            ++groupDigits;
            ++digits;
        } else if (c == ',') {
            if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3))
                return false;
            grouped = true;
            groupDigits = 0;
        } else {
            break;
        }
    }
    if (digits == 0 || groupDigits == 0 || (grouped && groupDigits != 3))
        return false;
    const std::size_t wholeEnd = i;
    std::size_t fractionEnd = i;
    if (i < amount.size() && amount[i] == '.') {
        ++i;
        while (i < amount.size() && isDigit(amount[i]))
            ++i;
        // A full stop with no digits behind it ends the whole amount.
        fractionEnd = i == wholeEnd + 1 ? wholeEnd : i;
    }
    while (i < amount.size() && amount[i] == ' ')
        ++i;
    if (i != amount.size())
        return false;
    if (!grouped) {
        out.assign(amount.data(), fractionEnd);
        return true;
    }
    out.reserve(fractionEnd);
    for (std::size_t j = 0; j < fractionEnd; ++j)
        if (amount[j] != ',')
            out.push_back(amount[j]);
    return true;
}

} // namespace

std::string plainAmount(std::string_view amount)
{
    std::string out;
    assignPlainAmount(out, amount);
    return out;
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

void setRowFields(RowFields& fields, std::string_view domainText, std::string_view priceText,
                  PriceSign sign, bool taken, std::string_view asked)
{
    fields.domainBytes = 0;
    fields.taken = false;
    fields.currency = {};
    fields.price.clear();
    fields.sign = PriceSign::None;
    if (!isDomainText(domainText))
        return;
    fields.domainBytes = static_cast<std::uint32_t>(domainText.size());
    fields.taken = taken;
    if (!priceText.empty() && assignPlainAmount(fields.price, priceText)) {
        fields.currency = priceCurrency(sign, asked);
        fields.sign = sign;
    }
}

RowFields rowFields(std::string_view domainText, std::string_view priceText, PriceSign sign,
                    bool taken, std::string_view asked)
{
    RowFields fields;
    setRowFields(fields, domainText, priceText, sign, taken, asked);
    return fields;
}

} // namespace vellinor
