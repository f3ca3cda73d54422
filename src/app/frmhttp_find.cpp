// The main window's side of Find names: the window made on first use, and its "Search
// prices" run as the Search command.
#include "app/find_names_window.h"
#include "app/frmhttp.h"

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

} // namespace vellinor
