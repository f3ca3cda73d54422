#include "registry/built_in_table.h"

#include <QFile>

// The resource lives in a static library: it is registered by hand before first use.
static void initBuiltInTables()
{
    Q_INIT_RESOURCE(iana_rdap_dns);
}

namespace vellinor::registry {

QByteArray builtInTableBytes(const QString& name)
{
    static const bool registered = [] {
        initBuiltInTables();
        return true;
    }();
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/vellinor/registry/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace vellinor::registry
