// One name's search and the registry checks of its answer.
#include "session/search_session.h"

#include "registry/registry_checker.h"
#include "scrape/page_text.h"

#include <QPointer>
#include <QTimer>

namespace vellinor {

std::vector<CheckedDomain> domainsToCheck(const SearchReport& report)
{
    std::vector<CheckedDomain> domains;
    const auto add = [&domains](const ResultTree& tree, CheckedDomain::Tree which) {
        if (!tree.notice.empty())
            return;
        for (std::size_t i = 0; i < tree.children.size() && i < tree.fields.size(); ++i) {
            const RowFields& fields = tree.fields[i];
            if (fields.domainBytes == 0)
                continue;
            domains.push_back(
                {which, i,
                 decodeWindows1252(
                     std::string_view(tree.children[i]).substr(0, fields.domainBytes)),
                 !fields.taken});
        }
    };
    add(report.main.common, CheckedDomain::Tree::Common);
    add(report.main.international, CheckedDomain::Tree::International);
    return domains;
}

std::vector<CheckedDomain> domainsUnder(std::string_view name,
                                        const std::vector<std::string>& extensions)
{
    std::vector<CheckedDomain> domains;
    domains.reserve(extensions.size());
    for (std::size_t i = 0; i < extensions.size(); ++i)
        domains.push_back(
            {CheckedDomain::Tree::None, i, std::string(name) + "." + extensions[i], false});
    return domains;
}

std::vector<ResultRow> rowsUnder(const std::vector<CheckedDomain>& domains)
{
    std::vector<ResultRow> rows;
    rows.reserve(domains.size());
    for (const CheckedDomain& domain : domains)
        rows.push_back(verdictRow(domain.domain, nullptr));
    return rows;
}

ResultRow verdictRow(const std::string& domain, const registry::RegistryResult* verdict)
{
    ResultRow row;
    row.tree = RowTree::Common;
    row.origin = RowOrigin::Generator;
    row.domain = domain;
    row.caption = domain + " - " + (verdict ? verdict->describe().toStdString() : "checking");
    return row;
}

std::vector<ResultRow> SessionReport::rows() const
{
    std::vector<ResultRow> out;
    const std::pair<const ResultTree*, RowTree> trees[] = {
        {&search.main.common, RowTree::Common},
        {&search.main.international, RowTree::International},
        {&search.main.premium, RowTree::Premium},
        {&search.smart, RowTree::Smart}};
    for (const auto& [tree, kind] : trees)
        for (std::size_t i = 0; i < tree->children.size(); ++i)
            out.push_back(tree->row(i, kind));
    return out;
}

const registry::RegistryResult* SessionReport::verdictFor(std::string_view domain) const
{
    for (std::size_t i = 0; i < checked.size() && i < verdicts.size(); ++i)
        if (checked[i].domain == domain && done[i])
            return &verdicts[i];
    return nullptr;
}

std::size_t SessionReport::heldBytes() const
{
    std::size_t bytes = search.heldBytes() + name.size();
    for (const CheckedDomain& domain : checked)
        bytes += sizeof(CheckedDomain) + domain.domain.size();
    for (const ResultRow& row : extensionRows)
        bytes += sizeof(ResultRow) + row.caption.size() + row.domain.size();
    for (const registry::RegistryResult& result : verdicts) {
        bytes += sizeof(registry::RegistryResult) +
                 2 * std::size_t(result.domain.size() + result.reason.size());
        for (const QString& status : result.status)
            bytes += 2 * std::size_t(status.size()) + sizeof(QString);
        const registry::RegistrationRecord& record = result.record;
        bytes += std::size_t(record.raw.size()) +
                 2 * std::size_t(record.registrar.size() + record.asked.size());
        for (const QString& server : record.nameServers)
            bytes += 2 * std::size_t(server.size()) + sizeof(QString);
    }
    return bytes;
}

SearchSession::SearchSession(PageFetch* fetch, registry::RegistryChecker* checker, std::string name,
                             Options options, QObject* parent)
    : QObject(parent)
    , m_fetch(fetch)
    , m_checker(checker)
    , m_options(std::move(options))
{
    qRegisterMetaType<SessionReport>();
    m_report.name = std::move(name);
}

SearchSession::~SearchSession()
{
    if (m_job)
        m_job->disconnect(this);
    dropChecks();
}

void SearchSession::start()
{
    if (m_stage != Stage::Idle)
        return;
    if (!m_options.askStorefront || !m_fetch) {
        // Nothing to ask the storefront: its part ends from the event loop all the same,
        // so that no receiver hears of it before start() has returned.
        m_stage = Stage::Checking;
        QTimer::singleShot(0, this, [this] {
            if (m_stage != Stage::Checking || m_checksStarted)
                return;
            Q_EMIT searchEnded(m_report.search);
            if (m_stage == Stage::Checking && !m_checksStarted)
                startChecks();
        });
        return;
    }
    m_stage = Stage::Searching;
    m_job = std::make_unique<SearchJob>(*m_fetch, m_report.name);
    m_job->setKeptResults(m_options.keep);
    connect(m_job.get(), &SearchJob::mainPageRead, this, &SearchSession::mainPageRead);
    connect(m_job.get(), &SearchJob::suggestionPageRead, this, &SearchSession::suggestionPageRead);
    connect(m_job.get(), &SearchJob::finished, this, &SearchSession::onSearchFinished);
    m_job->start();
}

void SearchSession::cancel()
{
    switch (m_stage) {
    case Stage::Idle:
    case Stage::Done:
        return;
    case Stage::Searching:
        // The job ends at once, cancelled; its end finishes the session.
        m_job->cancel();
        return;
    case Stage::Checking:
        dropChecks();
        m_report.cancelled = true;
        finish();
        return;
    }
}

void SearchSession::onSearchFinished(const SearchReport& report)
{
    if (m_stage != Stage::Searching)
        return;
    m_report.search = report;
    // The job may still be on the stack: it goes once it has returned.
    m_job->disconnect(this);
    m_job.release()->deleteLater();
    m_stage = Stage::Checking;
    // A receiver that deletes the session does so with deleteLater(): the session is still
    // here when the signal returns.
    Q_EMIT searchEnded(m_report.search);
    if (m_stage != Stage::Checking)
        return;
    if (m_report.search.cancelled) {
        m_report.cancelled = true;
        finish();
        return;
    }
    startChecks();
}

void SearchSession::startChecks()
{
    m_checksStarted = true;
    if (!m_checker) {
        finish();
        return;
    }
    const bool underExtensions = !m_options.askStorefront || m_report.search.noStorefront;
    m_report.checked = underExtensions ? domainsUnder(m_report.name, m_options.extensions)
                                       : domainsToCheck(m_report.search);
    if (m_report.checked.empty()) {
        finish();
        return;
    }
    m_report.verdicts.assign(m_report.checked.size(), {});
    m_report.done.assign(m_report.checked.size(), false);
    if (underExtensions)
        m_report.extensionRows = rowsUnder(m_report.checked);
    m_verdictsDue = m_report.checked.size();
    // The checker tells its results from the event loop, never from inside start(); a
    // verdict known without asking (a zone lists the domain) is told once the checks stand.
    m_dueChecks.assign(m_report.checked.size(), nullptr);
    std::vector<std::size_t> settled;
    for (std::size_t i = 0; i < m_report.checked.size(); ++i) {
        const QString domain = QString::fromStdString(m_report.checked[i].domain);
        if (m_options.settle) {
            if (std::optional<registry::RegistryResult> known = m_options.settle(domain)) {
                m_report.verdicts[i] = std::move(*known);
                m_report.done[i] = true;
                if (i < m_report.extensionRows.size())
                    m_report.extensionRows[i] =
                        verdictRow(m_report.checked[i].domain, &m_report.verdicts[i]);
                settled.push_back(i);
                continue;
            }
        }
        registry::RegistryCheck* check = m_checker->start(domain);
        m_dueChecks[i] = check;
        connect(check, &registry::RegistryCheck::finished, this,
                [this, i](const registry::RegistryResult& result) { onChecked(i, result); });
        connect(check, &registry::RegistryCheck::confirming, this,
                [this, i](const registry::RegistryResult& result) {
                    if (m_stage == Stage::Checking)
                        Q_EMIT confirming(i, result);
                });
    }
    const QPointer<SearchSession> self(this);
    Q_EMIT checksStarted(m_report.checked);
    for (const std::size_t i : settled) {
        if (!self || m_stage != Stage::Checking)
            return;
        --m_verdictsDue;
        Q_EMIT verdict(i, m_report.verdicts[i]);
    }
    if (self && m_stage == Stage::Checking && m_verdictsDue == 0)
        finish();
}

void SearchSession::onChecked(std::size_t index, const registry::RegistryResult& result)
{
    if (index >= m_dueChecks.size() || !m_dueChecks[index] || m_stage != Stage::Checking)
        return;
    m_dueChecks[index] = nullptr;
    m_report.verdicts[index] = result;
    m_report.done[index] = true;
    if (index < m_report.extensionRows.size())
        m_report.extensionRows[index] = verdictRow(m_report.checked[index].domain, &result);
    --m_verdictsDue;
    Q_EMIT verdict(index, m_report.verdicts[index]);
    if (m_stage == Stage::Checking && m_verdictsDue == 0)
        finish();
}

void SearchSession::dropChecks()
{
    for (const QPointer<registry::RegistryCheck>& check : std::exchange(m_dueChecks, {}))
        if (check) {
            check->disconnect(this);
            check->cancel();
        }
}

void SearchSession::finish()
{
    m_stage = Stage::Done;
    Q_EMIT finished(m_report);
}

} // namespace vellinor
