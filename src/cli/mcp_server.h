// vellinor-cli --mcp: a Model Context Protocol server on standard input and output.
// JSON-RPC 2.0 messages, one a line; nothing but protocol messages goes to standard output.
// Tool calls run on the event loop side by side; a cancelled call is stopped and gets no
// answer. The server ends once its input has ended and the calls that ran have answered,
// or soon after a stop signal: the calls stop unanswered, and only the message half
// written, if any, is finished.
#pragma once

#include "cli/mcp_output.h"
#include "cli/mcp_tools.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSocketNotifier>

#include <map>
#include <memory>
#include <string>

namespace vellinor {

class McpServer : public QObject {
    Q_OBJECT
public:
    // The revision of the protocol this server speaks, and the older ones it also answers.
    static constexpr const char* kProtocolVersion = "2025-11-25";
    // A message longer than this is refused whole (its line is skipped).
    static constexpr std::size_t kLongestMessage = 4u * 1024u * 1024u;

    McpServer(McpTools& tools, int inputDescriptor, int outputDescriptor,
              QObject* parent = nullptr);
    ~McpServer() override;

    void start();
    // Stops the calls that run and ends the server once the message half written, if any,
    // is out; a second stop ends it at once (a client that reads nothing more).
    void stop();

signals:
    void finished();

private:
    void readInput();
    void handleLine(const QByteArray& line);
    void handleRequest(const QJsonValue& id, const QString& method, const QJsonObject& params);
    void handleNotification(const QString& method, const QJsonObject& params);
    void callTool(const QJsonValue& id, const QJsonObject& params);
    QJsonObject initializeResult(const QJsonObject& params) const;
    void reply(const QJsonValue& id, const QJsonObject& result);
    void replyError(const QJsonValue& id, int code, const QString& message);
    void send(const QJsonObject& message);
    void end();
    void finish();

    McpTools& m_tools;
    int m_input;
    McpOutput m_output;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_buffer;
    bool m_skippingLine = false; // the rest of an over-long line is dropped
    // Tool calls that run, by their request's id (as JSON text).
    std::map<QByteArray, std::unique_ptr<ToolRun>> m_calls;
    bool m_inputEnded = false;
    bool m_stopAsked = false;
    bool m_ending = false; // nothing more is read, called or queued
    bool m_ended = false;
};

// Runs the server on standard input and output until the input ends; the exit status.
int runMcpServer(const ProgramOptions& options, HttpsClient& client,
                 registry::RegistryChecker& checker, int signalDescriptor);

} // namespace vellinor
