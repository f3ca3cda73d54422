// One name's search as the window, the command line and the watchlist run it: the
// storefront's two queries (a search job), then the registries asked about the domains of
// its answer. Asynchronous only: start() returns at once, progress comes by signals, and
// finished() comes once with the whole report.
#pragma once

#include "fetch/search_job.h"
#include "registry/registry_check.h"
#include "registry/verdict.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellinor {

namespace registry {
class RegistryChecker;
}

// A domain the registries are asked about, and where it stands in the search's answer.
struct CheckedDomain {
    enum class Tree {
        Common,        // a result of the Common tree
        International, // a result of the International tree
        None,          // the name under an extension: no storefront was asked
    };
    Tree tree = Tree::None;
    std::size_t index = 0; // the result's position among its tree's children
    std::string domain;    // UTF-8, as the result names it
    bool offered = false;  // the storefront offers it (a result without a back-order note)
    bool operator==(const CheckedDomain&) const = default;
};

// The domains of a report the registries are asked about: every Common and International
// result that names a domain, in the order of the trees. A tree that shows a notice in
// place of results gives none.
std::vector<CheckedDomain> domainsToCheck(const SearchReport& report);
// The name (UTF-8) under each extension, in order.
std::vector<CheckedDomain> domainsUnder(std::string_view name,
                                        const std::vector<std::string>& extensions);
// The Common tree's row of a domain checked without a storefront: its caption is the
// verdict ("name.com - not registered"), or "name.com - checking" while none has come.
ResultRow verdictRow(const std::string& domain, const registry::RegistryResult* verdict);
// Those rows for the domains, none checked yet.
std::vector<ResultRow> rowsUnder(const std::vector<CheckedDomain>& domains);

struct SessionReport {
    std::string name;
    SearchReport search; // the storefront's part; its queries NotSent when it was not asked
    std::vector<CheckedDomain> checked;
    // One verdict per checked domain, in the same order, once finished() has come.
    std::vector<registry::RegistryResult> verdicts;
    std::vector<bool> done; // beside verdicts: the verdict has come
    // Without a storefront: the Common tree's rows, one per checked domain, each made with
    // its verdict as it comes.
    std::vector<ResultRow> extensionRows;
    bool cancelled = false;

    // The storefront's rows, in the order of the trees (Common, International, Premium,
    // Smart), fallbacks included; a tree showing a notice gives none.
    std::vector<ResultRow> rows() const;
    // The verdict that came for a checked domain (UTF-8), or none.
    const registry::RegistryResult* verdictFor(std::string_view domain) const;
    std::size_t heldBytes() const;
};

class SearchSession : public QObject {
    Q_OBJECT
public:
    struct Options {
        // False: the storefront is not asked; the registries are, about the name under
        // each of extensions.
        bool askStorefront = true;
        // The extensions the name is checked under when the storefront is not asked or
        // this copy has none.
        std::vector<std::string> extensions;
        // Results each tree keeps; the rest are only counted.
        std::size_t keep = kKeepAll;
        // A verdict known without asking (a zone file that lists the domain); nothing: ask.
        std::function<std::optional<registry::RegistryResult>(const QString& domain)> settle;
    };

    // The storefront is asked through fetch, which no one else uses while the session's
    // search runs (it may be null when the storefront is not asked); the registries through
    // checker (null: they are not asked).
    SearchSession(PageFetch* fetch, registry::RegistryChecker* checker, std::string name,
                  Options options, QObject* parent = nullptr);
    ~SearchSession() override;

    // Starts the search of the trimmed, accepted name (UTF-8). Once. Returns at once: every
    // signal comes from the event loop, also when the end is known at once.
    void start();
    // Ends the session: the running query is aborted, the registries' answers still due
    // are dropped, and finished() follows at once, the report marked cancelled. Safe at
    // any point, also from a receiver of the session's own signals.
    void cancel();
    bool running() const { return m_stage != Stage::Idle && m_stage != Stage::Done; }
    // The storefront's part is over; the fetch is free again.
    bool searchDone() const { return m_stage == Stage::Checking || m_stage == Stage::Done; }
    bool done() const { return m_stage == Stage::Done; }

    const std::string& name() const { return m_report.name; }
    const SessionReport& report() const { return m_report; }

signals:
    void mainPageRead(const vellinor::MainPageTrees& trees);
    void suggestionPageRead(const vellinor::ResultTree& tree);
    // The storefront's part is over (also when it was not asked).
    void searchEnded(const vellinor::SearchReport& report);
    // The domains the registries are now asked about; verdicts follow by index into them.
    void checksStarted(const std::vector<vellinor::CheckedDomain>& domains);
    void verdict(std::size_t index, const vellinor::registry::RegistryResult& result);
    // A registry's "not registered" whose DNS confirmation is due: shown for the moment,
    // its verdict() follows.
    void confirming(std::size_t index, const vellinor::registry::RegistryResult& result);
    void finished(const vellinor::SessionReport& report);

private:
    enum class Stage { Idle, Searching, Checking, Done };

    void onSearchFinished(const SearchReport& report);
    void startChecks();
    void onChecked(std::size_t index, const registry::RegistryResult& result);
    void finish();
    void dropChecks();

    PageFetch* m_fetch;
    registry::RegistryChecker* m_checker;
    Options m_options;
    SessionReport m_report;
    Stage m_stage = Stage::Idle;
    std::unique_ptr<SearchJob> m_job;
    std::vector<QPointer<registry::RegistryCheck>> m_dueChecks; // by index into checked
    std::size_t m_verdictsDue = 0;
    bool m_checksStarted = false;
};

} // namespace vellinor

Q_DECLARE_METATYPE(vellinor::SessionReport)
