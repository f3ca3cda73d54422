// The window's Preferences.
#include "app/window_preferences.h"

#include "app/frmhttp.h"
#include "app/preferences_dialog.h"
#include "options/registry_options.h"
#include "settings/settings.h"

#include <cstdio>

namespace vellinor {

WindowPreferences::WindowPreferences(frmHTTP& window, HttpsClient& client, ProgramOptions options)
    : QObject(&window)
    , m_window(window)
    , m_client(client)
    , m_options(std::move(options))
{
    connect(&window, &frmHTTP::preferencesRequested, this, &WindowPreferences::open);
    // The search has taken its name and currency but not yet begun to ask: the new values
    // are in place for it.
    connect(&window, &frmHTTP::searchStarted, this, [this] {
        if (std::exchange(m_due, false))
            applyAtNextSearch();
    });
}

void WindowPreferences::open()
{
    if (!m_dialog) {
        m_dialog = new PreferencesDialog(settingsFilePath(), preferencesFilePath(), &m_window);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_dialog, &PreferencesDialog::written, this, [this] { m_due = true; });
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void WindowPreferences::applyAtNextSearch()
{
    QStringList problems;
    const Settings settings = loadSettings(problems);
    for (const QString& problem : problems)
        std::fprintf(stderr, "vellinor: %s\n", problem.toLocal8Bit().constData());
    StorefrontSettings storefront = settings.storefront;
    if (!m_options.storefront.empty())
        storefront.host = m_options.storefront;
    m_window.setStorefront(storefront);

    if (m_options.noRegistry || !settings.registryCheck) {
        m_window.setRegistryChecker(nullptr);
        return;
    }
    std::string problem;
    if (auto checker = makeRegistryChecker(m_options, m_client, &problem))
        m_window.setRegistryChecker(std::move(checker));
    else
        std::fprintf(stderr, "vellinor: %s\n", problem.c_str());
}

} // namespace vellinor
