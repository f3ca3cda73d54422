// A result as every view, export and program takes it: a typed row made once, where the
// page is read, from what the reader matched; nothing reads a caption back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor {

// The tree a storefront row stands in; None for rows no storefront made.
enum class RowTree : std::uint8_t { Common, International, Premium, Smart, None };
// Where a row came from (not the registry's source of a verdict).
enum class RowOrigin : std::uint8_t { Storefront, Generator, File, Zone };

// "common", "international", "premium", "smart", or empty for None.
std::string_view rowTreeName(RowTree tree) noexcept;
// "storefront", "generator", "file", "zone".
std::string_view rowOriginName(RowOrigin origin) noexcept;

// The sign the reader matched in front of a price. A "C$" or "A$" is a dollar sign.
enum class PriceSign : std::uint8_t { None, Dollar, Euro, Pound };

// What a reader keeps beside a caption: the parts a script needs, without a copy of the
// caption. The domain is always the caption's first domainBytes bytes.
// The members stand largest first, so that a tree's list of them is no larger than it
// needs to be.
struct RowFields {
    std::string price;                // a plain decimal ("4799.00"), or empty
    std::string_view currency;        // one of kCurrencyCodes, or empty
    std::uint32_t domainBytes = 0;    // 0: the caption names no domain
    bool taken = false;               // a back-order offer
    PriceSign sign = PriceSign::None; // the sign the page wrote before the price
    bool operator==(const RowFields&) const = default;
};
static_assert(sizeof(RowFields) <= sizeof(std::string) + sizeof(std::string_view) + 8);

struct ResultRow {
    RowTree tree = RowTree::None;
    std::string caption;  // UTF-8, exactly as the tree shows it
    std::string domain;   // UTF-8, Unicode form; empty: no domain (a fallback, a notice)
    std::string price;    // a plain decimal, or empty: never guessed
    std::string currency; // "USD"...; empty with the price or when not known
    bool taken = false;   // the storefront offers a back-order: someone holds the name
    RowOrigin origin = RowOrigin::Storefront;
    bool operator==(const ResultRow&) const = default;
};

// Whether page text (Windows-1252) is a domain name a registrar would take as written:
// two labels or more of letters (Latin letters of the code page included), digits and
// inner hyphens, each at most 63 bytes, the last not all digits, 253 bytes at most.
// Blanks, markup, entities and control characters are no part of one.
bool isDomainText(std::string_view text) noexcept;

// A written amount as a plain decimal: digits, optionally grouped by commas in threes
// after a first group of one to three, then optionally a full stop and digits; blanks may
// follow. A full stop with no digits behind it ("9.") gives the whole amount ("9").
// Empty for anything else.
std::string plainAmount(std::string_view amount);

// The currency of a price the storefront wrote behind `sign` when asked for `asked`: a
// euro sign is EUR and a pound sign GBP whatever was asked; a dollar sign and a bare price
// are in the currency asked when that is a dollar currency, else not known (empty).
std::string_view priceCurrency(PriceSign sign, std::string_view asked) noexcept;

// The one row function: the fields of a row whose caption begins with domainText and
// whose price the page wrote as priceText (sign and its text already taken off).
RowFields rowFields(std::string_view domainText, std::string_view priceText, PriceSign sign,
                    bool taken, std::string_view asked);
// rowFields written over fields, whose price keeps its room: the readers' way, one row
// after another.
void setRowFields(RowFields& fields, std::string_view domainText, std::string_view priceText,
                  PriceSign sign, bool taken, std::string_view asked);

// A price text as a label's price element holds it ("$7.99", "C$13.99", "&euro;7.49",
// the code page's own euro or pound byte, or no sign): its sign and the rest.
struct SignedPrice {
    PriceSign sign = PriceSign::None;
    std::string_view amount;
};
SignedPrice splitSign(std::string_view priceText) noexcept;

} // namespace vellinor
