// Certificate making with OpenSSL's libcrypto: Qt reads certificates and keys but does
// not make them.
#include "storefront/certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

namespace vellinor::storefront {
namespace {

template <auto Free> struct Deleter {
    template <typename T> void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

constexpr long kHour = 60L * 60L;
constexpr long kDay = 24L * kHour;

KeyPtr newKey()
{
    return KeyPtr(EVP_EC_gen("P-256"));
}

bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    ExtensionPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool setName(X509_NAME* name, const std::string& commonName)
{
    const auto add = [name](const char* field, const std::string& value) {
        return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                          reinterpret_cast<const unsigned char*>(value.c_str()), -1,
                                          -1, 0) == 1;
    };
    return add("O", "Vellinor local storefront") && add("CN", commonName);
}

// A certificate with its key, subject and validity set; signed by the caller.
CertPtr newCertificate(EVP_PKEY* key, const std::string& commonName, long notBefore, long notAfter)
{
    CertPtr cert(X509_new());
    BignumPtr serial(BN_new());
    if (!cert || !serial || X509_set_version(cert.get(), 2) != 1 ||
        BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter) ||
        X509_set_pubkey(cert.get(), key) != 1 ||
        !setName(X509_get_subject_name(cert.get()), commonName))
        return nullptr;
    return cert;
}

QByteArray pem(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

QSslCertificate toQt(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return QSslCertificate();
    return QSslCertificate(pem(bio.get()), QSsl::Pem);
}

QSslKey toQt(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return QSslKey();
    return QSslKey(pem(bio.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
}

std::string subjectAltNames(const CertificateRequest& request)
{
    std::string names;
    const auto add = [&names](const char* kind, const QString& value) {
        if (!names.empty())
            names += ',';
        names.append(kind).append(":").append(value.toStdString());
    };
    for (const QString& dns : request.dnsNames)
        add("DNS", dns);
    for (const QHostAddress& address : request.addresses)
        add("IP", address.toString());
    return names;
}

} // namespace

ServerCredentials makeServerCredentials(const CertificateRequest& request)
{
    const KeyPtr caKey = newKey();
    const KeyPtr serverKey = newKey();
    if (!caKey || !serverKey)
        return {};

    const CertPtr ca =
        newCertificate(caKey.get(), "Vellinor local storefront authority", -kHour, 30 * kDay);
    if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
        !addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0)
        return {};

    const std::string commonName = request.dnsNames.isEmpty()
                                       ? std::string("local storefront")
                                       : request.dnsNames.front().toStdString();
    const long notBefore = request.expired ? -30 * kDay : -kHour;
    const long notAfter = request.expired ? -kDay : 30 * kDay;
    const CertPtr server = newCertificate(serverKey.get(), commonName, notBefore, notAfter);
    const std::string altNames = subjectAltNames(request);
    if (request.selfSigned) {
        if (!server ||
            X509_set_issuer_name(server.get(), X509_get_subject_name(server.get())) != 1 ||
            !addExtension(server.get(), server.get(), NID_basic_constraints, "critical,CA:FALSE") ||
            !addExtension(server.get(), server.get(), NID_key_usage, "critical,digitalSignature") ||
            !addExtension(server.get(), server.get(), NID_ext_key_usage, "serverAuth") ||
            !addExtension(server.get(), server.get(), NID_subject_key_identifier, "hash") ||
            (!altNames.empty() &&
             !addExtension(server.get(), server.get(), NID_subject_alt_name, altNames)) ||
            X509_sign(server.get(), serverKey.get(), EVP_sha256()) == 0)
            return {};
        const QSslCertificate own = toQt(server.get());
        return {own, own, toQt(serverKey.get())};
    }
    if (!server || X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) != 1 ||
        !addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
        !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        !addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        (!altNames.empty() &&
         !addExtension(server.get(), ca.get(), NID_subject_alt_name, altNames)) ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0)
        return {};

    return {toQt(ca.get()), toQt(server.get()), toQt(serverKey.get())};
}

} // namespace vellinor::storefront
