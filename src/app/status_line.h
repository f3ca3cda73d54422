// The main window's status line, under the help text: how to stop a search while one runs,
// which currency the prices on screen were asked in, and, once another currency is chosen,
// a link that searches again in it.
#pragma once

#include <QObject>
#include <QString>

class QLabel;

namespace vellinor {

class frmHTTP;
class LinkLabel;

class StatusLine : public QObject {
    Q_OBJECT
public:
    // Made by the window, after its controls.
    explicit StatusLine(frmHTTP& window);

    QString text() const;

private:
    void onSearchStarted(const QString& name);
    void onSearchEnded();
    void onCurrencyChanged(const QString& boxText);
    void searchAgain();
    void show(const QString& text, const QString& otherCurrency = {});
    // What the line says of the last search, before any link.
    QString endedText() const;

    frmHTTP& m_window;
    QLabel* m_label = nullptr;
    LinkLabel* m_again = nullptr;
    QString m_name;          // the name of the last search, as it was searched
    QString m_askedIn;       // the currency its prices were asked in
    QString m_otherCurrency; // the currency chosen since, when it differs
    bool m_running = false;
    bool m_stopped = false; // the last search was stopped before its storefront part ended
};

} // namespace vellinor
