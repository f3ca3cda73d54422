// One GET over the program's libcurl engine: made from a request description, it reports
// its response as begins / pieces / ends and ends exactly once, unless it is aborted.
#pragma once

#include "net/transfer.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace vellinor {

struct Transfer;
class CurlEngine;
class HttpsClient;

class HttpsRequest final : public QObject {
    Q_OBJECT
public:
    explicit HttpsRequest(RequestDescription description, QObject* parent = nullptr);
    ~HttpsRequest() override; // a running request is dropped, quietly

    const RequestDescription& description() const { return m_description; }

    // Sends the request; the answer comes back as signals. Once only.
    void start();
    // Stops the request: the connection is given up and no signal follows.
    void abort();
    bool running() const { return m_transfer != nullptr; }

    // The client that made the request hears of its begin and end after its own receivers.
    void setObserver(HttpsClient* client) { m_observer = client; }

signals:
    // The final response's headers have arrived (after any 1xx answers and redirects).
    void begins();
    // The next piece of the body, in order; never more than the page cap in all.
    void piece(const QByteArray& bytes);
    // The request is over, whatever the outcome.
    void ends(const vellinor::TransferOutcome& outcome);

private:
    friend class CurlEngine;
    void handOnBegin();
    void handOnPiece(const QByteArray& bytes);
    void handOnEnd(const TransferOutcome& outcome);

    RequestDescription m_description;
    std::shared_ptr<Transfer> m_transfer;
    QPointer<HttpsClient> m_observer;
    bool m_started = false;
};

} // namespace vellinor
