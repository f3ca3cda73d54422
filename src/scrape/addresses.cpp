// Storefront addresses and the currency cookie.
#include "scrape/addresses.h"

#include "vellinor_config.h"

namespace vellinor {
namespace {

constexpr std::string_view kSearchPage = "/gdshop/registrar/search.asp";

std::string searchPage(std::string_view scheme, const StorefrontSettings& settings)
{
    std::string url;
    url.reserve(256);
    url.append(scheme).append("://").append(settings.host).append(kSearchPage).append("?");
    return url;
}

} // namespace

StorefrontSettings builtInStorefront()
{
    return {VELLINOR_STOREFRONT_HOST, VELLINOR_RESELLER_PROGRAM_ID};
}

std::string percentEncode(std::string_view utf8)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

std::string query1Address(const StorefrontSettings& settings, std::string_view name)
{
    return searchPage("https", settings) + "se=%2B&prog%5Fid=" + settings.programId +
           "&app%5Fhdr=&ci=570&postBack=true&checkAvail=1&Validate=0&currStep=1&searchSB=0"
           "&searchSBname=&tldReg=&searchSBselected=&queryOingo=0&showAltTLDs=1&fblur=0"
           "&striptest=0&stripstartIdx=0&stripendIdx=5&domainToCheck=" +
           percentEncode(name) + ".COM&tld=.com&checkHortStatus=0&oOpt=0";
}

std::string query2Address(const StorefrontSettings& settings, std::string_view name)
{
    return searchPage("https", settings) + "se=%2B&prog%5Fid=" + settings.programId +
           "&app%5Fhdr=&addRelated=1&addPref=1&addSuff=1&ci=4538&postBack=true&Validate=0"
           "&currStep=-3&searchSB=0&searchSBname=&tldReg=&searchSBselected=&queryOingo=1"
           "&showAltTLDs=&fblur=0&checkAvail=1&domainToCheck=" +
           percentEncode(name) + "&tld=.com&oTab=0";
}

std::string currencyCookie(const StorefrontSettings& settings, std::string_view currencyCode)
{
    return "currency" + settings.programId + "=potableSourceStr=" + std::string(currencyCode);
}

std::string registrationAddress(const StorefrontSettings& settings, std::string_view domain,
                                std::string_view extension)
{
    return searchPage("https", settings) + "ci=8962&checkAvail=1&prog_id=" + settings.programId +
           "&domainToCheck=" + percentEncode(domain) + "&tld=." + percentEncode(extension) +
           "&checkHortStatus=0&oOpt=0";
}

} // namespace vellinor
