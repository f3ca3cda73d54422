// The storefront's addresses and currency cookie, built from the storefront settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellinor {

struct StorefrontSettings {
    std::string host;      // StorefrontHost, optionally with ":port"
    std::string programId; // ResellerProgramId, decimal digits
};

// The settings this build was configured with.
StorefrontSettings builtInStorefront();

// UTF-8 text with every byte outside A-Z a-z 0-9 - . _ ~ written as %XX.
std::string percentEncode(std::string_view utf8);

// Query 1: availability of the name under the common extensions. The name is UTF-8.
std::string query1Address(const StorefrontSettings& settings, std::string_view name);
// Query 2: the storefront's suggested names for the name as typed.
std::string query2Address(const StorefrontSettings& settings, std::string_view name);
// The Cookie header value that asks for prices in the given three-letter currency.
std::string currencyCookie(const StorefrontSettings& settings, std::string_view currencyCode);
// The registration page of domain + "." + extension, opened in the browser.
std::string registrationAddress(const StorefrontSettings& settings, std::string_view domain,
                                std::string_view extension);

} // namespace vellinor
