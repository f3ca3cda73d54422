// A local HTTPS storefront for tests, benchmarks and the offline demo: a real TLS server
// on 127.0.0.1 with a certificate authority of its own, made fresh at each start. It
// answers on a thread of its own, so a client that blocks its thread is still served;
// that thread's event loop serves every connection at once, so a delayed or stalled
// reply holds up no other. Each test gives it a handler (or one of the ready ones below)
// deciding the reply.
#pragma once

#include "storefront/certificates.h"
#include "storefront/routes.h"
#include "storefront/storefront_pages.h"
#include "storefront/wire_format.h"

#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

namespace vellinor::storefront {

class LocalStorefront {
public:
    enum class TlsVersions {
        V1_2OrLater,
        V1_3Only,
        V1_0Only, // with a cipher list that OpenSSL 3 allows for TLS 1.0 (security level 0)
    };

    struct Options {
        bool tls = true; // false: plain HTTP on the same terms
        // What the server certificate is made for (names, addresses, expired or not).
        CertificateRequest certificate;
        // The handler until setHandler() is called; storefrontHandler() when empty.
        Handler handler;
        // TLS only: read the client's hello, then close the connection without a word.
        bool closeAfterHello = false;
        // The loopback port to listen on; 0 takes a free one. A fixed port lets a test
        // put a differently made storefront where another one has just stopped.
        quint16 port = 0;
        // TLS only: the protocol versions the server speaks. A client that insists on
        // TLS 1.2 or later meets a protocol-version refusal from a V1_0Only server.
        TlsVersions tlsVersions = TlsVersions::V1_2OrLater;
    };

    LocalStorefront();
    explicit LocalStorefront(Options options);
    ~LocalStorefront(); // stops the server
    LocalStorefront(const LocalStorefront&) = delete;
    LocalStorefront& operator=(const LocalStorefront&) = delete;

    // Listens on 127.0.0.1 on a free port (or Options::port), with a new authority and
    // certificate. The request log and counters start empty. False when already running
    // or when the certificate or the socket cannot be had.
    [[nodiscard]] bool start();
    // Closes the listener and every connection, stalled and silent ones included, and
    // ends the thread. False when it was not running.
    [[nodiscard]] bool stop();
    bool isRunning() const;

    quint16 port() const; // 0 when not running
    // "127.0.0.1:PORT": the storefront host for the program's settings and --storefront.
    QString hostAndPort() const;
    // https://127.0.0.1:PORT followed by pathAndQuery ("/" when empty), taken as written.
    QUrl url(const QString& pathAndQuery = QString()) const;

    // The authority that a client must trust to accept this run's certificate.
    QSslCertificate authority() const;
    // Writes the authority as PEM, for --ca-file. False when not running or on a write error.
    [[nodiscard]] bool writeAuthorityFile(const QString& path) const;

    // Takes effect from the next request; callable from any thread, also while running.
    void setHandler(Handler handler);

    // Every request received since start(), in arrival order.
    std::vector<Request> requests() const;
    void clearRequests();
    // Waits until at least count requests have arrived, serving the calling thread's
    // events meanwhile (a client on that thread goes on). False on time-out.
    [[nodiscard]] bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    int connectionsAccepted() const; // since start()
    int openConnections() const;     // accepted and not yet closed, now
    int peakOpenConnections() const; // the most open at the same time since start()
    // The peak starts again from the connections open now (between two runs of a client).
    void resetPeakOpenConnections();
    int handshakesFailed() const; // TLS handshakes that did not complete, since start()

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vellinor::storefront
