// Extra certificate authorities: read from PEM, written out again as PEM.
#include "net/trusted_authorities.h"

#include "settings/regular_file.h"

#include <QFile>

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

const QByteArray& TrustedAuthorities::bundleWith(const QByteArray& systemBundle) const
{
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
