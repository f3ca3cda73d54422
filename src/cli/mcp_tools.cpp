// The MCP server's tools: their definitions, the checks of their arguments, and the
// watchlist's two tools, which answer at once.
#include "cli/mcp_tools.h"

#include "fetch/search_job.h"
#include "scrape/rules.h"
#include "scrape/visible_text.h"
#include "watch/watch_json.h"
#include "watch/watch_store.h"
#include "watch/watcher.h"

#include <QDateTime>
#include <QJsonDocument>

namespace vellinor {
namespace {

// name, title, description, inputSchema, outputSchema of each tool.
constexpr const char* kDefinitions = R"json([
{"name": "search_domain",
 "title": "Search a domain name",
 "description": "Asks the registrar's storefront about one name (such as \"fastcars\"): which extensions of it are free to register and at what price, in four lists (common, international, premium, and other names the storefront suggests). Each result has its domain, its price as a plain decimal with its currency, and whether it is taken (taken names come with a back-order note). Give a bare name or a domain; prices come in the currency asked for. Set check_registry to also ask each common and international result's registry whether it is registered.",
 "inputSchema": {"type": "object",
   "properties": {
     "name": {"type": "string", "description": "The name to search, at least 3 characters: letters, digits, hyphens and dots."},
     "currency": {"type": "string", "enum": ["USD", "CAD", "AUD", "EUR", "GBP"], "description": "The currency of the prices (default: the server's, USD unless set)."},
     "check_registry": {"type": "boolean", "description": "Also ask the registries about each common and international result (slower)."},
     "only_free": {"type": "boolean", "description": "Only the results on offer (with check_registry, also not registered)."}},
   "required": ["name"], "additionalProperties": false},
 "outputSchema": {"type": "object",
   "properties": {"name": {"type": "string"}, "currency": {"type": "string"},
     "status": {"type": "string", "enum": ["complete", "partial", "failed"]},
     "results": {"type": "array", "items": {"type": "object"}},
     "errors": {"type": "array", "items": {"type": "string"}}},
   "required": ["name", "currency", "status", "results", "errors"]}},
{"name": "check_domains",
 "title": "Check domains at their registries",
 "description": "Asks each domain's own registry (over RDAP, or WHOIS where an extension has no RDAP) whether it is registered. Give whole domains with their extension, such as \"fastcars.com\". Each answer has a verdict (registered, not registered, or unknown with the reason why), and for a registered domain its expiry date and status codes, with the source that answered. The registries are asked at a measured pace, so a long list takes a while.",
 "inputSchema": {"type": "object",
   "properties": {
     "domains": {"type": "array", "items": {"type": "string"}, "minItems": 1, "maxItems": 100, "description": "The domains to check, each with its extension."}},
   "required": ["domains"], "additionalProperties": false},
 "outputSchema": {"type": "object",
   "properties": {"registry": {"type": "array", "items": {"type": "object"}}},
   "required": ["registry"]}},
{"name": "generate_names",
 "title": "Make domain names from patterns",
 "description": "Makes domain names from patterns and domain hacks, and with check_registry asks each one's registry whether it is registered. A pattern is literal text with parts in braces: {a-z} one letter, {0-9} one digit, {a-z0-9} any of a class of letters and digits, {fast,quick} one of the words given, {words} each of a built-in list of common English words, {prefix} and {suffix} the built-in affix lists. After a part, {3} or {2,4} repeats it and ? makes it optional (-? is an optional hyphen); {{ and }} are literal braces. So \"fast{a-z}{2}\" makes fastaa to fastzz, and \"{words}-?hub\" a word with or without a hyphen before hub. Each made name is given every extension of extensions. A hack word becomes the domains whose extension is the word's tail, such as delicious to delicio.us. The domains made go through the usual name rules (1 to 63 characters a label); the ones left out are counted. One call answers at most the server's bound of domains (its --max-names, 100,000 unless set): use count_only first for a large pattern. The registries are asked at a measured pace, so a check of many domains takes a while; domains a zone held by vellinor-zone lists are registered without asking.",
 "inputSchema": {"type": "object",
   "properties": {
     "patterns": {"type": "array", "items": {"type": "string"}, "maxItems": 20, "description": "Patterns of names, such as \"fast{a-z}{2}\" or \"{prefix}cars\"."},
     "hacks": {"type": "array", "items": {"type": "string"}, "maxItems": 20, "description": "Words of letters, digits and hyphens to write as domain hacks, such as \"delicious\"."},
     "extensions": {"type": "array", "items": {"type": "string"}, "maxItems": 50, "description": "The extensions each made name is given, such as [\"com\", \"io\"] (default: com, net, org, info, biz, io, co, app, dev, xyz, or the server's --tlds). Hacks carry their own."},
     "check_registry": {"type": "boolean", "description": "Also ask each domain's registry whether it is registered (slower)."},
     "count_only": {"type": "boolean", "description": "Only count the domains the patterns and hacks make, making none."}},
   "additionalProperties": false},
 "outputSchema": {"type": "object",
   "properties": {"count": {"type": ["integer", "null"], "description": "The domains answered; with count_only, the domains the patterns and hacks make before the name rules (null past 2^53, see count_text)."},
     "count_text": {"type": "string", "description": "With count_only, the count in words, such as \"3,089,157,760\"."},
     "names": {"type": "array", "items": {"type": "string"}},
     "registry": {"type": "array", "items": {"type": "object"}},
     "left_out": {"type": "integer"},
     "settled_by_zones": {"type": "integer"}, "asked": {"type": "integer"},
     "zones": {"type": "string"}},
   "required": ["count", "names"]}},
{"name": "watch_add",
 "title": "Watch domains until they come free",
 "description": "Adds domains to the person's Vellinor watchlist. Vellinor checks each watched domain at its registry (through the vellinor-watch service or the Vellinor window) and tells the person when it expires, is deleted and comes free to register. Give whole domains, such as \"fastcars.com\". A domain watched already is left as it is.",
 "inputSchema": {"type": "object",
   "properties": {
     "names": {"type": "array", "items": {"type": "string"}, "minItems": 1, "maxItems": 100, "description": "The domains to watch."}},
   "required": ["names"], "additionalProperties": false},
 "outputSchema": {"type": "object",
   "properties": {"added": {"type": "array", "items": {"type": "string"}},
     "already_watched": {"type": "array", "items": {"type": "string"}}},
   "required": ["added", "already_watched"]}},
{"name": "watch_list",
 "title": "List the watched domains",
 "description": "The domains on the person's Vellinor watchlist, each with its state (such as registered, expired, redemption, pending delete or available), its expiry date, the window in which it may come free when that is known, and when it was last and will next be checked.",
 "inputSchema": {"type": "object", "properties": {}, "additionalProperties": false},
 "outputSchema": {"type": "object",
   "properties": {"names": {"type": "array", "items": {"type": "object"}}},
   "required": ["names"]}}
])json";

QString visible(const QString& text)
{
    return QString::fromStdString(withVisibleControls(text.toStdString()));
}

// A list of strings from arguments[key], or the words that refuse it.
std::optional<QStringList> stringList(const QJsonObject& arguments, const char* key,
                                      QString* problem)
{
    const QJsonValue value = arguments.value(QLatin1String(key));
    if (!value.isArray() || value.toArray().isEmpty()) {
        *problem = QStringLiteral("Give %1 as a list of one or more domains.").arg(key);
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    if (array.size() > McpTools::kMostDomains) {
        *problem = QStringLiteral("At most %1 domains go in one call; %2 were given.")
                       .arg(McpTools::kMostDomains)
                       .arg(array.size());
        return std::nullopt;
    }
    QStringList list;
    for (const QJsonValue& item : array) {
        if (!item.isString()) {
            *problem = QStringLiteral("Each entry of %1 is a domain, as text.").arg(key);
            return std::nullopt;
        }
        list.append(item.toString());
    }
    return list;
}

QString joined(const QJsonArray& names)
{
    QStringList list;
    for (const QJsonValue& name : names)
        list.append(visible(name.toString()));
    return list.join(QStringLiteral(", "));
}

} // namespace

QJsonObject ToolResult::toJson() const
{
    QJsonObject result{
        {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
        {"isError", error},
    };
    if (!error)
        result.insert("structuredContent", structured);
    return result;
}

McpTools::McpTools(ToolContext context)
    : m_context(std::move(context))
{
}

QJsonArray McpTools::definitions() const
{
    static const QJsonArray definitions = QJsonDocument::fromJson(kDefinitions).array();
    return definitions;
}

bool McpTools::knows(const QString& name) const
{
    for (const QJsonValue& tool : definitions())
        if (tool.toObject().value("name").toString() == name)
            return true;
    return false;
}

std::unique_ptr<ToolRun> McpTools::call(const QString& name, const QJsonObject& arguments,
                                        ToolProgress progress, ToolReply reply)
{
    if (name == u"search_domain")
        return searchDomain(arguments, std::move(reply));
    if (name == u"check_domains")
        return checkDomains(arguments, std::move(reply));
    if (name == u"generate_names")
        return startGenerateRun(m_context, arguments, std::move(progress), std::move(reply));
    reply(name == u"watch_add" ? watchAdd(arguments) : watchList());
    return nullptr;
}

std::unique_ptr<ToolRun> McpTools::searchDomain(const QJsonObject& arguments, ToolReply reply)
{
    const QJsonValue name = arguments.value("name");
    if (!name.isString()) {
        reply(ToolResult::failure("Give the name to search as text, such as \"fastcars\"."));
        return nullptr;
    }
    if (isPlaceholderStorefront(m_context.storefront.host)) {
        reply(ToolResult::failure(
            QString::fromUtf8(kNoStorefrontMessage.data(), kNoStorefrontMessage.size())));
        return nullptr;
    }
    std::string currency = m_context.options.currency;
    if (const QJsonValue given = arguments.value("currency"); !given.isUndefined()) {
        currency = given.toString().toUpper().toStdString();
        if (!isCurrencyCode(currency)) {
            reply(ToolResult::failure("The currency is one of USD, CAD, AUD, EUR or GBP."));
            return nullptr;
        }
    }
    return startSearchRun(m_context, name.toString().toStdString(), currency,
                          arguments.value("check_registry").toBool(),
                          arguments.value("only_free").toBool(), std::move(reply));
}

std::unique_ptr<ToolRun> McpTools::checkDomains(const QJsonObject& arguments, ToolReply reply)
{
    QString problem;
    const auto domains = stringList(arguments, "domains", &problem);
    if (!domains) {
        reply(ToolResult::failure(problem));
        return nullptr;
    }
    std::vector<std::string> list;
    for (const QString& domain : *domains)
        list.push_back(domain.toStdString());
    return startCheckRun(m_context, list, std::move(reply));
}

ToolResult McpTools::watchAdd(const QJsonObject& arguments)
{
    QString problem;
    const auto typed = stringList(arguments, "names", &problem);
    if (!typed)
        return ToolResult::failure(problem);
    // Every name is checked before any is written: a refused name changes nothing.
    std::vector<watch::WatchName> names;
    for (const QString& text : *typed) {
        watch::WatchName name = watch::watchNameOf(text);
        if (!name.problem.isEmpty())
            return ToolResult::failure(visible(name.problem));
        if (!name.ace.contains(u'.'))
            return ToolResult::failure(
                QStringLiteral("%1 is no domain: give it with its extension, such as %1.com.")
                    .arg(visible(name.display)));
        names.push_back(std::move(name));
    }
    watch::WatchStore store;
    QString error;
    if (!store.open(watch::WatchStore::defaultPath(), &error))
        return ToolResult::failure(visible(error));
    QJsonArray added;
    QJsonArray already;
    for (const watch::WatchName& name : names) {
        if (store.add(name.ace, name.display, QDateTime::currentMSecsSinceEpoch()))
            added.append(name.ace);
        else if (store.find(name.ace))
            already.append(name.ace);
        else
            return ToolResult::failure(visible(store.lastError()));
    }
    QString text = added.isEmpty() ? QStringLiteral("No domain added.")
                                   : QStringLiteral("Now watched: %1.").arg(joined(added));
    if (!already.isEmpty())
        text += QStringLiteral(" Watched already: %1.").arg(joined(already));
    text += QStringLiteral(" They are checked while vellinor-watch runs (its user service) or "
                           "the Vellinor window is open.");
    return {{{"added", added}, {"already_watched", already}}, text, false};
}

ToolResult McpTools::watchList()
{
    watch::WatchStore store;
    QString error;
    if (!store.open(watch::WatchStore::defaultPath(), &error))
        return ToolResult::failure(visible(error));
    store.clearError();
    const std::vector<watch::WatchedName> names = store.names();
    if (!store.lastError().isEmpty())
        return ToolResult::failure(visible(store.lastError()));
    QJsonArray array;
    QStringList lines;
    for (const watch::WatchedName& n : names) {
        array.append(watch::watchedNameJson(n));
        QString line = visible(n.name) + QStringLiteral(": ") + watch::stateName(n.state.state);
        if (!n.state.expires.isEmpty())
            line += QStringLiteral(", expires ") + visible(n.state.expires);
        lines.append(line);
    }
    const QString text =
        names.empty() ? QStringLiteral("No domains are watched.")
                      : QStringLiteral("%1 watched:\n").arg(names.size()) + lines.join(u'\n');
    return {{{"names", array}}, text, false};
}

} // namespace vellinor
