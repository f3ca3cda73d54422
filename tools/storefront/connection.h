// One accepted connection of the local storefront: reads requests, asks the handler,
// and writes each reply with the pacing and the fault it describes. Also the state the
// server thread shares with the test thread.
#pragma once

#include "storefront/routes.h"
#include "storefront/wire_format.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

class QSslConfiguration;
class QTcpSocket;

namespace vellinor::storefront {

// State the test thread and the server thread share.
struct Shared {
    mutable QMutex mutex;
    Handler handler;
    std::vector<Request> requests;
    int connectionsAccepted = 0;
    int handshakesFailed = 0;
    int openConnections = 0;
    int peakOpenConnections = 0;

    void opened()
    {
        QMutexLocker lock(&mutex);
        peakOpenConnections = std::max(peakOpenConnections, ++openConnections);
    }
    void closed()
    {
        QMutexLocker lock(&mutex);
        --openConnections;
    }

    Handler currentHandler() const
    {
        QMutexLocker lock(&mutex);
        return handler;
    }
};

class Connection final : public QObject {
public:
    // Takes the socket over; id is the connection's number since start().
    Connection(QTcpSocket* socket, Shared& shared, int id, QObject* parent);
    ~Connection() override;

    void startTls(const QSslConfiguration& configuration);
    void abort();

private:
    enum class State { Reading, Held, Waiting, Sending, Stalled, Silent, Closing, Resetting, Gone };
    enum class Ending { Complete, Stall, Cut, Reset };
    // The head's lazily written part: extra headers or the endless line.
    enum class Filler { None, Headers, EndlessLine };

    void onReadyRead();
    void readRequests();
    void serve(const Request& request);
    void refuse(int status);
    void begin(Reply reply, bool clientKeepsAlive, bool headOnly);
    void afterHold(); // the head goes out, now or after headerDelay
    void writeHead();
    bool pumpFiller();
    qsizetype totalBodySize() const;
    qint64 unsent() const;
    void pump();
    void finish();
    void onTimer();
    void onWritten();
    void resetWhenSent();
    void resetNow();
    void onGone();
    void markGone();

    QTcpSocket* m_socket;
    Shared& m_shared;
    const int m_id;
    QTimer m_timer;
    QByteArray m_in;
    State m_state = State::Reading;
    Reply m_reply;
    QByteArray m_head; // the status line and headers, until the first body piece takes them
    Ending m_ending = Ending::Complete;
    qsizetype m_sent = 0;
    qsizetype m_limit = 0;
    bool m_keepAlive = false;
    bool m_headOnly = false;
    bool m_headSent = false;
    bool m_encrypted = false;
    bool m_resetQueued = false;
    bool m_open = true; // counted among the open connections
    // What is left of the lazily written head part, and the rest of the head that
    // follows the extra headers.
    Filler m_filler = Filler::None;
    qsizetype m_fillerDone = 0;
    QByteArray m_headTail;
};

} // namespace vellinor::storefront
