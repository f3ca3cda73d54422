// What opens in the browser: the registration page of a clicked result, and the
// three promotional links along the bottom of the window.
#pragma once

#include "platform/url_opener.h"
#include "scrape/addresses.h"
#include "settings/promo_links.h"

#include <QLabel>
#include <QList>
#include <QString>

#include <string_view>

namespace vellinor {

class ResultTreeView;

// The links this build was configured with.
QList<PromoLink> builtInPromoLinks();

class BrowserLinks {
public:
    BrowserLinks(UrlOpener& opener, StorefrontSettings settings);

    // A result row's click, or Enter: the registration page of the selected row's domain,
    // if a result is selected.
    void treeClick(const ResultTreeView& tree);
    // Hands the address to the desktop; an empty address does nothing.
    void openURL(const QString& strURL);
    // The storefront whose pages the clicks open from now on.
    void setSettings(StorefrontSettings settings) { m_settings = std::move(settings); }

private:
    UrlOpener& m_opener;
    StorefrontSettings m_settings;
};

// A label that acts as a link: clicked with the mouse, or Enter or Space when it has
// the keyboard focus.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

signals:
    void activated();
};

} // namespace vellinor
