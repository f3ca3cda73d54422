// The Watchlist window: the watched names in a sortable table (state, expiry, drop window,
// last and next check), with add, remove and check now. It shows what the watcher keeps and
// asks it for changes; it holds no request and reads no answer itself.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vellinor::watch {
class Watcher;
struct WatchedName;
} // namespace vellinor::watch

namespace vellinor {

class WatchlistWindow : public QWidget {
    Q_OBJECT
public:
    explicit WatchlistWindow(watch::Watcher& watcher, QWidget* parent = nullptr);

    // Column order of the table.
    enum Column { NameColumn, StateColumn, ExpiresColumn, DropColumn, LastColumn, NextColumn };

    QTableWidget* table() const { return m_table; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QString message() const;
    // The colour of a problem's words on this palette: red that reads (4.5:1 at least).
    static QColor problemInk(const QPalette& palette);

public slots:
    // Adds a name to the watchlist (as from a search result's Watch action); a name that
    // cannot be watched is told in the window. True when the name is watched afterwards.
    bool watch(const QString& name);
    void removeSelected();
    void checkSelected();
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setMessage(const QString& text, bool problem);
    QStringList selectedNames() const;
    void updateBusy();

    watch::Watcher& m_watcher;
    QTableWidget* m_table;
    QLineEdit* m_nameEdit;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_check;
    QLabel* m_message;
    bool m_busyCursor = false;
    bool m_problem = false;
};

} // namespace vellinor
