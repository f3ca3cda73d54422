// The storefront given on a command line: HOST or HOST:PORT, nothing else.
#pragma once

#include <QString>

namespace vellinor {

// True for a host name or address with an optional port from 1 to 65535, and no user,
// path, query or fragment that would change the addresses built on it.
bool isStorefrontHost(const QString& text);

} // namespace vellinor
