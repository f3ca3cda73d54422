// The All results window: every result of the last search in one table to sort, filter,
// save as CSV or JSON, and copy for a spreadsheet.
#pragma once

#include "platform/dialogs.h"
#include "results/result_rows.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vellinor {

class Dialogs;

class AllResultsWindow : public QWidget {
    Q_OBJECT
public:
    enum class Format { Csv, Json };

    // A window of its own, kept above its parent; dialogs ask where to save.
    AllResultsWindow(Dialogs& dialogs, QWidget* parent);

    // The rows of the last search, and the name they are for (empty: no search yet).
    void setRows(const QString& name, QList<ResultRow> rows);
    const ResultRowsFilter& shown() const { return *m_filter; }

    // Writes the rows shown, in the order shown; false with the reason in `problem`.
    bool saveTo(const QString& path, Format format, QString* problem = nullptr) const;
    // The rows shown on the clipboard as tab-separated text.
    void copyShown() const;

signals:
    // The size the person left the window at, when it is hidden.
    void sizeChosen(const QSize& size);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void save();
    void updateCount();

    Dialogs& m_dialogs;
    // The save dialog's own, over this window, when the given ones can make them.
    std::unique_ptr<Dialogs> m_ownDialogs;
    QString m_name;
    ResultRowsModel* m_model;
    ResultRowsFilter* m_filter;
    QLineEdit* m_filterBox;
    QCheckBox* m_freeOnly;
    QTableView* m_table;
    QLabel* m_count;
    QPushButton* m_save;
    QPushButton* m_copy;
};

} // namespace vellinor
