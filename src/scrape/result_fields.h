// The parts of a result caption that a script or a table needs: the domain, the price as
// a plain decimal, its currency and whether the name is taken. Read back from the caption
// the readers built, so every program that shows a caption gives the same parts.
#pragma once

#include <string>
#include <string_view>

namespace vellinor {

struct ResultFields {
    std::string domain;   // empty: the caption is no result (a fallback or a notice)
    std::string price;    // "4799.00": digits and an optional fraction; empty when unreadable
    std::string currency; // "USD": the code the price is in; empty when not known
    bool taken = false;   // the name is taken and offered as a back-order
};

// The parts of a result caption (UTF-8, as shown). The storefront was asked for prices in
// askedCurrency (one of the currency codes): a "$" price is in it when it is a dollar
// currency, a "€" price is in EUR and a "£" price in GBP whatever was asked. A price that
// is not a sign, digits in groups of three between commas and an optional fraction is
// left empty, never guessed.
ResultFields resultFields(std::string_view caption, std::string_view askedCurrency);

} // namespace vellinor
