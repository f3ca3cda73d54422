// The All results window: every result of the last search in one table to sort, filter,
// save as CSV or JSON, and copy for a spreadsheet.
#pragma once

#include "platform/dialogs.h"
#include "results/result_rows.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vellinor {

class Dialogs;

class AllResultsWindow : public QWidget {
    Q_OBJECT
public:
    enum class Format { Csv, Json };

    // A window of its own, kept above its parent, showing the model's rows through a
    // filter; dialogs ask where to save.
    AllResultsWindow(Dialogs& dialogs, ResultModel& model, QWidget* parent);

    // The name the model's rows are for (empty: no search yet), and what their written
    // form holds besides the rows (the name searched, status, registry answers, errors).
    void setReport(const QString& name, RowsReport base);
    const ResultRowsFilter& shown() const { return *m_filter; }

    // Writes the rows shown, in the order shown, as vellinor-cli --registry writes a
    // search; false with the reason in `problem`.
    bool saveTo(const QString& path, Format format, QString* problem = nullptr) const;
    // The rows shown on the clipboard as tab-separated text in the CSV's columns.
    void copyShown() const;

signals:
    // The size the person left the window at, when it is hidden.
    void sizeChosen(const QSize& size);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QLayout* buildFilterRow();
    void buildTable();
    void sizeColumns();
    QLayout* buildButtonRow();
    void addShortcuts();
    void save();
    void updateCount();

    Dialogs& m_dialogs;
    // The save dialog's own, over this window, when the given ones can make them.
    std::unique_ptr<Dialogs> m_ownDialogs;
    QString m_name;
    RowsReport m_base;
    ResultModel* m_model;
    ResultRowsFilter* m_filter;
    QLineEdit* m_filterBox;
    QCheckBox* m_freeOnly;
    QTableView* m_table;
    QLabel* m_count;
    QPushButton* m_save;
    QPushButton* m_copy;
};

} // namespace vellinor
