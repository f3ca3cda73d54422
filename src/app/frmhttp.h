// The main window: the name box, the currency box, the Search and Proxy Settings
// commands, the four result trees and the promotional links. It wires the controls to
// the search sequence; fetching and reading pages happen there.
#pragma once

#include "fetch/search_sequence.h"
#include "platform/dialogs.h"
#include "results/browser_links.h"
#include "results/pictures.h"
#include "results/result_tree.h"
#include "scrape/addresses.h"

#include <QHash>
#include <QLineEdit>
#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QComboBox;
class QTreeWidgetItem;
class QFrame;
class QLabel;
class QPushButton;

namespace vellinor {

namespace registry {
class RegistryChecker;
struct RegistryResult;
} // namespace registry

class HttpsClient;
class UrlOpener;

// The name box: reports plain clicks, and Enter with any modifier keys.
class NameBox : public QLineEdit {
    Q_OBJECT
public:
    NameBox(const QString& text, QWidget* parent);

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

    // The window uses the client for both queries and sets its proxy; the opener gets
    // the addresses of clicked results and links. Without dialogs of its own the window
    // asks with the standard ones.
    frmHTTP(HttpsClient& client, UrlOpener& opener, StorefrontSettings storefront,
            Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~frmHTTP() override;

    PageFetch& fetch() { return *m_fetch; }
    SearchSequence& sequence() { return *m_sequence; }
    const TreeImageList& treeImages() const { return TreeImages; }
    const std::string& currencyCode() const { return strCurrencyCode; }
    const QString& lastSelected() const { return strLastSelected; }
    bool searching() const { return m_searching; }

    // After each search the Common and International results are checked at their
    // registries with this checker, in the background; without one (--no-registry) they
    // are not. Without a storefront the name is checked under the default extensions.
    void setRegistryChecker(std::unique_ptr<registry::RegistryChecker> checker);
    registry::RegistryChecker* registryChecker() const { return m_registry.get(); }

    // The search command, as Search and Enter in the name box run it.
    void btnGoClick();
    // The proxy questions, as Proxy Settings runs them.
    void cmdProxyClick();
    // The currency box's text set by the program: the currency rule applies.
    void setCurrencyText(const QString& text);
    // Captions and addresses of the three link labels, from the settings.
    void setPromoLinks(const QList<PromoLink>& links);

signals:
    // A search has put up its placeholders and dispatched pending events.
    void placeholdersShown();
    // A search has ended (finished, failed or cancelled), messages shown.
    void searchEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void cbocurChange();
    void txtDomainNameClick();
    void showMainPage(const MainPageTrees& trees);
    void showSuggestions(const ResultTree& tree);
    void checkRegistries(const std::string& name, const SearchReport& report);
    void showVerdict(int id, const registry::RegistryResult& result);

    HttpsClient& m_client;
    std::unique_ptr<WidgetDialogs> m_ownDialogs;
    Dialogs* m_dialogs;
    std::unique_ptr<PageFetch> m_fetch;
    std::unique_ptr<SearchSequence> m_sequence;
    BrowserLinks m_links;
    QList<PromoLink> m_promoLinks;
    std::unique_ptr<registry::RegistryChecker> m_registry;
    // Result nodes whose check is running; the trees are refilled only after the checks
    // of the last search were cancelled.
    struct CheckedNode {
        QTreeWidgetItem* item = nullptr;
        QString domain;
        bool offered = false;          // the storefront offers it (no back-order note)
        bool captionIsVerdict = false; // no storefront: the caption shows the verdict
    };
    QHash<int, CheckedNode> m_checkedNodes;

    std::string strCurrencyCode;
    QString strLastSelected;
    bool m_searching = false;
    bool m_closing = false;

    TreeImageList TreeImages;

    QFrame* Frame1 = nullptr;
    NameBox* txtDomainName = nullptr;
    QComboBox* cbocur = nullptr;
    QPushButton* btnGo = nullptr;
    QPushButton* cmdProxy = nullptr;
    ResultTreeWidget* TreeCommon = nullptr;
    ResultTreeWidget* TreeViewInt = nullptr;
    ResultTreeWidget* TreeViewPrem = nullptr;
    ResultTreeWidget* TreeSmartSearch = nullptr;
    std::array<LinkLabel*, 3> m_promoLabels{};
};

} // namespace vellinor
