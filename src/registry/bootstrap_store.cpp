#include "registry/bootstrap_store.h"

#include "net/https_client.h"
#include "settings/regular_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace vellinor::registry {

namespace {

const QString kCopyName = QStringLiteral("iana-rdap-dns.json");
// Touched when a download ends, well or badly, so that a failing download is not tried at
// every start; a download cut off by the program's end leaves it as it was.
const QString kStampName = QStringLiteral("iana-rdap-dns.attempted");

} // namespace

std::optional<Bootstrap> loadBootstrapFile(const QString& path, QString* error)
{
    QString why;
    const std::optional<QByteArray> bytes = readRegularFile(path, Bootstrap::kMaxFileBytes, &why);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("cannot read the bootstrap file %1: %2").arg(path, why);
        return std::nullopt;
    }
    auto table = Bootstrap::parse(*bytes);
    if (!table && error)
        *error = QStringLiteral("%1 is not an RDAP bootstrap file").arg(path);
    return table;
}

Bootstrap newestBootstrap(const QString& cacheDir)
{
    const Bootstrap& builtIn = Bootstrap::builtIn();
    if (cacheDir.isEmpty())
        return builtIn;
    auto cached = loadBootstrapFile(QDir(cacheDir).filePath(kCopyName), nullptr);
    if (cached && cached->publication().isValid() &&
        (!builtIn.publication().isValid() || cached->publication() > builtIn.publication()))
        return *cached;
    return builtIn;
}

QString bootstrapCacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

BootstrapRefresher::BootstrapRefresher(HttpsClient& client, QString cacheDir, QByteArray address,
                                       QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_cacheDir(std::move(cacheDir))
    , m_address(std::move(address))
{
}

BootstrapRefresher::~BootstrapRefresher() = default;

bool BootstrapRefresher::refreshIfDue()
{
    if (m_cacheDir.isEmpty() || m_request)
        return false;
    const QDir dir(m_cacheDir);
    const QFileInfo stamp(dir.filePath(kStampName));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (stamp.exists() && stamp.lastModified().secsTo(now) < kRefreshEverySeconds &&
        stamp.lastModified() <= now.addSecs(3600))
        return false;
    if (!dir.mkpath(QStringLiteral(".")))
        return false;

    m_body.clear();
    m_request = m_client.newRequest(m_address, {{"Accept", "application/json"}},
                                    std::size_t(Bootstrap::kMaxFileBytes) + 1, 5);
    connect(m_request.get(), &HttpsRequest::piece, this,
            [this](const QByteArray& bytes) { m_body.append(bytes); });
    connect(m_request.get(), &HttpsRequest::ends, this, &BootstrapRefresher::ended);
    m_request->start();
    return true;
}

void BootstrapRefresher::ended(const TransferOutcome& outcome)
{
    m_request.release()->deleteLater();
    QFile stamp(QDir(m_cacheDir).filePath(kStampName));
    if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        stamp.close();
    bool stored = false;
    if (outcome.error == TransferError::None && outcome.httpStatus == 200) {
        const auto table = Bootstrap::parse(m_body);
        const auto current = loadBootstrapFile(QDir(m_cacheDir).filePath(kCopyName), nullptr);
        // A download older than the copy held is not kept.
        const bool newer = table && (!current || !current->publication().isValid() ||
                                     table->publication() >= current->publication());
        if (newer) {
            QSaveFile file(QDir(m_cacheDir).filePath(kCopyName));
            stored = file.open(QIODevice::WriteOnly) && file.write(m_body) == m_body.size() &&
                     file.commit();
        }
    }
    m_body.clear();
    emit finished(stored);
}

} // namespace vellinor::registry
