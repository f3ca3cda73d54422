// Certificate authorities that a connection trusts beside the system's, read from PEM.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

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

    // A file holding the system's authorities (the PEM bundle at systemBundle) followed by
    // these, written once and left unchanged until the program ends, so that every
    // connection can name it and the network layer parses it once; empty when no such
    // file could be written.
    QByteArray bundleFile(const QByteArray& systemBundle) const;
    // The same bundle as bytes.
    const QByteArray& bundleWith(const QByteArray& systemBundle) const;

private:
    QByteArray m_pem; // the certificates, written out again as PEM
    mutable std::mutex m_mutex;
    mutable QByteArray m_bundlePath;
    mutable QByteArray m_bundle;
    mutable QByteArray m_filePath;
    mutable QByteArray m_fileFor; // the system bundle m_filePath was written with
};

} // namespace vellinor
