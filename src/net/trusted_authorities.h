// Certificate authorities that a connection trusts beside the system's, read from PEM.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace vellinor {

// Certificate authorities read from PEM, added to the system's for a connection.
class TrustedAuthorities {
public:
    // The certificates of a PEM file; nothing when it holds none or cannot be read, and
    // then why in *error (the system's reason when it could not be read).
    static std::shared_ptr<TrustedAuthorities> fromPemFile(const QString& path,
                                                           QString* error = nullptr);
    // A copy with more certificates.
    std::shared_ptr<TrustedAuthorities> with(const TrustedAuthorities& more) const;

    // The PEM bundle of the system's authorities (the file at systemBundle) followed by
    // these. Connections are kept and shared only between requests with the same bundle.
    const QByteArray& bundleWith(const QByteArray& systemBundle) const;

private:
    QByteArray m_pem; // the certificates, written out again as PEM
    mutable QByteArray m_bundlePath;
    mutable QByteArray m_bundle;
};

} // namespace vellinor
