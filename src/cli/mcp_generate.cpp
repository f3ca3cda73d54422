// The MCP server's generate_names: the names the command line's --generate and --hacks
// make, under a list of extensions, within the server's --max-names; with the check, the
// command line's --registry-only batch over them, the zones held settling what they list.
#include "cli/batch_runner.h"
#include "cli/cli_registry.h"
#include "cli/made_names.h"
#include "cli/mcp_tools.h"
#include "fetch/search_name.h"
#include "names/domain_hacks.h"
#include "output/row_writer.h"
#include "scrape/visible_text.h"
#include "zone/zone_index.h"
#include "zone/zone_screen.h"

#include <QJsonDocument>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <utility>

namespace vellinor {
namespace {

constexpr qsizetype kMostPatterns = 20;
constexpr qsizetype kMostExtensions = 50;
constexpr int kShown = 12;

QString visible(std::string_view text)
{
    return QString::fromStdString(withVisibleControls(text));
}

QString numberText(std::uint64_t n)
{
    return QString::fromStdString(names::NameCount{n, false}.text());
}

// The strings of arguments[key] (none when it is not given), or the words that refuse it.
std::optional<std::vector<std::string>> texts(const QJsonObject& arguments, const char* key,
                                              qsizetype most, const char* what, QString* problem)
{
    const QJsonValue value = arguments.value(QLatin1String(key));
    if (value.isUndefined())
        return std::vector<std::string>{};
    if (!value.isArray()) {
        *problem = QStringLiteral("Give %1 as a list of %2.").arg(key, what);
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    if (array.size() > most) {
        *problem = QStringLiteral("At most %1 %2 go in one call; %3 were given.")
                       .arg(most)
                       .arg(what)
                       .arg(array.size());
        return std::nullopt;
    }
    std::vector<std::string> list;
    for (const QJsonValue& item : array) {
        if (!item.isString()) {
            *problem = QStringLiteral("Each entry of %1 is text.").arg(key);
            return std::nullopt;
        }
        list.push_back(item.toString().toStdString());
    }
    return list;
}

// An extension as --tlds takes it: letters of any script, digits and hyphens in
// dot-separated labels, lower-cased, without a leading dot.
std::optional<std::string> extensionOf(const std::string& typed)
{
    QString item = QString::fromStdString(typed).trimmed().toLower();
    if (item.startsWith(u'.'))
        item.remove(0, 1);
    bool fine = !item.isEmpty() && item.size() <= 63 && !item.endsWith(u'.') &&
                !item.contains(QLatin1String(".."));
    for (const QChar c : item)
        fine = fine && (c.isLetterOrNumber() || c == u'-' || c == u'.');
    if (!fine)
        return std::nullopt;
    return item.toStdString();
}

// What a call asks for, its arguments checked.
struct Request {
    std::vector<std::string> patterns;
    std::vector<std::string> hacks;
    std::vector<std::string> extensions;
    bool check = false;
    bool countOnly = false;
};

std::optional<Request> requestOf(const QJsonObject& arguments, const ToolContext& context,
                                 QString* problem)
{
    Request request;
    const auto patterns = texts(arguments, "patterns", kMostPatterns, "patterns", problem);
    if (!patterns)
        return std::nullopt;
    const auto hacks = texts(arguments, "hacks", kMostPatterns, "words", problem);
    if (!hacks)
        return std::nullopt;
    const auto extensions = texts(arguments, "extensions", kMostExtensions, "extensions", problem);
    if (!extensions)
        return std::nullopt;
    request.patterns = *patterns;
    request.hacks = *hacks;
    if (request.patterns.empty() && request.hacks.empty()) {
        *problem = QStringLiteral("Give one or more patterns (such as \"fast{a-z}{2}\") or words "
                                  "for domain hacks (such as \"delicious\").");
        return std::nullopt;
    }
    for (const std::string& word : request.hacks)
        if (names::hackWord(word).empty()) {
            *problem = QStringLiteral("A word for domain hacks is made of letters, digits and "
                                      "hyphens; \"%1\" is not.")
                           .arg(visible(word));
            return std::nullopt;
        }
    std::set<std::string> seen;
    for (const std::string& typed : extensions->empty() ? context.options.tlds : *extensions) {
        const auto extension = extensionOf(typed);
        if (!extension) {
            *problem = QStringLiteral("\"%1\" is no extension; give extensions such as com, net "
                                      "or co.uk.")
                           .arg(visible(typed));
            return std::nullopt;
        }
        if (seen.insert(*extension).second)
            request.extensions.push_back(*extension);
    }
    request.check = arguments.value("check_registry").toBool();
    request.countOnly = arguments.value("count_only").toBool();
    return request;
}

// The domains the patterns make under the extensions, and the hacks.
names::NameCount domainCount(const MadeNames& made, std::size_t extensions)
{
    names::NameCount patterns;
    for (const names::Pattern& pattern : made.patterns) {
        const names::NameCount count = pattern.count();
        patterns.overflow =
            patterns.overflow || count.overflow || patterns.value + count.value < patterns.value;
        patterns.value += count.value;
    }
    constexpr std::uint64_t kMost = ~std::uint64_t(0);
    names::NameCount total = patterns;
    total.overflow = total.overflow || (extensions > 0 && patterns.value > kMost / extensions);
    total.value = total.overflow ? kMost : patterns.value * extensions;
    total.overflow = total.overflow || total.value + made.hackDomains.size() < total.value;
    total.value = total.overflow ? kMost : total.value + made.hackDomains.size();
    return total;
}

QString tooMany(const names::NameCount& count, std::uint64_t bound)
{
    return QStringLiteral("The patterns and hacks make %1 domains, more than the %2 this server "
                          "answers in one call (its --max-names). Make the patterns narrower, "
                          "give fewer extensions, or start the server with a larger "
                          "--max-names.")
        .arg(QString::fromStdString(count.text()), numberText(bound));
}

// The words on the made names that the name rules left out, for the short text.
QString leftOutText(std::uint64_t leftOut, const std::string& reason)
{
    if (leftOut == 0)
        return {};
    return QStringLiteral("\n%1 made %2 left out by the name rules, the first %3")
        .arg(numberText(leftOut),
             leftOut == 1 ? QStringLiteral("name was") : QStringLiteral("names were"),
             QString::fromStdString(reason)); // its name is made visible already
}

// Every made name broke the name rules: as the command line, a fault, not an empty answer.
std::optional<ToolResult> nothingTaken(const NameSource& source)
{
    if (source.given() > 0 || source.madeLeftOut() == 0)
        return std::nullopt;
    return ToolResult::failure(
        QStringLiteral("None of the %1 made names passes the name rules; the first %2")
            .arg(numberText(source.madeLeftOut()), QString::fromStdString(source.leftOutReason())));
}

// Every made domain, with no registry asked.
ToolResult listed(Request request, MadeNames made)
{
    std::unique_ptr<NameSource> source = NameSource::open({}, {}, nullptr, -1);
    source->addMade(std::move(made.patterns), std::move(made.hackDomains), true);
    QJsonArray domains;
    QStringList shown;
    NameSource::Entry entry;
    for (;;) {
        const NameSource::Next next = source->next(entry);
        if (next == NameSource::Next::End || next == NameSource::Next::Failed)
            break;
        if (next == NameSource::Next::Pending)
            continue; // a long run of names the rules refuse; nothing waits here
        const auto add = [&](const QString& domain) {
            domains.append(domain);
            if (shown.size() < kShown)
                shown.append(visible(domain.toStdString()));
        };
        if (entry.domain)
            add(QString::fromStdString(entry.name));
        else
            for (const std::string& extension : request.extensions)
                add(QString::fromStdString(entry.name + "." + extension));
    }
    QString text = domains.isEmpty() ? QStringLiteral("The patterns made no domain.")
                                     : QStringLiteral("%1 domains: %2")
                                           .arg(numberText(std::uint64_t(domains.size())),
                                                shown.join(QStringLiteral(", ")));
    if (domains.size() > kShown)
        text += QStringLiteral(" ... and %1 more in the structured content.")
                    .arg(numberText(std::uint64_t(domains.size() - kShown)));
    if (auto fault = nothingTaken(*source))
        return *fault;
    text += leftOutText(source->madeLeftOut(), source->leftOutReason());
    QJsonObject answer{{"count", double(domains.size())},
                       {"names", domains},
                       {"left_out", double(source->madeLeftOut())}};
    return {answer, text, false};
}

// The check: the command line's registry-only batch over the made names.
class GenerateCheck : public ToolRun {
public:
    GenerateCheck(const ToolContext& context, Request request, MadeNames made, std::uint64_t total,
                  std::unique_ptr<zone::ZoneScreen> zones, ToolProgress progress, ToolReply reply)
        : m_zones(std::move(zones))
        , m_progress(std::move(progress))
        , m_reply(std::move(reply))
        , m_total(total)
    {
        m_names = NameSource::open({}, {}, nullptr, -1);
        m_names->addMade(std::move(made.patterns), std::move(made.hackDomains), true);
        BatchSettings settings;
        settings.timeoutMs = context.options.timeoutMs;
        settings.jobs = context.options.jobs;
        settings.askStorefront = false;
        settings.extensions = request.extensions;
        if (m_zones)
            settings.settle = [screen = m_zones.get()](const QString& domain) {
                return screen->settle(domain);
            };
        m_runner = std::make_unique<BatchRunner>(*context.client, context.checker,
                                                 std::move(settings), *m_names);
        connect(m_runner.get(), &BatchRunner::searched, this,
                [this](const SessionReport& report) { take(report); });
        connect(m_runner.get(), &BatchRunner::refused, this,
                [this](const std::string&, const std::string&) { ++m_refused; });
        connect(m_runner.get(), &BatchRunner::finished, this, [this] { answer(); });
    }
    void start() { m_runner->start(); }

private:
    void take(const SessionReport& report)
    {
        const QJsonArray records =
            QJsonDocument::fromJson(QByteArray::fromStdString(registryJson(report.verdicts)))
                .array();
        for (std::size_t i = 0; i < report.verdicts.size(); ++i) {
            const registry::RegistryResult& verdict = report.verdicts[i];
            ++(verdict.source == u"zone" ? m_settled : m_asked);
            ++m_verdicts[verdict.verdict];
            if (verdict.verdict == registry::Verdict::NotRegistered && m_free.size() < kShown)
                m_free.append(visible(verdict.domain.toStdString()));
            m_domains.append(verdict.domain);
            m_records.append(records.at(qsizetype(i)));
        }
        // Told at each hundredth, so that domains the zones settle at once stay few lines.
        const std::uint64_t hundredths =
            std::uint64_t(m_records.size()) * 100 / std::max<std::uint64_t>(m_total, 1);
        if (m_progress && std::exchange(m_hundredths, hundredths) != hundredths)
            m_progress(double(m_records.size()), double(m_total),
                       QStringLiteral("%1 of %2 domains checked")
                           .arg(numberText(std::uint64_t(m_records.size())), numberText(m_total)));
    }

    void answer()
    {
        if (auto fault = nothingTaken(*m_names)) {
            m_reply(*fault);
            return;
        }
        using registry::Verdict;
        QString text = QStringLiteral("%1 domains checked: %2 not registered, %3 registered, %4 "
                                      "unknown.")
                           .arg(numberText(std::uint64_t(m_records.size())),
                                numberText(m_verdicts[Verdict::NotRegistered]),
                                numberText(m_verdicts[Verdict::Registered]),
                                numberText(m_verdicts[Verdict::Unknown]));
        if (!m_free.isEmpty())
            text += QStringLiteral("\nNot registered: %1%2")
                        .arg(m_free.join(QStringLiteral(", ")),
                             m_verdicts[Verdict::NotRegistered] > std::uint64_t(kShown)
                                 ? QStringLiteral(" ... and more in the structured content.")
                                 : QString());
        QJsonObject answer{{"count", double(m_records.size())},
                           {"names", m_domains},
                           {"registry", m_records},
                           {"left_out", double(m_names->madeLeftOut() + m_refused)},
                           {"settled_by_zones", double(m_settled)},
                           {"asked", double(m_asked)}};
        if (m_zones) {
            answer.insert("zones", QString::fromStdString(m_zones->describe()));
            text +=
                QStringLiteral("\nThe zones held (%1) settled %2; %3 were asked of the "
                               "registries.")
                    .arg(visible(m_zones->describe()), numberText(m_settled), numberText(m_asked));
        }
        text += leftOutText(m_names->madeLeftOut(), m_names->leftOutReason());
        m_reply({answer, text, false});
    }

    // Declared before the runner, which uses them to its end.
    std::unique_ptr<zone::ZoneScreen> m_zones;
    std::unique_ptr<NameSource> m_names;
    std::unique_ptr<BatchRunner> m_runner;
    ToolProgress m_progress;
    ToolReply m_reply;
    std::uint64_t m_total; // the domains made, before the name rules
    std::uint64_t m_hundredths = 0;
    QJsonArray m_domains;
    QJsonArray m_records;
    QStringList m_free;
    std::map<registry::Verdict, std::uint64_t> m_verdicts;
    std::uint64_t m_settled = 0;
    std::uint64_t m_asked = 0;
    std::uint64_t m_refused = 0;
};

// The zones held, unless the server was told --no-zones; nothing when none is held.
std::unique_ptr<zone::ZoneScreen> zonesOf(const ToolContext& context, QString* problem)
{
    if (context.options.noZones)
        return nullptr;
    std::vector<std::string> problems;
    std::unique_ptr<zone::ZoneScreen> zones =
        zone::ZoneScreen::open(zone::zonesFolder(), &problems);
    for (const std::string& p : problems)
        std::cerr << "vellinor-cli: " << withVisibleControls(p) << "\n";
    if (zones->empty()) {
        if (context.options.zones)
            *problem = QStringLiteral("No zone is held (the server was started with --zones); "
                                      "import one with vellinor-zone import FILE.");
        return nullptr;
    }
    return zones;
}

} // namespace

std::unique_ptr<ToolRun> startGenerateRun(const ToolContext& context, const QJsonObject& arguments,
                                          ToolProgress progress, ToolReply reply)
{
    QString problem;
    std::optional<Request> request = requestOf(arguments, context, &problem);
    if (!request) {
        reply(ToolResult::failure(problem));
        return nullptr;
    }
    MadeNames made;
    try {
        made = readMadeNames(request->patterns, request->hacks, context.options, false);
    } catch (const UsageError& error) {
        reply(ToolResult::failure(QString::fromStdString(error.what())));
        return nullptr;
    }
    const names::NameCount count = domainCount(made, request->extensions.size());
    if (request->countOnly) {
        // A JSON number holds whole numbers exactly up to 2^53; past that, only the words.
        constexpr std::uint64_t kExact = std::uint64_t(1) << 53;
        const QJsonValue value =
            count.exceeds(kExact) ? QJsonValue() : QJsonValue(double(count.value));
        reply({{{"count", value},
                {"count_text", QString::fromStdString(count.text())},
                {"names", QJsonArray()}},
               QStringLiteral("The patterns and hacks make %1 domains (at most %2 are answered "
                              "in one call).")
                   .arg(QString::fromStdString(count.text()), numberText(context.options.maxNames)),
               false});
        return nullptr;
    }
    if (count.exceeds(context.options.maxNames)) {
        reply(ToolResult::failure(tooMany(count, context.options.maxNames)));
        return nullptr;
    }
    if (!request->check) {
        reply(listed(std::move(*request), std::move(made)));
        return nullptr;
    }
    std::unique_ptr<zone::ZoneScreen> zones = zonesOf(context, &problem);
    if (!problem.isEmpty()) {
        reply(ToolResult::failure(problem));
        return nullptr;
    }
    auto run =
        std::make_unique<GenerateCheck>(context, std::move(*request), std::move(made), count.value,
                                        std::move(zones), std::move(progress), std::move(reply));
    run->start();
    return run;
}

} // namespace vellinor
