// The Find names window: a pattern of names (the generator's parts as buttons), the
// extensions to check them under, and each domain checked at its registry, at most a few
// at once, into a table that can be filtered to the free ones, saved and copied.
#pragma once

#include "names/name_generator.h"
#include "output/row_writer.h"
#include "results/result_rows.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace vellinor {

class Dialogs;
class frmHTTP;

namespace registry {
class RegistryCheck;
class RegistryChecker;
struct RegistryResult;
} // namespace registry

namespace zone {
class ZoneScreen;
}

class FindNamesWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInFlight = 16;               // checks asked for at once
    static constexpr qulonglong kMostDomains = 100000; // a larger run is refused with its count

    // Checks go to checker (null: none can be made, and Start says so).
    FindNamesWindow(registry::RegistryChecker* checker, Dialogs& dialogs,
                    QWidget* parent = nullptr);
    ~FindNamesWindow() override;

    void setPattern(const QString& pattern);
    // Another checker (the main window's was replaced); not while running.
    void setChecker(registry::RegistryChecker* checker);
    // The extensions ticked and typed, lower case, each once.
    QStringList extensions() const;
    void start();
    void stop();
    bool running() const { return m_running; }
    const QList<TableRow>& rows() const { return m_rows; }
    bool saveTo(const QString& path, bool json, QString* problem) const;
    void copyShown() const;

signals:
    // "Search prices" for a row: the storefront's search of this name in the main window.
    void searchPricesRequested(const QString& name);
    void finished();

private:
    QWidget* buildPatternRow();
    void buildTable();
    QWidget* buildExtensionRow();
    void updateCount();
    void pump();
    void onChecked(int id, const registry::RegistryResult& result);
    void addRow(const registry::RegistryResult& result);
    // The zones held, opened at Start: a domain one lists is registered without a question.
    void openZones();
    bool settleByZones(const QString& domain);
    // "; 3 settled by zones, 5 asked", or nothing when no zone is held.
    QString zonesLine() const;
    void showProgress();
    void end(const QString& why);
    void save();
    // The written form's name and status; its rows are the table's.
    RowsReport writtenBase() const;
    // The name of the selected row, without its extension.
    QString selectedName() const;

    QPointer<registry::RegistryChecker> m_checker;
    Dialogs& m_dialogs;
    QLineEdit* m_pattern = nullptr;
    QList<QCheckBox*> m_extensionBoxes;
    QLineEdit* m_moreExtensions = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QCheckBox* m_freeOnly = nullptr;
    QTableView* m_table = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_searchPrices = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_copy = nullptr;
    ResultRowsModel* m_model = nullptr;
    ResultRowsFilter* m_filter = nullptr;

    std::unique_ptr<names::NameGenerator> m_generator;
    QStringList m_runExtensions;
    int m_nextExtension = 0;
    QString m_name;                                          // the made name under check
    QHash<int, QPointer<registry::RegistryCheck>> m_pending; // by check id
    QList<TableRow> m_rows;
    qulonglong m_total = 0;
    qulonglong m_done = 0;
    qulonglong m_leftOut = 0;
    std::unique_ptr<zone::ZoneScreen> m_zones;
    QString m_zoneProblem; // the first index that could not be opened
    qulonglong m_settled = 0;
    qulonglong m_asked = 0;
    bool m_running = false;
    bool m_namesEnded = false;
    QElapsedTimer m_clock;
    QTimer m_refresh; // the table and progress are redrawn a few times a second
};

// Adds "Find Names Like This..." to the menus of the window's results: Find names opens
// with a pattern made of the result's name.
void offerFindNamesInResultMenus(frmHTTP& window);

} // namespace vellinor
