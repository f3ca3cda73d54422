// The storefront's routes: the search path with its three query kinds, and fixed pages.
#include "storefront/routes.h"

#include <string>

namespace vellinor::storefront {
namespace {

// Maps a request to a page by its path and its ci value. The storefront handler narrows down in
// order: path, method, program id, then query kind, so a POST to an unknown path gets 404 and not
// 405. Each handler owns the data that it captured and changes none of it between requests.
constexpr QByteArrayView kSearchPath = "/gdshop/registrar/search.asp";

QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

Handler storefrontHandler(Catalog catalog, QByteArray programId)
{
    return [catalog = std::move(catalog),
            programId = std::move(programId)](const Request& request) {
        if (request.path() != kSearchPath)
            return Reply::notFound();
        if (request.method != "GET" && request.method != "HEAD")
            return Reply::html(wire::errorPage(405), 405);
        // A request without prog_id compares unequal too, so it also gets 403.
        if (!programId.isEmpty() && request.queryItem("prog_id") != programId)
            return Reply::html(wire::errorPage(403), 403);
        const Currency currency = currencyFromCookieHeader(request.header("Cookie").toStdString());
        // A missing domainToCheck becomes an empty name, which leads to the invalid-name page.
        const std::string domain =
            request.queryItem("domainToCheck").value_or(QByteArray()).toStdString();
        const QByteArray ci = request.queryItem("ci").value_or(QByteArray());
        if (ci == "570")
            return Reply::html(bytes(mainResultPage(catalog, searchedLabel(domain), currency)));
        if (ci == "4538")
            return Reply::html(bytes(suggestionPage(catalog, searchedLabel(domain), currency)));
        if (ci == "8962")
            return Reply::html(bytes(registrationPage(domain, currency)));
        return Reply::html(wire::errorPage(400), 400);
    };
}

Handler fixedPagesHandler(QByteArray mainPage, QByteArray suggestionPage)
{
    return [mainPage = std::move(mainPage),
            suggestionPage = std::move(suggestionPage)](const Request& request) {
        const QByteArray ci = request.queryItem("ci").value_or(QByteArray());
        // Neither the method nor prog_id is looked at here.
        if (request.path() == kSearchPath && ci == "570")
            return Reply::html(mainPage);
        if (request.path() == kSearchPath && ci == "4538")
            return Reply::html(suggestionPage);
        return Reply::notFound();
    };
}

} // namespace vellinor::storefront
