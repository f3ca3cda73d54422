// The main window: the name box, the currency box, the Search and Proxy Settings
// commands, the four result trees and the promotional links. It wires the controls to a
// search session and shows what the session reports; fetching, reading pages and asking
// the registries happen there.
#pragma once

#include "platform/dialogs.h"
#include "results/browser_links.h"
#include "results/pictures.h"
#include "results/result_tree.h"
#include "scrape/addresses.h"
#include "session/search_session.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QComboBox;
class QMenu;
class QFrame;
class QLabel;
class QPushButton;

namespace vellinor {

namespace registry {
class RegistryChecker;
struct RegistryResult;
} // namespace registry

class AllResultsWindow;
class DetailsDialog;
class FindNamesWindow;
class HttpsClient;
class UrlOpener;
class ResultModel;
struct TableRow;

// The name box: reports plain clicks, and Enter with any modifier keys.
class NameBox : public QLineEdit {
    Q_OBJECT
public:
    NameBox(const QString& text, QWidget* parent);
    // Enter in the open list of the completer searches too, with the highlighted name.
    void followCompleter();

signals:
    void clicked();
    void enterPressed();
};

class frmHTTP : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwipsPerPixel = 15;
    // Twips to pixels at 96 dpi; the toolkit scales for other screens.
    static QRect twips(int left, int top, int width, int height);
    // The layout's own size, the window's default and smallest.
    static QSize defaultSize() { return twips(0, 0, 13005, 7170).size(); }

    // The window uses the client for both queries and sets its proxy; the opener gets
    // the addresses of clicked results and links. Without dialogs of its own the window
    // asks with the standard ones.
    frmHTTP(HttpsClient& client, UrlOpener& opener, StorefrontSettings storefront,
            Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~frmHTTP() override;

    PageFetch& fetch() { return *m_fetch; }
    const TreeImageList& treeImages() const { return TreeImages; }
    const std::string& currencyCode() const { return strCurrencyCode; }
    const QString& lastSelected() const { return strLastSelected; }
    // The storefront is being asked (the registries' checks may still run after it).
    bool searching() const { return m_session && !m_session->searchDone(); }
    // The last search's storefront part was stopped (Escape) before it ended.
    bool searchStopped() const { return m_searchStopped; }

    // After each search the Common and International results are checked at their
    // registries with this checker, in the background; without one (--no-registry) they
    // are not. Without a storefront the name is checked under the default extensions.
    void setRegistryChecker(std::unique_ptr<registry::RegistryChecker> checker);
    registry::RegistryChecker* registryChecker() const { return m_registry.get(); }

    // The search command, as Search and Enter in the name box run it. Returns at once;
    // searchEnded() tells when the storefront's part is over.
    void btnGoClick();
    // Stops a running search, as Escape does.
    void cancelSearch();
    // The proxy questions, as Proxy Settings runs them.
    void cmdProxyClick();
    // The currency box's text set by the program: the currency rule applies.
    void setCurrencyText(const QString& text);
    // The storefront the next search asks and its results' clicks open (Preferences).
    void setStorefront(const StorefrontSettings& storefront);
    // Captions and addresses of the three link labels, from the settings.
    void setPromoLinks(const QList<PromoLink>& links);

    // Where the window opens: centred in the available area of the screen, or at its top
    // left where the frame does not fit.
    static QPoint placeInside(const QRect& available, const QSize& frame);

    // The All results window, as its button and Ctrl+L open it; made on first use.
    AllResultsWindow& allResults();
    void showAllResults();
    // The Find names window, as Ctrl+Shift+F and a result's menu open it; made on first
    // use. Its "Search prices" runs this window's search.
    FindNamesWindow& findNames();
    void showFindNames(const QString& pattern = QString());
    // Every result of the last search (the trees' rows with their verdicts).
    QList<TableRow> resultRows() const;
    // The rows of the last search, as the trees and the All results table show them.
    ResultModel& resultModel() { return *m_model; }
    // The All results window's size, for when it opens.
    void setAllResultsSize(const QSize& size) { m_allResultsSize = size; }
    // Names searched before, most recent first, offered while typing in the name box.
    void setRecentNames(const QStringList& names);
    // The name the trees show results for (or a search runs for); empty before the first.
    const QString& resultsName() const { return m_resultsName; }

    // The context menu of a result row; the entries are filled in by resultMenu().
    QMenu* openResultMenu(const QModelIndex& item, const QPoint& globalPos);
    // Details…: the row's whole registry record in a dialog of this window; null when the
    // row has no verdict yet.
    DetailsDialog* showDetails(const QModelIndex& item);

signals:
    // A search's storefront part has ended (finished, failed or cancelled), its messages
    // shown; the registries' checks of its results may go on.
    void searchEnded();
    // Every registry check of the last search has its verdict on screen.
    void checksEnded();
    // A search was accepted for this name (trimmed).
    void searchStarted(const QString& name);
    // The person left the All results window at this size.
    void allResultsResized(const QSize& size);
    // A result row is about to show its context menu: more entries may be added to it.
    void resultMenuAboutToShow(QMenu* menu, const QString& domain);
    // A check asked for with Check registry now has its verdict on screen.
    void rowChecked(const QString& domain);
    // A registry answered about a result (a search's check or Check registry now).
    void registryAnswered(const vellinor::registry::RegistryResult& result);
    // The person asked for the watchlist (Ctrl+Shift+L).
    void watchlistRequested();
    // The person asked for the Preferences (Ctrl+Comma).
    void preferencesRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildControls();
    void buildSearchFrame();
    void buildIntroduction();
    void buildHeadings();
    ResultTreeView* makeTree(const char* name, QRect place, std::string_view caption, RowTree rows);
    void buildTrees();
    void buildBottomButtons();
    void buildPromoLinks();
    void buildShortcuts();
    void setTabOrders();
    // Each heading's bar bears the heading's name for a screen reader.
    void nameHeadingBars();
    void Form_Load();
    void cbocurChange();
    void txtDomainNameClick();
    void showMainPage(const MainPageTrees& trees);
    void showSuggestions(const ResultTree& tree);
    void onSearchEnded(const SearchReport& report);
    void onChecksStarted(const std::vector<CheckedDomain>& domains);
    void showVerdict(std::size_t index, const registry::RegistryResult& result);
    // A verdict or a "confirming" shown on its row, told to no one else.
    void showCheckState(std::size_t index, const registry::RegistryResult& result);
    void checkRowNow(const QModelIndex& item);
    ResultTreeView* treeOf(RowTree tree) const;
    // The tree whose node the index is; null for none of the four.
    ResultTreeView* treeShowing(const QModelIndex& index) const;
    // A row's own check: final is false for the "confirming" that comes before its result.
    void onRowChecked(int checkId, const registry::RegistryResult& result, bool final);
    void setResultsName(const QString& name, bool running);
    // What the All results window writes besides its rows, from the session's report.
    void updateReport();
    // The proxy questions after Yes, each answer leading to the next.
    void askProxyHost();
    void askProxyPort(const QString& host);

    HttpsClient& m_client;
    std::unique_ptr<WidgetDialogs> m_ownDialogs;
    Dialogs* m_dialogs;
    std::unique_ptr<PageFetch> m_fetch;
    std::unique_ptr<SearchSession> m_session; // the last search, while it runs
    BrowserLinks m_links;
    QList<PromoLink> m_promoLinks;
    std::unique_ptr<registry::RegistryChecker> m_registry;
    // The rows of the search on screen, their verdicts, where the search's checks show
    // and the checks asked from a row's menu, by the search's number.
    ResultModel* m_model;
    QString m_resultsName;
    QString m_searchCurrency;
    bool m_searchStopped = false;
    AllResultsWindow* m_allResults = nullptr;
    FindNamesWindow* m_findNames = nullptr;
    QSize m_allResultsSize;

    std::string strCurrencyCode;
    QString strLastSelected;

    TreeImageList TreeImages;

    QFrame* Frame1 = nullptr;
    NameBox* txtDomainName = nullptr;
    QComboBox* cbocur = nullptr;
    QPushButton* btnGo = nullptr;
    QPushButton* cmdProxy = nullptr;
    QPushButton* cmdAllResults = nullptr;
    QLabel* lblResultsFor = nullptr;
    ResultTreeView* TreeCommon = nullptr;
    ResultTreeView* TreeViewInt = nullptr;
    ResultTreeView* TreeViewPrem = nullptr;
    ResultTreeView* TreeSmartSearch = nullptr;
    std::array<LinkLabel*, 3> m_promoLabels{};
};

} // namespace vellinor
