// Which RDAP service answers for a domain: the DNS bootstrap file read into a table of
// extension -> base URL, and the longest-suffix lookup over it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vellinor::registry {

class Bootstrap {
public:
    // Downloaded or given files larger than this are not bootstrap files.
    static constexpr qsizetype kMaxFileBytes = 4 * 1024 * 1024;

    // The table of a bootstrap file; nothing when the bytes are not a valid one (not a
    // JSON object with a non-empty "services" array of [[extensions], [URLs]] pairs).
    // Extensions served only over plain http stay in the table without a base URL.
    static std::optional<Bootstrap> parse(const QByteArray& json);
    // The copy built into the program.
    static const Bootstrap& builtIn();

    // The https base URL (ending in "/") of the service for an ACE domain name, matched
    // by the longest label suffix without letter case; an empty URL when the extension
    // has no https service (unknown, or listed with http base URLs only).
    QUrl baseUrlFor(const QString& aceDomain) const;
    // The extension the lookup matched (such as "co.uk"); empty when none did.
    QString matchedExtension(const QString& aceDomain) const;

    QDateTime publication() const { return m_publication; } // invalid when the file has none
    qsizetype extensionCount() const { return m_services.size(); }
    // The extensions of the table, lower case ("com", "co.uk"), in no order.
    QStringList extensions() const { return m_services.keys(); }

private:
    QHash<QString, QUrl> m_services; // lower-case extension -> https base URL or empty
    QDateTime m_publication;
};

} // namespace vellinor::registry
