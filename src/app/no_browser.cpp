// The no-browser message.
#include "app/no_browser.h"

#include "platform/dialogs.h"
#include "platform/url_opener.h"

#include <QCoreApplication>
#include <QString>

namespace vellinor {

NoBrowserNotice::NoBrowserNotice(UrlOpener& opener, Dialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_opener(opener)
{
    opener.onFailure([&dialogs](const QString& address, const QString& why) {
        dialogs.messageWithCopy(QCoreApplication::translate("frmHTTP", "Vellinor"),
                                text(address, why), address);
    });
}

NoBrowserNotice::~NoBrowserNotice()
{
    m_opener.onFailure({});
}

QString NoBrowserNotice::text(const QString& address, const QString& why)
{
    return QCoreApplication::translate(
               "frmHTTP", "This page could not be opened in a browser. %1\n\n%2\n\nCopy the "
                          "address to open it yourself.")
        .arg(why, address);
}

} // namespace vellinor
