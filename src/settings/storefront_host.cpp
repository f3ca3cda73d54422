// Checking a storefront given on a command line.
#include "settings/storefront_host.h"

#include <QUrl>

namespace vellinor {

bool isStorefrontHost(const QString& text)
{
    if (text.isEmpty() || text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('@')))
        return false;
    const QUrl url(QStringLiteral("https://") + text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery() &&
           !url.hasFragment() && url.port() != 0;
}

} // namespace vellinor
