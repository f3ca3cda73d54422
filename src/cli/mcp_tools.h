// The tools that vellinor-cli --mcp offers an assistant: the storefront's search, the
// registries' verdicts on a list of domains, the names the generator makes, and the
// watchlist. Each tool has an input schema and words an assistant can act on; a call
// answers once, with structured content and a short text, or with a tool error in plain
// words. A new tool is an entry of the definitions (mcp_tools.cpp) and a branch of call().
#pragma once

#include "options/program_options.h"
#include "scrape/addresses.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vellinor {

class HttpsClient;
namespace registry {
class RegistryChecker;
}

struct ToolResult {
    QJsonObject structured; // empty for an error
    QString text;           // the short text, or the error's words
    bool error = false;

    static ToolResult failure(const QString& words) { return {{}, words, true}; }
    // The MCP result object: content, structuredContent and isError.
    QJsonObject toJson() const;
};

using ToolReply = std::function<void(const ToolResult&)>;
// How far a long call has got (done of total) and in words; empty when nobody listens.
using ToolProgress = std::function<void(double done, double total, const QString& words)>;

// A call that runs; destroying it stops the call, and its reply never comes.
class ToolRun : public QObject {
public:
    using QObject::QObject;
};

// What every call runs with: the command line's options and settings.
struct ToolContext {
    ProgramOptions options;
    StorefrontSettings storefront;
    HttpsClient* client = nullptr;
    registry::RegistryChecker* checker = nullptr;
};

class McpTools {
public:
    // The most domains check_domains and names watch_add take in one call.
    static constexpr qsizetype kMostDomains = 100;

    explicit McpTools(ToolContext context);

    // The tools/list entries: name, title, description, inputSchema, outputSchema.
    QJsonArray definitions() const;
    bool knows(const QString& name) const;
    // Starts a call of a known tool. The reply may come before this returns (then nothing
    // is returned); otherwise it comes from the event loop while the returned run lives.
    std::unique_ptr<ToolRun> call(const QString& name, const QJsonObject& arguments,
                                  ToolProgress progress, ToolReply reply);

private:
    std::unique_ptr<ToolRun> searchDomain(const QJsonObject& arguments, ToolReply reply);
    std::unique_ptr<ToolRun> checkDomains(const QJsonObject& arguments, ToolReply reply);
    ToolResult watchAdd(const QJsonObject& arguments);
    ToolResult watchList();

    ToolContext m_context;
};

// The runs behind search_domain and check_domains (mcp_domain_runs.cpp).
std::unique_ptr<ToolRun> startSearchRun(const ToolContext& context, const std::string& name,
                                        const std::string& currency, bool withRegistry,
                                        bool onlyFree, ToolReply reply);
std::unique_ptr<ToolRun> startCheckRun(const ToolContext& context,
                                       const std::vector<std::string>& domains, ToolReply reply);
// The run behind generate_names (mcp_generate.cpp), its arguments checked there.
std::unique_ptr<ToolRun> startGenerateRun(const ToolContext& context, const QJsonObject& arguments,
                                          ToolProgress progress, ToolReply reply);

} // namespace vellinor
