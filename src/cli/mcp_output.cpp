#include "cli/mcp_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vellinor {

McpOutput::McpOutput(int descriptor, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_writable(descriptor, QSocketNotifier::Write)
{
    m_writable.setEnabled(false);
    connect(&m_writable, &QSocketNotifier::activated, this, &McpOutput::write);
}

McpOutput::~McpOutput() = default;

void McpOutput::send(QByteArray message)
{
    if (m_failed)
        return;
    m_queue.push_back(std::move(message));
    if (m_queue.size() == 1)
        write();
}

void McpOutput::dropUnbegun()
{
    if (m_queue.empty())
        return;
    m_queue.erase(m_queue.begin() + (m_written > 0 ? 1 : 0), m_queue.end());
    if (m_queue.empty())
        Q_EMIT drained();
}

void McpOutput::write()
{
    // A client that reads as fast as this writes would otherwise keep the event loop here
    // to the last queued byte: after a turn, the stop signals and the input get theirs.
    qsizetype turn = 0;
    while (!m_queue.empty()) {
        if (turn >= kTurn) {
            m_writable.setEnabled(true);
            return;
        }
        // Once the descriptor is writable, a piece of at most PIPE_BUF bytes goes without
        // waiting on a pipe, and on a socket or a file, without changing the descriptor's
        // mode, which standard error may share.
        pollfd ready{m_descriptor, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, 0);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0) {
            m_writable.setEnabled(true);
            return;
        }
        const QByteArray& message = m_queue.front();
        const qsizetype piece = std::min<qsizetype>(message.size() - m_written, PIPE_BUF);
        const ssize_t wrote =
            polled < 0 ? -1 : ::write(m_descriptor, message.constData() + m_written, piece);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writable.setEnabled(true); // a terminal or socket shared with the input
            return;
        }
        if (wrote <= 0) {
            m_failed = true;
            m_queue.clear();
            m_writable.setEnabled(false);
            Q_EMIT broken();
            return;
        }
        m_written += wrote;
        turn += wrote;
        if (m_written == message.size()) {
            m_queue.pop_front();
            m_written = 0;
        }
    }
    m_writable.setEnabled(false);
    Q_EMIT drained();
}

} // namespace vellinor
