// The batch of search sessions behind the command line.
#include "cli/batch_runner.h"

#include "fetch/search_name.h"
#include "net/https_client.h"
#include "scrape/rules.h"

#include <QSocketNotifier>

namespace vellinor {

namespace {

// The storefront could not be reached at all: no connection, no name, no secure
// connection, or no answer within the time-out.
bool unreachable(const SearchReport& report)
{
    if (report.mainStatus != QueryStatus::Failed || report.errorKinds.empty())
        return false;
    switch (report.errorKinds.front()) {
    case FetchError::Timeout:
    case FetchError::Refused:
    case FetchError::HostNotFound:
    case FetchError::Tls:
    case FetchError::Proxy:
        return true;
    default:
        return false;
    }
}

// The report of a name the storefront was not asked about, once it was given up.
SessionReport notAsked(std::string name, const std::string& why)
{
    SessionReport report;
    report.name = std::move(name);
    SearchReport& search = report.search;
    for (auto [tree, root] : {std::pair{&search.main.common, kCommonRoot},
                              {&search.main.international, kInternationalRoot},
                              {&search.main.premium, kPremiumRoot},
                              {&search.smart, kSmartRoot}})
        *tree = ResultTree{std::string(root), {}, 0, std::string(kNoAnswerCaption)};
    search.mainStatus = QueryStatus::Failed;
    search.smartStatus = QueryStatus::Failed;
    search.addError(FetchError::NotAsked, why);
    return report;
}

} // namespace

struct BatchRunner::Item {
    std::string given;
    std::string name;
    std::optional<std::string> problem;
    bool domain = false; // a whole domain: the registries are asked about it as it stands
    std::unique_ptr<PageFetch> fetch;
    std::unique_ptr<SearchSession> session;
    std::optional<SessionReport> report; // done without a session (the storefront given up)
    std::size_t heldBytes = 0;
    bool searching = false;
    bool done = false;
};

BatchRunner::BatchRunner(HttpsClient& client, registry::RegistryChecker* checker,
                         BatchSettings settings, NameSource& names, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_checker(checker)
    , m_settings(std::move(settings))
    , m_names(names)
    // Names done early wait here for the ones before them; the bound keeps memory flat
    // however long one stalled name takes.
    , m_windowCap(std::size_t(std::max(64, 8 * m_settings.jobs)))
{
}

BatchRunner::~BatchRunner()
{
    for (const auto& item : m_window)
        if (item->session)
            item->session->disconnect(this);
}

void BatchRunner::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_settings.askStorefront) {
        // One connection a job, each kept for the next name.
        m_client.setMaxHostConnections(m_settings.jobs);
        m_client.keepConnections(HttpsClient::Keeper::Storefront, m_settings.jobs);
    }
    pump();
}

void BatchRunner::abort()
{
    if (!m_started || m_ended || m_aborting)
        return;
    m_aborting = true;
    // Abort may come from a receiver of searched(), inside tell(): the rest waits for the
    // event loop.
    schedulePump();
}

void BatchRunner::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &BatchRunner::pump, Qt::QueuedConnection);
}

void BatchRunner::pump()
{
    m_pumpScheduled = false;
    if (m_ended)
        return;
    if (m_aborting) {
        // Every name done is told, in order; those still running are dropped.
        for (const auto& item : m_window)
            if (item->session && item->session->running()) {
                item->session->disconnect(this);
                item->session->cancel();
            }
        std::erase_if(m_window, [](const std::unique_ptr<Item>& item) { return !item->done; });
        tell();
        m_window.clear();
        m_ended = true;
        Q_EMIT finished(true);
        return;
    }
    tell();
    fill();
    tell();
    if (m_ended)
        return;
    if (m_running == 0 && m_namesEnded && m_window.empty()) {
        m_ended = true;
        Q_EMIT finished(false);
    }
}

bool BatchRunner::canStartMore() const
{
    if (m_window.size() >= m_windowCap || m_heldBytes > m_settings.heldBytesBound)
        return false;
    return !m_settings.askStorefront || m_givenUp || m_searching < m_settings.jobs;
}

void BatchRunner::fill()
{
    while (!m_namesEnded && canStartMore()) {
        NameSource::Entry entry;
        const NameSource::Next next = m_names.next(entry);
        if (next == NameSource::Next::Pending) {
            waitForNames();
            return;
        }
        if (next == NameSource::Next::End || next == NameSource::Next::Failed) {
            m_namesEnded = true;
            if (next == NameSource::Next::Failed)
                Q_EMIT namesFailed(m_names.error());
            return;
        }
        auto item = std::make_unique<Item>();
        item->given = std::move(entry.name);
        item->name = trimName(item->given);
        item->domain = entry.domain;
        if (entry.tooLong)
            item->problem = std::string("A name of more than ")
                                .append(std::to_string(NameSource::kLongestLine))
                                .append(" bytes cannot be a domain name.");
        else
            // The storefront's three-character rule is the storefront's: the registries hold
            // names of one or two characters too.
            item->problem = m_settings.askStorefront ? nameProblem(item->name)
                                                     : registryNameProblem(item->name);
        Item& added = *m_window.emplace_back(std::move(item));
        if (added.problem) {
            added.done = true;
        } else if (m_givenUp) {
            added.report = notAsked(added.name, m_notAskedMessage);
            added.done = true;
        } else {
            startSession(added);
        }
    }
}

void BatchRunner::startSession(Item& item)
{
    SearchSession::Options options;
    options.askStorefront = m_settings.askStorefront;
    options.extensions = m_settings.extensions;
    std::string name = item.name;
    if (item.domain && !m_settings.askStorefront) {
        // A domain hack is its own name and extension: delicio.us, not delicio.us.com.
        const auto dot = name.find('.');
        options.extensions = {name.substr(dot + 1)};
        name.resize(dot);
    }
    options.settle = m_settings.settle;
    if (m_settings.askStorefront) {
        if (!m_idleFetches.empty()) {
            item.fetch = std::move(m_idleFetches.back());
            m_idleFetches.pop_back();
        } else {
            item.fetch = std::make_unique<PageFetch>(m_client, m_settings.storefront);
            item.fetch->setTimeoutInterval(m_settings.timeoutMs);
            item.fetch->setCurrencyCode(m_settings.currency);
        }
        item.searching = true;
        ++m_searching;
    }
    item.session =
        std::make_unique<SearchSession>(item.fetch.get(), m_checker, name, std::move(options));
    Item* raw = &item;
    connect(item.session.get(), &SearchSession::searchEnded, this,
            [this, raw] { onSearchEnded(*raw); });
    connect(item.session.get(), &SearchSession::finished, this,
            [this, raw] { onSessionFinished(*raw); });
    ++m_running;
    Q_EMIT sessionStarting(item.name);
    item.session->start();
}

void BatchRunner::hold(Item& item, std::size_t bytes)
{
    m_heldBytes = m_heldBytes - item.heldBytes + bytes;
    item.heldBytes = bytes;
}

void BatchRunner::onSearchEnded(Item& item)
{
    if (!item.searching)
        return;
    item.searching = false;
    --m_searching;
    if (item.fetch && !item.fetch->bCapturing())
        m_idleFetches.push_back(std::move(item.fetch));
    const SearchReport& report = item.session->report().search;
    hold(item, report.heldBytes());
    if (m_settings.unreachableLimit > 0 && !report.cancelled && !m_givenUp) {
        if (!unreachable(report)) {
            m_unreachableInARow = 0;
        } else if (++m_unreachableInARow >= m_settings.unreachableLimit) {
            m_givenUp = "The storefront " + m_settings.storefront.host +
                        " could not be reached for " + std::to_string(m_unreachableInARow) +
                        " names in a row (" +
                        (report.messages.empty() ? std::string() : report.messages.front()) +
                        "), so it was not asked about the names after them.";
            Q_EMIT storefrontGivenUp(*m_givenUp);
        }
    }
    schedulePump();
}

void BatchRunner::onSessionFinished(Item& item)
{
    if (item.searching)
        onSearchEnded(item);
    item.done = true;
    --m_running;
    hold(item, item.session->report().heldBytes());
    schedulePump();
}

void BatchRunner::waitForNames()
{
    const int fd = m_names.pendingDescriptor();
    if (fd < 0) {
        // More to read at once, after the event loop has had its turn.
        schedulePump();
        return;
    }
    if (!m_namesReady || m_namesReady->socket() != fd) {
        m_namesReady = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_namesReady.get(), &QSocketNotifier::activated, this, [this] {
            m_namesReady->setEnabled(false);
            schedulePump();
        });
    }
    m_namesReady->setEnabled(true);
}

void BatchRunner::tell()
{
    while (!m_window.empty() && m_window.front()->done) {
        std::unique_ptr<Item> taken = std::move(m_window.front());
        m_window.pop_front();
        m_heldBytes -= taken->heldBytes;
        ++m_told;
        if (taken->problem) {
            Q_EMIT refused(taken->given, *taken->problem);
        } else if (taken->report) {
            Q_EMIT searched(*taken->report);
        } else if (taken->session && !taken->session->report().cancelled) {
            taken->session->disconnect(this);
            Q_EMIT searched(taken->session->report());
        } else {
            --m_told;
        }
        // The session goes after its signal has returned: it may still be on the stack.
        if (taken->session)
            taken->session.release()->deleteLater();
        if (m_ended)
            return;
    }
}

} // namespace vellinor
