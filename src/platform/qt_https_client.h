// The earlier name of the program's HTTPS client, for the code not yet moved to it.
#pragma once

#include "https_client.h"

namespace vellinor {
using QtHttpsClient = HttpsClient;
} // namespace vellinor
