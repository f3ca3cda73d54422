// One name's search and the registry checks of its answer.
#include "session/search_session.h"

#include "registry/registry_checker.h"
#include "scrape/page_text.h"
#include "scrape/rules.h"

#include <QPointer>

namespace vellinor {

std::vector<CheckedDomain> domainsToCheck(const SearchReport& report)
{
    std::vector<CheckedDomain> domains;
    const auto add = [&domains](const ResultTree& tree, CheckedDomain::Tree which) {
        if (!tree.notice.empty())
            return;
        for (std::size_t i = 0; i < tree.children.size(); ++i) {
            const std::string caption = decodeWindows1252(tree.children[i]);
            auto domain = clickedDomain(caption);
            if (!domain)
                continue;
            const bool offered = caption.find(kBackorderSeparator) == std::string::npos;
            domains.push_back({which, i, std::move(*domain), offered});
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

std::size_t SessionReport::heldBytes() const
{
    std::size_t bytes = search.heldBytes() + name.size();
    for (const CheckedDomain& domain : checked)
        bytes += sizeof(CheckedDomain) + domain.domain.size();
    for (const registry::RegistryResult& result : verdicts) {
        bytes += sizeof(registry::RegistryResult) +
                 2 * std::size_t(result.domain.size() + result.reason.size());
        for (const QString& status : result.status)
            bytes += 2 * std::size_t(status.size()) + sizeof(QString);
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
        m_stage = Stage::Checking;
        Q_EMIT searchEnded(m_report.search);
        if (m_stage == Stage::Checking)
            startChecks();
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
    const QPointer<SearchSession> self(this);
    Q_EMIT searchEnded(m_report.search);
    if (!self || m_stage != Stage::Checking)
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
    m_verdictsDue = m_report.checked.size();
    m_checkerConnection =
        connect(m_checker, &registry::RegistryChecker::checked, this, &SearchSession::onChecked);
    // The checker tells its results from the event loop, never from inside check().
    std::vector<std::size_t> settled;
    for (std::size_t i = 0; i < m_report.checked.size(); ++i) {
        const QString domain = QString::fromStdString(m_report.checked[i].domain);
        if (m_options.settle) {
            if (std::optional<registry::RegistryResult> known = m_options.settle(domain)) {
                m_report.verdicts[i] = std::move(*known);
                settled.push_back(i);
                continue;
            }
        }
        m_dueChecks.emplace(m_checker->check(domain), i);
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

void SearchSession::onChecked(int id, const registry::RegistryResult& result)
{
    const auto found = m_dueChecks.find(id);
    if (found == m_dueChecks.end())
        return;
    const std::size_t index = found->second;
    m_dueChecks.erase(found);
    m_report.verdicts[index] = result;
    --m_verdictsDue;
    const QPointer<SearchSession> self(this);
    Q_EMIT verdict(index, m_report.verdicts[index]);
    if (self && m_stage == Stage::Checking && m_verdictsDue == 0)
        finish();
}

void SearchSession::dropChecks()
{
    QObject::disconnect(m_checkerConnection);
    if (m_checker)
        for (const auto& [id, index] : m_dueChecks)
            m_checker->cancel(id);
    m_dueChecks.clear();
}

void SearchSession::finish()
{
    QObject::disconnect(m_checkerConnection);
    m_stage = Stage::Done;
    Q_EMIT finished(m_report);
}

} // namespace vellinor
