// The MCP server's standard output: whole messages queued and written while the client
// takes them, so that a client slow to read (or not reading at all) never holds up the
// event loop, where the stop signals and the next requests are heard.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <deque>

namespace vellinor {

class McpOutput : public QObject {
    Q_OBJECT
public:
    // The descriptor's own mode is left as it is: it may be shared with standard error.
    explicit McpOutput(int descriptor, QObject* parent = nullptr);
    ~McpOutput() override;

    // Queues one whole message and writes what the client takes now.
    void send(QByteArray message);
    // The messages not begun are dropped; the one half written stays, to be finished.
    void dropUnbegun();
    bool idle() const { return m_queue.empty(); }
    bool failed() const { return m_failed; }

signals:
    // All that was queued has been written.
    void drained();
    // The client has closed its end (or the write failed): nothing more is written.
    void broken();

private:
    // Bytes written at most before the event loop has its turn.
    static constexpr qsizetype kTurn = 64 * 1024;

    void write();

    int m_descriptor;
    QSocketNotifier m_writable;
    std::deque<QByteArray> m_queue;
    qsizetype m_written = 0; // of the first message
    bool m_failed = false;
};

} // namespace vellinor
