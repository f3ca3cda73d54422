// Where an extension without an RDAP service answers on WHOIS: the table of WHOIS hosts
// (built in, or a file the person names), each with the texts its server is known to
// give for a name that is not registered.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellinor::registry {

struct WhoisServer {
    QString host; // a host name or an IP address (IPv6 without brackets)
    quint16 port = 43;
    // What a free name's answer held, lower-case with white space runs as one space;
    // a hint only, never read on its own.
    QStringList hints;
};

class WhoisServers {
public:
    static constexpr qsizetype kMaxFileBytes = 1024 * 1024;
    static constexpr qsizetype kMaxHintLength = 200;

    // The table of a WHOIS servers file: a JSON object of extension -> {"whois": host,
    // "free": [{"text": ..., "note": its source}], "available": [{"text": ...} or
    // {"regex": ...}]} (entries with "none" have no server). Nothing when the bytes are
    // not such a file, with words in *error.
    static std::optional<WhoisServers> parse(const QByteArray& json, QString* error = nullptr);
    // The copy built into the program.
    static const WhoisServers& builtIn();

    // The server for an ACE domain, by the longest label suffix; nothing when none.
    std::optional<WhoisServer> serverFor(const QString& aceDomain) const;
    qsizetype size() const { return m_servers.size(); }
    // The extensions with a server, lower case ACE, in no order.
    QStringList extensions() const { return m_servers.keys(); }
    // Extensions with a server and at least one hint.
    qsizetype withHints() const;

private:
    void shareHintsByServer();

    QHash<QString, WhoisServer> m_servers; // lower-case ACE extension -> server
};

// A host with an optional port: "whois.example", "127.0.0.1:4343", "[::1]:4343". Nothing
// when it is not a host name or address.
std::optional<WhoisServer> parseWhoisHost(const QString& text);

// The table in a named file; nothing, with words in *error, when it cannot be used.
std::optional<WhoisServers> loadWhoisServersFile(const QString& path, QString* error);

// A hint as the reader compares it: lower case, white space runs as one space, trimmed.
QString normalizedHint(const QString& text);

} // namespace vellinor::registry
