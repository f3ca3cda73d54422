// The promotional links' parser.
#include "settings/promo_links.h"

#include <QStringList>
#include <QUrl>

namespace vellinor {

namespace {

struct Entry {
    PromoLink link;
    bool hasBar = false; // "Caption|address", not a caption alone
};

// Every entry of the setting, in order, its parts trimmed.
QList<Entry> entriesOf(std::string_view setting)
{
    QList<Entry> entries;
    const QStringList parts =
        QString::fromUtf8(setting.data(), static_cast<qsizetype>(setting.size()))
            .split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const qsizetype bar = part.indexOf(QLatin1Char('|'));
        if (bar < 0)
            entries.append({PromoLink{part.trimmed(), QString()}, false});
        else
            entries.append(
                {PromoLink{part.left(bar).trimmed(), part.mid(bar + 1).trimmed()}, true});
    }
    return entries;
}

bool isWebAddress(const QString& text)
{
    const QUrl address(text, QUrl::StrictMode);
    const QString scheme = address.scheme();
    return address.isValid() && !address.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

QList<PromoLink> parsePromoLinks(std::string_view setting)
{
    QList<PromoLink> links;
    for (const Entry& entry : entriesOf(setting)) {
        if (links.size() == 3)
            break;
        links.append(entry.link);
    }
    while (links.size() < 3)
        links.append(PromoLink{});
    return links;
}

bool isPromoLinks(std::string_view text)
{
    const QList<Entry> entries = entriesOf(text);
    if (entries.size() != 3)
        return false;
    for (const Entry& entry : entries)
        if (!entry.hasBar || entry.link.caption.isEmpty() || !isWebAddress(entry.link.address))
            return false;
    return true;
}

} // namespace vellinor
