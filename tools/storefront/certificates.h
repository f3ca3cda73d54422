// Certificates for the local storefront, made fresh in memory: a certificate authority
// that a client is told to trust, and the server certificate it issued.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

namespace vellinor::storefront {

struct CertificateRequest {
    // Names the server certificate is valid for: host names and addresses.
    QStringList dnsNames = {QStringLiteral("localhost")};
    QList<QHostAddress> addresses = {QHostAddress(QHostAddress::LocalHost),
                                     QHostAddress(QHostAddress::LocalHostIPv6)};
    // A server certificate whose validity ended yesterday (the authority stays valid).
    bool expired = false;
    // A server certificate that signs itself (it is its own authority).
    bool selfSigned = false;
};

struct ServerCredentials {
    QSslCertificate authority = QSslCertificate();   // what a client trusts to accept the server
    QSslCertificate certificate = QSslCertificate(); // the server's own, issued by the authority
    QSslKey key;                                     // the server certificate's private key
    bool isNull() const { return authority.isNull() || certificate.isNull() || key.isNull(); }
};

// A new authority and server certificate with fresh P-256 keys, valid for 30 days from
// an hour ago. Null when the crypto library fails.
ServerCredentials makeServerCredentials(const CertificateRequest& request = {});

} // namespace vellinor::storefront
