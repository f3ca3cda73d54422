// The desktop's opener of web addresses.
#include "url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace vellinor {

void DesktopUrlOpener::open(const QString& address)
{
    // The address is already escaped; tolerant parsing keeps it byte for byte.
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

} // namespace vellinor
