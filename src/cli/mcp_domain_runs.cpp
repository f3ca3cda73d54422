// The MCP server's storefront search and registry check: each call is a batch of the
// command line's own, with its pacing, bounds, proxy and settings; only the answer's shape
// is the server's.
#include "cli/batch_runner.h"
#include "cli/cli_output.h"
#include "cli/cli_registry.h"
#include "cli/mcp_tools.h"
#include "fetch/search_name.h"
#include "scrape/rules.h"

#include <QJsonDocument>

#include <map>
#include <set>

namespace vellinor {
namespace {

QString visible(std::string_view text)
{
    return QString::fromStdString(withVisibleControls(text));
}

// One batch over the given names and the reply it ends in.
class BatchCall : public ToolRun {
public:
    BatchCall(const ToolContext& context, std::vector<std::string> names, BatchSettings settings,
              bool withRegistry)
    {
        std::string problem;
        m_names = NameSource::open(std::move(names), {}, &problem, -1);
        m_runner =
            std::make_unique<BatchRunner>(*context.client, withRegistry ? context.checker : nullptr,
                                          std::move(settings), *m_names);
    }
    BatchRunner& runner() { return *m_runner; }

private:
    std::unique_ptr<NameSource> m_names;
    std::unique_ptr<BatchRunner> m_runner;
};

BatchSettings settingsOf(const ToolContext& context)
{
    BatchSettings settings;
    settings.storefront = context.storefront;
    settings.currency = context.options.currency;
    settings.timeoutMs = context.options.timeoutMs;
    settings.jobs = context.options.jobs;
    settings.extensions = context.options.tlds;
    return settings;
}

QString visible(const QJsonValue& text)
{
    return visible(text.toString().toStdString());
}

QString visibleList(const QJsonValue& texts)
{
    QStringList list;
    for (const QJsonValue& text : texts.toArray())
        list.append(visible(text));
    return list.join(QStringLiteral("; "));
}

// The short text beside the rows; page text in it has its control characters made visible.
QString searchText(const QJsonObject& answer)
{
    const QJsonArray results = answer.value("results").toArray();
    QString text = QStringLiteral("%1 results for %2 in %3")
                       .arg(results.size())
                       .arg(visible(answer.value("name")), visible(answer.value("currency")));
    if (answer.value("status") != QLatin1String("complete"))
        text +=
            QStringLiteral(" (the answer is partial: %1)").arg(visibleList(answer.value("errors")));
    text += u':';
    constexpr int kShown = 12;
    for (qsizetype i = 0; i < results.size() && i < kShown; ++i) {
        const QJsonObject r = results[i].toObject();
        text += u'\n' + visible(r.value("caption"));
        if (const QJsonValue verdict = r.value("verdict"); verdict.isString())
            text += QStringLiteral(" (registry: %1)").arg(visible(verdict));
    }
    if (results.size() > kShown)
        text += QStringLiteral("\n... and %1 more in the structured content.")
                    .arg(results.size() - kShown);
    return text;
}

// A domain given to check_domains: the name before its first dot and the extension after.
struct GivenDomain {
    std::string name;
    std::string extension;
    std::string key() const { return name + "." + extension; }
};

std::optional<GivenDomain> domainOf(const std::string& typed, QString* problem)
{
    QString domain = QString::fromStdString(trimName(typed)).toLower();
    if (domain.endsWith(u'.'))
        domain.chop(1);
    const qsizetype dot = domain.indexOf(u'.');
    if (dot < 0) {
        *problem = QStringLiteral("%1 is no domain: give it with its extension, such as %1.com.")
                       .arg(visible(typed));
        return std::nullopt;
    }
    GivenDomain given{domain.left(dot).toStdString(), domain.mid(dot + 1).toStdString()};
    if (const auto why = nameProblem(given.name)) {
        *problem = visible(typed) + QStringLiteral(": ") + QString::fromStdString(*why);
        return std::nullopt;
    }
    bool fine = !given.extension.empty() && given.extension.find("..") == std::string::npos;
    for (const QChar c : domain.mid(dot + 1))
        fine = fine && (c.isLetterOrNumber() || c == u'-' || c == u'.');
    if (!fine) {
        *problem = QStringLiteral("%1 has no extension a registry could know.").arg(visible(typed));
        return std::nullopt;
    }
    return given;
}

// check_domains: one batch an extension, side by side; the one checker paces them all.
class CheckCall : public ToolRun {
public:
    CheckCall(const ToolContext& context, std::vector<GivenDomain> domains, ToolReply reply)
        : m_domains(std::move(domains))
        , m_reply(std::move(reply))
    {
        std::map<std::string, std::vector<std::string>> byExtension;
        for (const GivenDomain& d : m_domains)
            byExtension[d.extension].push_back(d.name);
        for (auto& [extension, names] : byExtension) {
            BatchSettings settings = settingsOf(context);
            settings.askStorefront = false;
            settings.extensions = {extension};
            auto batch = std::make_unique<BatchCall>(context, std::move(names), settings, true);
            connect(&batch->runner(), &BatchRunner::searched, this,
                    [this, extension](const SessionReport& report) {
                        for (std::size_t i = 0; i < report.verdicts.size(); ++i)
                            m_results.emplace(report.name + "." + extension, report.verdicts[i]);
                    });
            connect(&batch->runner(), &BatchRunner::refused, this,
                    [this](const std::string& given, const std::string& problem) {
                        m_problem = visible(given) + ": " + QString::fromStdString(problem);
                    });
            connect(&batch->runner(), &BatchRunner::finished, this, [this] { onBatchDone(); });
            m_batches.push_back(std::move(batch));
        }
    }
    void start()
    {
        for (const auto& batch : m_batches)
            batch->runner().start();
    }

private:
    void onBatchDone()
    {
        if (++m_done < m_batches.size())
            return;
        if (!m_problem.isEmpty()) {
            m_reply(ToolResult::failure(m_problem));
            return;
        }
        std::vector<registry::RegistryResult> results;
        QStringList lines;
        for (const GivenDomain& d : m_domains) {
            const auto found = m_results.find(d.key());
            if (found == m_results.end()) {
                m_reply(ToolResult::failure(
                    QStringLiteral("No registry answer came for %1.").arg(visible(d.key()))));
                return;
            }
            results.push_back(found->second);
            lines.append(visible(d.key()) + QStringLiteral(" - ") +
                         QString::fromStdString(registryText(found->second)));
        }
        const QJsonArray records =
            QJsonDocument::fromJson(QByteArray::fromStdString(registryJson(results))).array();
        m_reply({{{"registry", records}}, lines.join(u'\n'), false});
    }

    std::vector<GivenDomain> m_domains;
    ToolReply m_reply;
    std::vector<std::unique_ptr<BatchCall>> m_batches;
    std::map<std::string, registry::RegistryResult> m_results;
    std::size_t m_done = 0;
    QString m_problem;
};

} // namespace

std::unique_ptr<ToolRun> startSearchRun(const ToolContext& context, const std::string& name,
                                        const std::string& currency, bool withRegistry,
                                        bool onlyFree, ToolReply reply)
{
    const std::string trimmed = trimName(name);
    if (const auto problem = nameProblem(trimmed)) {
        reply(ToolResult::failure(QString::fromStdString(*problem)));
        return nullptr;
    }
    BatchSettings settings = settingsOf(context);
    settings.currency = currency;
    auto call = std::make_unique<BatchCall>(context, std::vector<std::string>{trimmed},
                                            std::move(settings), withRegistry);
    const ReportOutput how{OutputFormat::Json, currency, withRegistry, onlyFree};
    QObject::connect(
        &call->runner(), &BatchRunner::searched, call.get(),
        [how, reply](const SessionReport& report) {
            const QJsonObject answer =
                QJsonDocument::fromJson(QByteArray::fromStdString(formatReport(how, report, true)))
                    .object();
            if (answer.value("status") == QLatin1String("failed")) {
                reply(ToolResult::failure(QStringLiteral("The storefront gave no answer: ") +
                                          visibleList(answer.value("errors"))));
                return;
            }
            reply({answer, searchText(answer), false});
        });
    QObject::connect(&call->runner(), &BatchRunner::refused, call.get(),
                     [reply](const std::string&, const std::string& problem) {
                         reply(ToolResult::failure(QString::fromStdString(problem)));
                     });
    call->runner().start();
    return call;
}

std::unique_ptr<ToolRun> startCheckRun(const ToolContext& context,
                                       const std::vector<std::string>& domains, ToolReply reply)
{
    std::vector<GivenDomain> given;
    std::set<std::string> seen;
    for (const std::string& typed : domains) {
        QString problem;
        const auto domain = domainOf(typed, &problem);
        if (!domain) {
            reply(ToolResult::failure(problem));
            return nullptr;
        }
        if (seen.insert(domain->key()).second)
            given.push_back(*domain);
    }
    auto call = std::make_unique<CheckCall>(context, std::move(given), std::move(reply));
    call->start();
    return call;
}

} // namespace vellinor
