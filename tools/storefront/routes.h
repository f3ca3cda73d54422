// The routes of the local storefront: handlers that decide a reply for each request.
#pragma once

#include "storefront/storefront_pages.h"
#include "storefront/wire_format.h"

#include <functional>

namespace vellinor::storefront {

// Decides the reply to one request. It runs on the storefront's own thread, one request
// at a time: what it shares with the test must be safe to read from there. It returns at
// once; a slow answer is a Reply with a delay, so that other connections go on meanwhile.
using Handler = std::function<Reply(const Request&)>;

// The storefront as the program meets it: query 1 (ci=570) gets the main result page
// and query 2 (ci=4538) the suggestion page for the domainToCheck value, with prices in
// the cookie's currency; ci=8962 gets the registration page. Any other path is 404. A
// non-empty programId must match prog_id, or the answer is 403.
Handler storefrontHandler(Catalog catalog = {}, QByteArray programId = {});

// The same two pages whatever the name and currency: mainPage for query 1 (ci=570),
// suggestionPage for query 2 (ci=4538), 404 for anything else.
Handler fixedPagesHandler(QByteArray mainPage, QByteArray suggestionPage);

} // namespace vellinor::storefront
