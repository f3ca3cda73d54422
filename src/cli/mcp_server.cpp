// The MCP server's messages: lines of JSON-RPC 2.0 in, answers out.
#include "cli/mcp_server.h"

#include "platform/stop_signals.h"
#include "settings/settings.h"
#include "vellinor_config.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace vellinor {
namespace {

// JSON-RPC's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// The revisions answered with their own number; any other gets kProtocolVersion.
constexpr const char* kKnownRevisions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

QByteArray keyOf(const QJsonValue& id)
{
    return QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact);
}

} // namespace

McpServer::McpServer(McpTools& tools, int inputDescriptor, int outputDescriptor, QObject* parent)
    : QObject(parent)
    , m_tools(tools)
    , m_input(inputDescriptor)
    , m_output(outputDescriptor)
{
    // Queued: a message is sent from inside a call's run, which finishing would delete.
    connect(
        &m_output, &McpOutput::drained, this,
        [this] {
            if (m_ending && m_output.idle())
                finish();
        },
        Qt::QueuedConnection);
    connect(&m_output, &McpOutput::broken, this, &McpServer::finish, Qt::QueuedConnection);
}

McpServer::~McpServer() = default;

void McpServer::start()
{
    const int flags = fcntl(m_input, F_GETFL);
    if (flags >= 0)
        fcntl(m_input, F_SETFL, flags | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(m_input, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &McpServer::readInput);
    readInput();
}

void McpServer::stop()
{
    if (std::exchange(m_stopAsked, true)) {
        finish();
        return;
    }
    // No answer is cut in the middle; the answers not begun are not owed once the session
    // is over.
    m_output.dropUnbegun();
    end();
}

void McpServer::end()
{
    if (m_ending)
        return;
    m_ending = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_calls.clear(); // stops every call that runs
    if (m_output.idle())
        finish();
}

void McpServer::finish()
{
    if (m_ended)
        return;
    m_ending = m_ended = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_calls.clear();
    Q_EMIT finished();
}

void McpServer::readInput()
{
    if (m_ending || m_inputEnded)
        return;
    char block[64 * 1024];
    for (int reads = 0; reads < 16 && !m_ending; ++reads) {
        const ssize_t got = ::read(m_input, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            // The client closed its end (or the input failed): the calls that run still
            // answer, then the session is over.
            m_inputEnded = true;
            m_notifier->setEnabled(false);
            if (!m_skippingLine && !m_buffer.isEmpty())
                handleLine(std::exchange(m_buffer, {})); // a last message without its newline
            if (m_calls.empty())
                end();
            return;
        }
        qsizetype from = 0;
        const QByteArrayView data(block, got);
        while (from < got && !m_ending) {
            const qsizetype newline = data.indexOf('\n', from);
            const qsizetype upTo = newline < 0 ? got : newline;
            if (!m_skippingLine)
                m_buffer.append(data.sliced(from, upTo - from));
            if (!m_skippingLine && std::size_t(m_buffer.size()) > kLongestMessage) {
                m_buffer.clear();
                m_skippingLine = true;
                replyError(QJsonValue::Null, kInvalidRequest, "The message is too long.");
            }
            if (newline < 0)
                break;
            if (!m_skippingLine)
                handleLine(std::exchange(m_buffer, {}));
            m_skippingLine = false;
            from = newline + 1;
        }
    }
    // Other events get their turn before the next blocks are read.
    if (!m_ending && !m_inputEnded)
        QMetaObject::invokeMethod(this, &McpServer::readInput, Qt::QueuedConnection);
}

void McpServer::handleLine(const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        replyError(QJsonValue::Null, kParseError, "The message is not JSON.");
        return;
    }
    const QJsonObject message = document.object();
    if (!document.isObject() || message.value("jsonrpc") != QLatin1String("2.0")) {
        replyError(QJsonValue::Null, kInvalidRequest, "The message is not a JSON-RPC 2.0 request.");
        return;
    }
    const QJsonValue method = message.value("method");
    const QJsonValue id = message.value("id");
    if (!method.isString()) {
        // An answer to a request of ours: this server sends none, so it is dropped.
        if (!message.contains("result") && !message.contains("error"))
            replyError(id.isUndefined() ? QJsonValue(QJsonValue::Null) : id, kInvalidRequest,
                       "The request has no method.");
        return;
    }
    const QJsonObject params = message.value("params").toObject();
    if (id.isUndefined())
        handleNotification(method.toString(), params);
    else if (!id.isString() && !id.isDouble())
        replyError(QJsonValue::Null, kInvalidRequest,
                   "The request's id is neither text nor a number.");
    else
        handleRequest(id, method.toString(), params);
}

void McpServer::handleNotification(const QString& method, const QJsonObject& params)
{
    if (method == u"notifications/cancelled")
        // The call stops here; a cancelled request gets no answer.
        m_calls.erase(keyOf(params.value("requestId")));
    // notifications/initialized and the others need nothing of this server.
}

void McpServer::handleRequest(const QJsonValue& id, const QString& method,
                              const QJsonObject& params)
{
    if (method == u"initialize")
        reply(id, initializeResult(params));
    else if (method == u"ping")
        reply(id, {});
    else if (method == u"tools/list")
        reply(id, {{"tools", m_tools.definitions()}});
    else if (method == u"tools/call")
        callTool(id, params);
    else
        replyError(id, kMethodNotFound, "This server has no method " + method + ".");
}

QJsonObject McpServer::initializeResult(const QJsonObject& params) const
{
    QString revision = QString::fromLatin1(kProtocolVersion);
    const QString asked = params.value("protocolVersion").toString();
    for (const char* known : kKnownRevisions)
        if (asked == QLatin1String(known))
            revision = asked;
    return {
        {"protocolVersion", revision},
        {"capabilities", QJsonObject{{"tools", QJsonObject{{"listChanged", false}}}}},
        {"serverInfo",
         QJsonObject{{"name", "vellinor"}, {"title", "Vellinor"}, {"version", VELLINOR_VERSION}}},
        {"instructions",
         "Vellinor finds domain names a person can register. search_domain asks the "
         "registrar's storefront which extensions of a name are free and what they cost; "
         "check_domains asks the registries themselves whether given domains are "
         "registered; generate_names makes names from patterns and domain hacks, and "
         "checks them too when asked; watch_add and watch_list keep a watchlist of taken "
         "names that Vellinor checks until they come free."},
    };
}

void McpServer::callTool(const QJsonValue& id, const QJsonObject& params)
{
    const QString name = params.value("name").toString();
    if (!m_tools.knows(name)) {
        replyError(id, kInvalidParams, "There is no tool named \"" + name + "\".");
        return;
    }
    const QJsonValue arguments = params.value("arguments");
    if (!arguments.isUndefined() && !arguments.isObject()) {
        reply(id, ToolResult::failure("The arguments are not a JSON object.").toJson());
        return;
    }
    const QByteArray key = keyOf(id);
    if (m_calls.contains(key)) {
        replyError(id, kInvalidRequest, "A call with this id runs already.");
        return;
    }
    const auto answered = std::make_shared<bool>(false);
    // A client that gave a progress token hears how a long call gets on.
    ToolProgress progress;
    if (const QJsonValue token = params.value("_meta").toObject().value("progressToken");
        token.isString() || token.isDouble())
        progress = [this, token, answered](double done, double total, const QString& words) {
            if (*answered)
                return;
            send({{"jsonrpc", "2.0"},
                  {"method", "notifications/progress"},
                  {"params", QJsonObject{{"progressToken", token},
                                         {"progress", done},
                                         {"total", total},
                                         {"message", words}}}});
        };
    std::unique_ptr<ToolRun> run =
        m_tools.call(name, arguments.toObject(), std::move(progress),
                     [this, id, key, answered](const ToolResult& r) {
                         if (std::exchange(*answered, true))
                             return; // one answer a call, whatever else the run still says
                         reply(id, r.toJson());
                         // The run that called this ends on the event loop, outside its own code.
                         if (auto found = m_calls.find(key); found != m_calls.end()) {
                             found->second.release()->deleteLater();
                             m_calls.erase(found);
                         }
                         if (m_inputEnded && m_calls.empty())
                             QMetaObject::invokeMethod(this, &McpServer::end, Qt::QueuedConnection);
                     });
    if (run && !*answered)
        m_calls.emplace(key, std::move(run));
}

void McpServer::reply(const QJsonValue& id, const QJsonObject& result)
{
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void McpServer::replyError(const QJsonValue& id, int code, const QString& message)
{
    send({{"jsonrpc", "2.0"},
          {"id", id},
          {"error", QJsonObject{{"code", code}, {"message", message}}}});
}

void McpServer::send(const QJsonObject& message)
{
    if (m_ending)
        return;
    // Compact JSON has no raw newline: control characters are written as escapes.
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    line.append('\n');
    m_output.send(std::move(line));
}

int runMcpServer(const ProgramOptions& options, HttpsClient& client,
                 registry::RegistryChecker& checker, int signalDescriptor)
{
    ToolContext context;
    context.options = options;
    context.client = &client;
    context.checker = &checker;
    context.storefront = loadSettingsReportingProblems("vellinor-cli").storefront;
    if (!options.storefront.empty())
        context.storefront.host = options.storefront;
    McpTools tools(std::move(context));
    McpServer server(tools, STDIN_FILENO, STDOUT_FILENO);
    StopSignals stopSignals(signalDescriptor, [&server] { server.stop(); });
    QObject::connect(
        &server, &McpServer::finished, QCoreApplication::instance(),
        [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    server.start();
    return QCoreApplication::exec();
}

} // namespace vellinor
