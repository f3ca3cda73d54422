// Result clicks and promotional links.
#include "results/browser_links.h"

#include "results/accessible_link.h"
#include "results/activation_filter.h"
#include "results/result_tree.h"
#include "scrape/rules.h"
#include "vellinor_config.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace vellinor {

QList<PromoLink> builtInPromoLinks()
{
    return parsePromoLinks(VELLINOR_PROMO_LINKS);
}

BrowserLinks::BrowserLinks(UrlOpener& opener, StorefrontSettings settings)
    : m_opener(opener)
    , m_settings(std::move(settings))
{
}

void BrowserLinks::treeClick(const ResultTreeView& tree)
{
    if (tree.nodeCount() <= 0)
        return;
    // Only a result opens a page: a root or a notice in its place opens nothing.
    const QModelIndex node = tree.selectedResult();
    if (!node.isValid())
        return;
    const QString domain = resultDomain(node);
    openURL(QString::fromStdString(registrationAddressOf(m_settings, domain.toStdString())));
}

void BrowserLinks::openURL(const QString& strURL)
{
    if (strURL.isEmpty())
        return;
    m_opener.open(strURL);
}

LinkLabel::LinkLabel(QWidget* parent)
    : QLabel(parent)
{
    installAccessibleLinks();
    // A caption comes from the settings file: shown as the text it is, never as markup.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* filter = new ActivationFilter(this, ActivationFilter::Keys::EnterOrSpace);
    connect(filter, &ActivationFilter::clicked, this, &LinkLabel::activated);
    connect(filter, &ActivationFilter::activated, this, &LinkLabel::activated);
}

} // namespace vellinor
