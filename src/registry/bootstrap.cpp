#include "registry/bootstrap.h"

#include "registry/built_in_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace vellinor::registry {

namespace {

// The first https base URL of a service, with its closing "/"; empty when it has none.
QUrl httpsBase(const QJsonArray& urls)
{
    for (const QJsonValue& value : urls) {
        QUrl url(value.toString(), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 ||
            url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
            url.hasFragment())
            continue;
        if (!url.path().endsWith(u'/'))
            url.setPath(url.path() + u'/');
        return url;
    }
    return {};
}

} // namespace

std::optional<Bootstrap> Bootstrap::parse(const QByteArray& json)
{
    if (json.size() > kMaxFileBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue services = document.object().value(u"services");
    if (!services.isArray() || services.toArray().isEmpty())
        return std::nullopt;

    Bootstrap table;
    for (const QJsonValue& service : services.toArray()) {
        const QJsonArray pair = service.toArray();
        if (pair.size() < 2 || !pair[0].isArray() || !pair[1].isArray())
            return std::nullopt;
        const QUrl base = httpsBase(pair[1].toArray());
        for (const QJsonValue& extension : pair[0].toArray()) {
            const QString name = extension.toString().toLower();
            if (name.isEmpty() || name.startsWith(u'.') || name.endsWith(u'.'))
                return std::nullopt;
            // An extension named twice keeps the https service if either entry has one.
            auto found = table.m_services.find(name);
            if (found == table.m_services.end() || found->isEmpty())
                table.m_services.insert(name, base);
        }
    }
    if (table.m_services.isEmpty())
        return std::nullopt;
    table.m_publication =
        QDateTime::fromString(document.object().value(u"publication").toString(), Qt::ISODate);
    return table;
}

const Bootstrap& Bootstrap::builtIn()
{
    static const Bootstrap table =
        parsedBuiltInTable<Bootstrap>(QStringLiteral("iana-rdap-dns.json"));
    return table;
}

QString Bootstrap::matchedExtension(const QString& aceDomain) const
{
    QString name = aceDomain.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    // Longest suffix first: the whole name, then without its first label, and so on.
    qsizetype from = 0;
    while (from >= 0 && from < name.size()) {
        const QString suffix = name.mid(from);
        if (m_services.contains(suffix))
            return suffix;
        const qsizetype dot = name.indexOf(u'.', from);
        from = dot < 0 ? -1 : dot + 1;
    }
    return {};
}

QUrl Bootstrap::baseUrlFor(const QString& aceDomain) const
{
    const QString extension = matchedExtension(aceDomain);
    return extension.isEmpty() ? QUrl() : m_services.value(extension);
}

} // namespace vellinor::registry
