// Extra certificate authorities: read from PEM, written out again as PEM.
#include "net/trusted_authorities.h"

#include "settings/regular_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <vector>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace vellinor {

std::shared_ptr<TrustedAuthorities> TrustedAuthorities::fromPemFile(const QString& path,
                                                                    QString* error)
{
    const std::optional<QByteArray> read = readRegularFile(path, 4 * 1024 * 1024, error);
    if (!read)
        return {};
    const QByteArray& pem = *read;
    // Written out again as PEM: only what parses as a certificate goes on.
    BIO* in = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    BIO* out = BIO_new(BIO_s_mem());
    int certificates = 0;
    while (X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr)) {
        PEM_write_bio_X509(out, certificate);
        X509_free(certificate);
        ++certificates;
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    auto result = std::make_shared<TrustedAuthorities>();
    result->m_pem = QByteArray(data, size);
    BIO_free(out);
    BIO_free(in);
    ERR_clear_error(); // the end of the file reads as an error
    if (certificates == 0) {
        if (error)
            *error = QStringLiteral("it holds no PEM certificate");
        return {};
    }
    return result;
}

std::shared_ptr<TrustedAuthorities> TrustedAuthorities::with(const TrustedAuthorities& more) const
{
    auto result = std::make_shared<TrustedAuthorities>();
    result->m_pem = m_pem + more.m_pem;
    return result;
}

namespace {

// The bundle files written in this run. Each keeps its bytes until the program ends, so
// that a name the network layer has parsed never stands for other authorities.
struct BundleFiles {
    std::mutex mutex;
    std::vector<std::unique_ptr<QTemporaryFile>> files;
};

BundleFiles& bundleFiles()
{
    static BundleFiles files;
    return files;
}

} // namespace

QByteArray TrustedAuthorities::bundleFile(const QByteArray& systemBundle) const
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_filePath.isEmpty() && m_fileFor == systemBundle)
            return m_filePath;
    }
    const QByteArray bundle = bundleWith(systemBundle);
    auto file = std::make_unique<QTemporaryFile>(
        QDir::temp().filePath(QStringLiteral("vellinor-authorities-XXXXXX.pem")));
    if (!file->open() || file->write(bundle) != bundle.size() || !file->flush())
        return {};
    const QByteArray path = QFile::encodeName(file->fileName());
    file->close();
    {
        BundleFiles& all = bundleFiles();
        const std::lock_guard lock(all.mutex);
        all.files.push_back(std::move(file));
    }
    const std::lock_guard lock(m_mutex);
    m_filePath = path;
    m_fileFor = systemBundle;
    return path;
}

const QByteArray& TrustedAuthorities::bundleWith(const QByteArray& systemBundle) const
{
    const std::lock_guard lock(m_mutex);
    if (m_bundle.isEmpty() || m_bundlePath != systemBundle) {
        m_bundlePath = systemBundle;
        m_bundle.clear();
        QFile file(QFile::decodeName(systemBundle));
        if (!systemBundle.isEmpty() && file.open(QIODevice::ReadOnly))
            m_bundle = file.read(64 * 1024 * 1024) + '\n';
        m_bundle += m_pem;
    }
    return m_bundle;
}

} // namespace vellinor
