// One GET over the program's libcurl engine: made by the client from a request
// description, it reports its response as begins / pieces / ends and ends exactly once,
// unless it is aborted.
#pragma once

#include "net/transfer.h"

#include <QObject>

#include <memory>

namespace vellinor {

struct Transfer;
class HttpsClient;

class HttpsRequest final : public QObject {
    Q_OBJECT
public:
    ~HttpsRequest() override; // a running request is dropped, quietly

    const RequestDescription& description() const { return m_description; }

    // Sends the request; the answer comes back as signals. Once only.
    void start();
    // Stops the request: the connection is given up and no signal follows.
    void abort();
    bool running() const { return m_transfer != nullptr; }

signals:
    // The final response's headers have arrived (after any 1xx answers and redirects).
    void begins();
    // The next piece of the body, in order; never more than the page cap in all.
    void piece(const QByteArray& bytes);
    // The request is over, whatever the outcome.
    void ends(const vellinor::TransferOutcome& outcome);

private:
    friend class HttpsClient;
    explicit HttpsRequest(RequestDescription description, QObject* parent = nullptr);

    // The side of the request that the engine talks to.
    class Receiver;

    RequestDescription m_description;
    std::unique_ptr<Receiver> m_receiver;
    std::shared_ptr<Transfer> m_transfer;
    bool m_started = false;
};

} // namespace vellinor
