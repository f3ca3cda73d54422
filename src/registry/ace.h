// Domain names in their ASCII form for the wire, by IDNA2008 (nontransitional) rules:
// "straße" stays "xn--strae-oqa" and is never asked as "strasse".
#pragma once

#include <QString>

namespace vellinor::registry {

// The lower-case ACE form of a domain (Unicode or ACE), without a final dot; empty when
// it is not a valid domain name.
QString aceOf(const QString& domain);

} // namespace vellinor::registry
