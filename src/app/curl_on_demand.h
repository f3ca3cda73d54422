// libcurl for the window program, loaded on first use (see curl_on_demand.cpp).
#pragma once

namespace vellinor {

// Loads libcurl on a worker thread, so that the first search does not wait for it.
void loadCurlInBackground();

} // namespace vellinor
