// The All results window.
#include "results/all_results_window.h"

#include "platform/dialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace vellinor {

namespace {

//: The program's name, as the title of its message boxes
QString title()
{
    return QCoreApplication::translate("AllResults", "Vellinor");
}

// A file name made of the searched name: letters, digits, dots and hyphens only.
QString fileStem(const QString& name)
{
    QString stem;
    for (const QChar c : name.left(60)) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.'))
            stem.append(c);
        else if (!stem.endsWith(QLatin1Char('-')))
            stem.append(QLatin1Char('-'));
    }
    while (stem.startsWith(QLatin1Char('.')) || stem.startsWith(QLatin1Char('-')))
        stem.remove(0, 1);
    return stem.isEmpty() ? QStringLiteral("results") : stem + QStringLiteral("-results");
}

} // namespace

AllResultsWindow::AllResultsWindow(Dialogs& dialogs, ResultModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_dialogs(dialogs)
    , m_ownDialogs(dialogs.forWindow(this))
    , m_model(&model)
    , m_filter(new ResultRowsFilter(this))
{
    setObjectName(QStringLiteral("AllResults"));
    setWindowTitle(QCoreApplication::translate("AllResults", "All results - Vellinor"));
    // The main window's palette reaches this one too, dark or light.
    setAttribute(Qt::WA_WindowPropagation);
    m_filter->setSourceModel(m_model);
    connect(m_model, &QAbstractItemModel::modelReset, this, &AllResultsWindow::updateCount);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &AllResultsWindow::updateCount);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &AllResultsWindow::updateCount);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &AllResultsWindow::updateCount);

    QLayout* top = buildFilterRow();
    buildTable();
    QLayout* bottom = buildButtonRow();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
    addShortcuts();

    resize(760, 420);
    updateCount();
}

// The filter's text box and the Free only box, over the table.
QLayout* AllResultsWindow::buildFilterRow()
{
    m_filterBox = new QLineEdit(this);
    m_filterBox->setObjectName(QStringLiteral("filter"));
    m_filterBox->setPlaceholderText(
        QCoreApplication::translate("AllResults", "Filter by domain or section (Ctrl+F)"));
    m_filterBox->setAccessibleName(QCoreApplication::translate("AllResults", "Filter"));
    m_filterBox->setAccessibleDescription(QCoreApplication::translate(
        "AllResults", "Shows only the results whose domain or section holds this text."));
    m_filterBox->setClearButtonEnabled(true);
    connect(m_filterBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter->setText(text);
        updateCount();
    });

    m_freeOnly = new QCheckBox(QCoreApplication::translate("AllResults", "&Free only"), this);
    m_freeOnly->setObjectName(QStringLiteral("freeOnly"));
    m_freeOnly->setAccessibleName(QCoreApplication::translate("AllResults", "Free only"));
    m_freeOnly->setToolTip(QCoreApplication::translate(
        "AllResults", "Only names the storefront offers and no registry reports as registered."));
    connect(m_freeOnly, &QCheckBox::toggled, this, [this](bool on) {
        m_filter->setFreeOnly(on);
        updateCount();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(m_filterBox, 1);
    top->addWidget(m_freeOnly);
    return top;
}

void AllResultsWindow::buildTable()
{
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setAccessibleName(QCoreApplication::translate("AllResults", "All results"));
    m_table->setModel(m_filter);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(-1, Qt::AscendingOrder); // the trees' order until asked
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    sizeColumns();
}

// Wide enough for a sample of each column's longest usual text.
void AllResultsWindow::sizeColumns()
{
    const QFontMetrics metrics = m_table->fontMetrics();
    const auto width = [&metrics](const char* sample) {
        return metrics.horizontalAdvance(QLatin1String(sample)) + 16;
    };
    m_table->setColumnWidth(ResultRowsModel::Domain, width("fastcars2009.co.uk__"));
    m_table->setColumnWidth(ResultRowsModel::Section, width("International"));
    m_table->setColumnWidth(ResultRowsModel::Price, width("1,234,567.00"));
    m_table->setColumnWidth(ResultRowsModel::Currency, width("Currency"));
    m_table->setColumnWidth(ResultRowsModel::Note, width("taken, back-order___"));
    m_table->setColumnWidth(ResultRowsModel::Verdict, width("not registered_"));
}

// The count of rows shown, Save, Copy and Close, under the table.
QLayout* AllResultsWindow::buildButtonRow()
{
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setTextFormat(Qt::PlainText);

    m_save = new QPushButton(QCoreApplication::translate("AllResults", "&Save..."), this);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setAccessibleName(QCoreApplication::translate("AllResults", "Save"));
    m_save->setToolTip(
        QCoreApplication::translate("AllResults", "Writes the rows shown to a CSV or JSON file."));
    connect(m_save, &QPushButton::clicked, this, &AllResultsWindow::save);
    m_copy = new QPushButton(QCoreApplication::translate("AllResults", "&Copy"), this);
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setAccessibleName(QCoreApplication::translate("AllResults", "Copy"));
    m_copy->setToolTip(QCoreApplication::translate(
        "AllResults", "Puts the rows shown on the clipboard, in columns for a spreadsheet."));
    connect(m_copy, &QPushButton::clicked, this, &AllResultsWindow::copyShown);
    auto* close = new QPushButton(QCoreApplication::translate("AllResults", "Close"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    bottom->addWidget(m_save);
    bottom->addWidget(m_copy);
    bottom->addWidget(close);
    return bottom;
}

void AllResultsWindow::addShortcuts()
{
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_filterBox->setFocus(Qt::ShortcutFocusReason);
        m_filterBox->selectAll();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void AllResultsWindow::setReport(const QString& name, RowsReport base)
{
    m_name = name;
    m_base = std::move(base);
    // Only the name, status and answers are kept: the rows' verdicts point into a search
    // that a later one replaces, and the saved rows are the table's own.
    m_base.rows.clear();
    m_base.withRegistry = true;
    updateCount();
}

void AllResultsWindow::updateCount()
{
    const int all = int(std::count_if(m_model->rows().begin(), m_model->rows().end(),
                                      [](const TableRow& row) { return !row.domain.isEmpty(); }));
    const int shown = m_filter->rowCount();
    QString text;
    if (m_name.isEmpty())
        text = QCoreApplication::translate("AllResults", "No search yet.");
    else if (shown == all)
        text = QCoreApplication::translate("AllResults", "%1 results for %2.").arg(all).arg(m_name);
    else
        text = QCoreApplication::translate("AllResults", "%1 of %2 results for %3.")
                   .arg(shown)
                   .arg(all)
                   .arg(m_name);
    m_count->setText(text);
    m_save->setEnabled(shown > 0);
    m_copy->setEnabled(shown > 0);
}

bool AllResultsWindow::saveTo(const QString& path, Format format, QString* problem) const
{
    // The report points into the rows' verdicts: the rows outlive it.
    const QList<TableRow> shown = m_filter->shownRows();
    return saveReport(path, rowsReport(m_base, shown), format == Format::Json,
                      QStringLiteral("results"), problem);
}

void AllResultsWindow::copyShown() const
{
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(rowsTabText(rowsReport(m_base, m_filter->shownRows()))));
}

void AllResultsWindow::save()
{
    const QStringList filters{QCoreApplication::translate("AllResults", "CSV (*.csv)"),
                              QCoreApplication::translate("AllResults", "JSON (*.json)")};
    Dialogs& asking = m_ownDialogs ? *m_ownDialogs : m_dialogs;
    asking.saveFile(QCoreApplication::translate("AllResults", "Save results"),
                    fileStem(m_name) + QStringLiteral(".csv"), filters,
                    [this, &asking](const std::optional<QString>& path) {
                        if (!path || path->isEmpty())
                            return;
                        const Format format =
                            path->endsWith(QLatin1String(".json"), Qt::CaseInsensitive)
                                ? Format::Json
                                : Format::Csv;
                        QString problem;
                        if (!saveTo(*path, format, &problem))
                            asking.message(title(), problem);
                    });
}

void AllResultsWindow::hideEvent(QHideEvent* event)
{
    emit sizeChosen(size());
    QWidget::hideEvent(event);
}

} // namespace vellinor
