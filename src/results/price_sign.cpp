// The sign of a price in another currency than the one asked.
#include "results/price_sign.h"

#include <QCoreApplication>

#include <algorithm>

namespace vellinor {

namespace {

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// A price's sign as captions write it: FixPrice gives the dollar currencies a plain "$".
QString signOf(std::string_view currency)
{
    if (currency == "EUR")
        return QStringLiteral("\u20AC");
    if (currency == "GBP")
        return QStringLiteral("\u00A3");
    return QStringLiteral("$");
}

bool isSign(QChar c)
{
    return c == QLatin1Char('$') || c == QChar(0x20AC) || c == QChar(0x00A3);
}

} // namespace

bool otherCurrency(std::string_view currency, std::string_view asked)
{
    return !currency.empty() && !asked.empty() && currency != asked;
}

std::string_view priceShownIn(std::string_view currency, PriceSign sign, std::string_view asked)
{
    if (otherCurrency(currency, asked))
        return currency;
    // A dollar the reader could not name: the asked currency has no dollar.
    if (currency.empty() && sign == PriceSign::Dollar && !asked.empty())
        return "dollars";
    return {};
}

QString captionWithSign(const QString& caption, std::string_view currency)
{
    // The price is what follows the last separator: " - ", or "?: " behind a back-order.
    const qsizetype dash = caption.lastIndexOf(QLatin1String(" - "));
    const qsizetype backorder = caption.lastIndexOf(QLatin1String("?: "));
    const qsizetype at = std::max(dash, backorder);
    if (at < 0 || currency.empty())
        return caption;
    const qsizetype price = at + 3;
    if (price >= caption.size() || isSign(caption.at(price)) || !caption.at(price).isDigit())
        return caption;
    QString shown = caption;
    shown.insert(price, signOf(currency));
    return shown;
}

QString otherCurrencyLine(std::string_view currency, std::string_view asked)
{
    //: %1 is a currency's code (EUR) or the word "dollars", %2 the code of the one asked.
    const QString in = currency == "dollars" ? QCoreApplication::translate("ResultTree", "dollars")
                                             : text(currency);
    return QCoreApplication::translate("ResultTree", "Price in %1; prices were asked in %2")
        .arg(in, text(asked));
}

} // namespace vellinor
