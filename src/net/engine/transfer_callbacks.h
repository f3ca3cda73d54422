// libcurl's header and write callbacks of one transfer, and how the transfer ended in
// the terms the program uses.
#pragma once

#include "net/engine/curl_engine.h"

namespace vellinor {

// CURLOPT_HEADERFUNCTION and CURLOPT_WRITEFUNCTION, with the Transfer as their data.
size_t transferHeader(char* data, size_t size, size_t count, void* userData);
size_t transferBody(char* data, size_t size, size_t count, void* userData);

TransferOutcome transferOutcome(Transfer& transfer, CURLcode code);

} // namespace vellinor
