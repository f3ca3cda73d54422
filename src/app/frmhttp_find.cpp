// The main window's side of Find names: the window made on first use, and its "Search
// prices" run as the Search command.
#include "app/find_names_window.h"
#include "app/frmhttp.h"

#include <QCoreApplication>
#include <QMenu>

namespace vellinor {

FindNamesWindow& frmHTTP::findNames()
{
    if (!m_findNames) {
        m_findNames = new FindNamesWindow(m_registry.get(), *m_dialogs, this);
        connect(m_findNames, &FindNamesWindow::searchPricesRequested, this,
                [this](const QString& name) {
                    txtDomainName->setText(name);
                    btnGoClick();
                    raise();
                    activateWindow();
                });
    }
    m_findNames->setChecker(m_registry.get());
    return *m_findNames;
}

void frmHTTP::showFindNames(const QString& pattern)
{
    FindNamesWindow& window = findNames();
    if (!pattern.isEmpty() && !window.running())
        window.setPattern(pattern);
    window.show();
    window.raise();
    window.activateWindow();
}

void offerFindNamesInResultMenus(frmHTTP& window)
{
    QObject::connect(&window, &frmHTTP::resultMenuAboutToShow, &window,
                     [&window](QMenu* menu, const QString& domain) {
                         QAction* find = menu->addAction(
                             QCoreApplication::translate("frmHTTP", "&Find Names Like This..."),
                             &window, [&window, domain] {
                                 window.showFindNames(domain.section(QLatin1Char('.'), 0, 0) +
                                                      QStringLiteral("-?{suffix}"));
                             });
                         find->setObjectName(QStringLiteral("findNames"));
                     });
}

} // namespace vellinor
