// The desktop's opener of web addresses.
#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace vellinor {

void DesktopUrlOpener::open(const QString& address)
{
    // The address is already escaped; tolerant parsing keeps it byte for byte.
    const QUrl url(address, QUrl::TolerantMode);
    if (QDesktopServices::openUrl(url))
        return;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Window systems without desktop services (offscreen, minimal, eglfs) still have
    // the desktop's own opener.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromUtf8(url.toEncoded())});
#endif
}

} // namespace vellinor
