// The window's Preferences: Ctrl+Comma opens the dialog; what it writes applies from the
// next search (the storefront, the registry check and its WHOIS servers file), so that a
// search that runs keeps what it began with.
#pragma once

#include "options/program_options.h"

#include <QObject>
#include <QPointer>

namespace vellinor {

class frmHTTP;
class HttpsClient;
class PreferencesDialog;

class WindowPreferences : public QObject {
public:
    // The command line's options keep their place over what the dialog writes.
    WindowPreferences(frmHTTP& window, HttpsClient& client, ProgramOptions options);

    void open();

private:
    void applyAtNextSearch();

    frmHTTP& m_window;
    HttpsClient& m_client;
    ProgramOptions m_options;
    QPointer<PreferencesDialog> m_dialog;
    bool m_due = false;
};

} // namespace vellinor
