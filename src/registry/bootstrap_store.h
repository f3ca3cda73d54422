// Where the bootstrap table comes from: a file the person names (and nothing else), or
// the newest valid copy among the built-in one and the one refreshed into the cache
// folder, which is downloaded again in the background at most once a week.
#pragma once

#include "registry/bootstrap.h"

#include "net/transfer.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vellinor {
class HttpsClient;
class HttpsRequest;
} // namespace vellinor

namespace vellinor::registry {

inline constexpr char kBootstrapAddress[] = "https://data.iana.org/rdap/dns.json";

// The table in a named file; nothing, with words in *error, when it cannot be read or is
// not a bootstrap file.
std::optional<Bootstrap> loadBootstrapFile(const QString& path, QString* error);

// The newer (by publication date) of the built-in table and a valid copy in cacheDir.
Bootstrap newestBootstrap(const QString& cacheDir);

// The cache folder of the program (QStandardPaths::CacheLocation).
QString bootstrapCacheDir();

class BootstrapRefresher : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshEverySeconds = 7 * 24 * 3600;

    // The download goes out through client, with its proxy and authorities.
    BootstrapRefresher(HttpsClient& client, QString cacheDir,
                       QByteArray address = kBootstrapAddress, QObject* parent = nullptr);
    ~BootstrapRefresher() override;

    // Downloads the file when the last attempt is a week old or there was none; false
    // when no download was due (finished() does not follow then).
    bool refreshIfDue();

signals:
    // The download ended; stored is true when a valid, newer file replaced the copy.
    void finished(bool stored);

private:
    void ended(const TransferOutcome& outcome);

    HttpsClient& m_client;
    QString m_cacheDir;
    QByteArray m_address;
    std::unique_ptr<HttpsRequest> m_request;
    QByteArray m_body;
};

} // namespace vellinor::registry
