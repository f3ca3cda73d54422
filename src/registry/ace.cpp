#include "registry/ace.h"

#include <QUrl>

namespace vellinor::registry {

QString aceOf(const QString& domain)
{
    // No options: nontransitional processing, so ß, ς, ZWJ and ZWNJ keep their own labels.
    QString ace = QString::fromLatin1(QUrl::toAce(domain)).toLower();
    if (ace.endsWith(u'.'))
        ace.chop(1);
    return ace;
}

} // namespace vellinor::registry
