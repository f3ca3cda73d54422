#include "registry/whois_servers.h"

#include "registry/ace.h"
#include "registry/built_in_table.h"
#include "settings/regular_file.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellinor::registry {

namespace {

bool isHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString& label : host.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar c : label)
            if (!(c.isDigit() || (c >= u'a' && c <= u'z') || c == u'-'))
                return false;
    }
    return true;
}

// A pattern of the survey, kept when it is plain text with white space classes only
// ("Status:\s+AVAILABLE"); such a pattern matches what its text matches once white space
// runs are one space. Others are dropped: the answer is never run through a pattern.
std::optional<QString> hintOfPattern(const QString& pattern)
{
    QString text;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            if (i + 1 >= pattern.size())
                return std::nullopt;
            const QChar next = pattern[++i];
            if (next == u's') {
                if (i + 1 < pattern.size() && pattern[i + 1] == u'+')
                    ++i;
                else if (i + 1 < pattern.size() && QStringLiteral("*?{").contains(pattern[i + 1]))
                    return std::nullopt;
                text += u' ';
            } else if (!next.isLetterOrNumber()) {
                text += next;
            } else {
                return std::nullopt;
            }
            continue;
        }
        if (QStringLiteral(".^$*+?()[]{}|").contains(c))
            return std::nullopt;
        text += c;
    }
    return text;
}

} // namespace

QString normalizedHint(const QString& text)
{
    return text.simplified().toLower();
}

std::optional<WhoisServer> parseWhoisHost(const QString& text)
{
    WhoisServer server;
    QString host = text.trimmed();
    QString port;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
        port = rest.mid(1);
        if (!rest.isEmpty() && port.isEmpty())
            return std::nullopt;
        host = host.mid(1, close - 1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else if (host.count(u':') == 1) {
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
        if (port.isEmpty())
            return std::nullopt;
    } else if (host.count(u':') > 1) {
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    }
    if (!port.isEmpty()) {
        bool ok = false;
        const uint number = port.toUInt(&ok);
        if (!ok || number == 0 || number > 65535 || port.startsWith(u'+'))
            return std::nullopt;
        server.port = quint16(number);
    }
    host = host.toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    if (QHostAddress(host).isNull() && !isHostName(host))
        return std::nullopt;
    server.host = host;
    return server;
}

std::optional<WhoisServers> WhoisServers::parse(const QByteArray& json, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<WhoisServers> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (json.size() > kMaxFileBytes)
        return fail(QStringLiteral("it is larger than 1 MiB"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject())
        return fail(QStringLiteral("it is not a JSON object of extensions"));
    WhoisServers table;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString extension = aceOf(it.key());
        if (extension.isEmpty() || !it.value().isObject())
            return fail(QStringLiteral("the entry \"%1\" is not an extension with an object")
                            .arg(it.key().left(64)));
        const QJsonObject entry = it.value().toObject();
        if (!entry.contains(QStringLiteral("whois")))
            continue; // no public WHOIS
        std::optional<WhoisServer> server =
            parseWhoisHost(entry.value(QStringLiteral("whois")).toString());
        if (!server)
            return fail(QStringLiteral("the WHOIS host of \"%1\" is not a host name, an address "
                                       "or either with a port")
                            .arg(extension));
        // "free": the texts the registry documents for a free name, each with its source
        // in "note"; "available": what a survey once saw. Both are read the same way.
        for (const QString& field : {QStringLiteral("free"), QStringLiteral("available")}) {
            for (const QJsonValue& available : entry.value(field).toArray()) {
                const QJsonObject hint = available.toObject();
                std::optional<QString> text;
                if (hint.contains(QStringLiteral("text")))
                    text = hint.value(QStringLiteral("text")).toString();
                else if (hint.contains(QStringLiteral("regex")))
                    text = hintOfPattern(hint.value(QStringLiteral("regex")).toString());
                if (!text)
                    continue;
                const QString normal = normalizedHint(*text);
                // A hint of a letter or two would stand in nearly any answer.
                if (normal.size() >= 4 && normal.size() <= kMaxHintLength &&
                    !server->hints.contains(normal))
                    server->hints.append(normal);
            }
        }
        table.m_servers.insert(extension, *server);
    }
    if (table.m_servers.isEmpty())
        return fail(QStringLiteral("it names no WHOIS server"));
    return table;
}

const WhoisServers& WhoisServers::builtIn()
{
    static const WhoisServers table = [] {
        WhoisServers parsed =
            parsedBuiltInTable<WhoisServers>(QStringLiteral("whois-servers.json"));
        parsed.shareHintsByServer();
        return parsed;
    }();
    return table;
}

// The built-in texts are the server's: an extension in another script on the same host
// and port gets the ones its siblings list. A person's own file says what it says.
void WhoisServers::shareHintsByServer()
{
    QHash<QString, QStringList> byServer;
    auto keyOf = [](const WhoisServer& server) {
        return server.host + u' ' + QString::number(server.port);
    };
    for (const WhoisServer& server : std::as_const(m_servers)) {
        QStringList& hints = byServer[keyOf(server)];
        for (const QString& hint : server.hints)
            if (!hints.contains(hint))
                hints.append(hint);
    }
    for (WhoisServer& server : m_servers)
        if (server.hints.isEmpty())
            server.hints = byServer.value(keyOf(server));
}

std::optional<WhoisServer> WhoisServers::serverFor(const QString& aceDomain) const
{
    QString suffix = aceDomain.toLower();
    for (;;) {
        const auto found = m_servers.constFind(suffix);
        if (found != m_servers.constEnd())
            return *found;
        const qsizetype dot = suffix.indexOf(u'.');
        if (dot < 0)
            return std::nullopt;
        suffix = suffix.mid(dot + 1);
    }
}

qsizetype WhoisServers::withHints() const
{
    qsizetype count = 0;
    for (const WhoisServer& server : m_servers)
        count += server.hints.isEmpty() ? 0 : 1;
    return count;
}

std::optional<WhoisServers> loadWhoisServersFile(const QString& path, QString* error)
{
    QString why;
    const std::optional<QByteArray> bytes =
        readRegularFile(path, WhoisServers::kMaxFileBytes, &why);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("cannot read the WHOIS servers file %1: %2").arg(path, why);
        return std::nullopt;
    }
    auto table = WhoisServers::parse(*bytes, &why);
    if (!table && error)
        *error = QStringLiteral("%1 is not a WHOIS servers file: %2").arg(path, why);
    return table;
}

} // namespace vellinor::registry
