// The tables built into the program, as resources of this library: the RDAP bootstrap
// file and the WHOIS servers table.
#pragma once

#include <QByteArray>
#include <QString>

namespace vellinor::registry {

// The bytes of the built-in table called name; empty when it is missing.
QByteArray builtInTableBytes(const QString& name);

// The built-in table called name as Table::parse reads it; an empty table when it does
// not parse (a build that ships a broken table answers with no service, never a crash).
template <typename Table> Table parsedBuiltInTable(const QString& name)
{
    if (auto parsed = Table::parse(builtInTableBytes(name)))
        return *parsed;
    return Table{};
}

} // namespace vellinor::registry
