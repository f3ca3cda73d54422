// A price in another currency than the one asked (a storefront that answers in euros to a
// dollar search): how its row tells so on screen. The row's caption stays as the page gave
// it; only what the tree shows and its tooltip change.
#pragma once

#include "scrape/result_row.h"

#include <QString>

#include <string_view>

namespace vellinor {

// Whether a row's price, in `currency`, is in another currency than `asked`. Rows without a
// known currency (no price, or a bare one in a currency that has no dollar) never are.
bool otherCurrency(std::string_view currency, std::string_view asked);

// What a row's price is shown in when that is not the currency asked: its code, or
// "dollars" for a dollar sign in a search in a currency without one (the page did not say
// which dollar); empty when the price is in the currency asked or nothing says otherwise.
std::string_view priceShownIn(std::string_view currency, PriceSign sign, std::string_view asked);

// The caption with the sign of `currency` in front of its price where the page's own sign
// was dropped ("fastcars.com - 8.63" in euros: "fastcars.com - €8.63"); a caption whose
// price already shows a sign is returned unchanged.
QString captionWithSign(const QString& caption, std::string_view currency);

// The tooltip's line about such a price: "Price in EUR; prices were asked in USD".
QString otherCurrencyLine(std::string_view currency, std::string_view asked);

} // namespace vellinor
