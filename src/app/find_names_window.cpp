// The Find names window.
#include "app/find_names_window.h"

#include "fetch/search_name.h"
#include "output/row_writer.h"
#include "platform/dialogs.h"
#include "platform/pattern_faults.h"
#include "registry/registry_checker.h"
#include "zone/zone_screen.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace vellinor {

namespace {

// Ticked when the window opens; more are typed beside them.
const char* const kCommonExtensions[] = {"com", "net", "org", "io", "co", "app", "dev"};
constexpr int kTickedAtFirst = 3;

// The generator's parts, as the buttons insert them.
const char* const kPartButtons[] = {"{a-z}",    "{0-9}",    "{a-z0-9}", "{words}",
                                    "{prefix}", "{suffix}", "-?",       "{2}"};

// The rows' model, with the Note column telling which source gave the verdict.
class FoundRowsModel : public ResultRowsModel {
public:
    using ResultRowsModel::ResultRowsModel;
    QStringList sources;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.column() == Note && (role == Qt::DisplayRole || role == SortRole))
            return sources.value(index.row());
        return ResultRowsModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            if (section == Note)
                return QCoreApplication::translate("FindNames", "Source");
            if (section == Verdict)
                return QCoreApplication::translate("FindNames", "Verdict");
        }
        return ResultRowsModel::headerData(section, orientation, role);
    }
};

QString thousands(qulonglong value)
{
    return QLocale(QLocale::English).toString(value);
}

} // namespace

FindNamesWindow::FindNamesWindow(registry::RegistryChecker* checker, Dialogs& dialogs,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_checker(checker)
    , m_dialogs(dialogs)
    , m_model(new FoundRowsModel(this))
    , m_filter(new ResultRowsFilter(this))
{
    setObjectName(QStringLiteral("FindNames"));
    setWindowTitle(tr("Find names - Vellinor"));
    setAttribute(Qt::WA_WindowPropagation);
    m_filter->setSourceModel(m_model);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setTextFormat(Qt::PlainText);
    m_start = new QPushButton(tr("&Start"), this);
    m_start->setObjectName(QStringLiteral("start"));
    connect(m_start, &QPushButton::clicked, this, &FindNamesWindow::start);
    m_stop = new QPushButton(tr("S&top"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setEnabled(false);
    connect(m_stop, &QPushButton::clicked, this, &FindNamesWindow::stop);
    m_freeOnly = new QCheckBox(tr("&Free only"), this);
    m_freeOnly->setObjectName(QStringLiteral("freeOnly"));
    m_freeOnly->setToolTip(tr("Only domains no registry reports as registered."));
    connect(m_freeOnly, &QCheckBox::toggled, m_filter, &ResultRowsFilter::setFreeOnly);

    buildTable();

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setTextVisible(true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);

    m_searchPrices = new QPushButton(tr("Search &Prices"), this);
    m_searchPrices->setObjectName(QStringLiteral("searchPrices"));
    m_searchPrices->setToolTip(
        tr("Runs the storefront's search for the selected name in the main window."));
    m_searchPrices->setEnabled(false);
    connect(m_searchPrices, &QPushButton::clicked, this, [this] {
        if (const QString name = selectedName(); !name.isEmpty())
            emit searchPricesRequested(name);
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_searchPrices->setEnabled(!selectedName().isEmpty()); });
    m_save = new QPushButton(tr("Sa&ve..."), this);
    m_save->setObjectName(QStringLiteral("save"));
    connect(m_save, &QPushButton::clicked, this, &FindNamesWindow::save);
    m_copy = new QPushButton(tr("&Copy"), this);
    m_copy->setObjectName(QStringLiteral("copy"));
    connect(m_copy, &QPushButton::clicked, this, &FindNamesWindow::copyShown);

    auto* run = new QHBoxLayout;
    run->addWidget(m_count, 1);
    run->addWidget(m_freeOnly);
    run->addWidget(m_start);
    run->addWidget(m_stop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_searchPrices);
    bottom->addWidget(m_save);
    bottom->addWidget(m_copy);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildPatternRow());
    layout->addWidget(buildExtensionRow());
    layout->addLayout(run);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    layout->addLayout(bottom);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { m_running ? stop() : (void)close(); });
    m_refresh.setInterval(200);
    connect(&m_refresh, &QTimer::timeout, this, &FindNamesWindow::showProgress);
    resize(720, 520);
    updateCount();
    showProgress();
}

FindNamesWindow::~FindNamesWindow()
{
    stop();
}

void FindNamesWindow::buildTable()
{
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setAccessibleName(tr("Domains found"));
    m_table->setModel(m_filter);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(-1, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (const int hidden :
         {ResultRowsModel::Section, ResultRowsModel::Price, ResultRowsModel::Currency})
        m_table->hideColumn(hidden);
    const QFontMetrics metrics = m_table->fontMetrics();
    m_table->setColumnWidth(ResultRowsModel::Domain,
                            metrics.horizontalAdvance(QStringLiteral("fastcars2009.co.uk__")));
    m_table->setColumnWidth(ResultRowsModel::Verdict,
                            metrics.horizontalAdvance(QStringLiteral("not registered____")));
    m_table->setColumnWidth(ResultRowsModel::Note,
                            metrics.horizontalAdvance(QStringLiteral("whois____")));
}

QWidget* FindNamesWindow::buildPatternRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pattern = new QLineEdit(row);
    m_pattern->setObjectName(QStringLiteral("pattern"));
    m_pattern->setAccessibleName(tr("Pattern"));
    m_pattern->setPlaceholderText(tr("A pattern such as fast{a-z}{2} or get-?{words}"));
    connect(m_pattern, &QLineEdit::textChanged, this, &FindNamesWindow::updateCount);
    connect(m_pattern, &QLineEdit::returnPressed, this, &FindNamesWindow::start);
    layout->addWidget(m_pattern);
    auto* parts = new QHBoxLayout;
    for (const char* part : kPartButtons) {
        auto* button = new QPushButton(QString::fromLatin1(part), row);
        button->setObjectName(QStringLiteral("part ") + QString::fromLatin1(part));
        button->setToolTip(tr("Inserts %1 into the pattern.").arg(QLatin1String(part)));
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, [this, part] {
            m_pattern->insert(QString::fromLatin1(part));
            m_pattern->setFocus();
        });
        parts->addWidget(button);
    }
    parts->addStretch(1);
    layout->addLayout(parts);
    return row;
}

QWidget* FindNamesWindow::buildExtensionRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const char* extension : kCommonExtensions) {
        auto* box = new QCheckBox(QLatin1Char('.') + QString::fromLatin1(extension), row);
        box->setObjectName(QStringLiteral("extension ") + QString::fromLatin1(extension));
        box->setChecked(i++ < kTickedAtFirst);
        connect(box, &QCheckBox::toggled, this, &FindNamesWindow::updateCount);
        m_extensionBoxes.append(box);
        layout->addWidget(box);
    }
    m_moreExtensions = new QLineEdit(row);
    m_moreExtensions->setObjectName(QStringLiteral("moreExtensions"));
    m_moreExtensions->setAccessibleName(tr("More extensions"));
    m_moreExtensions->setPlaceholderText(tr("more: de, shop, ..."));
    connect(m_moreExtensions, &QLineEdit::textChanged, this, &FindNamesWindow::updateCount);
    layout->addWidget(m_moreExtensions, 1);
    return row;
}

void FindNamesWindow::setChecker(registry::RegistryChecker* checker)
{
    if (m_running || checker == m_checker)
        return;
    if (m_checker)
        m_checker->disconnect(this);
    m_checker = checker;
    updateCount();
}

void FindNamesWindow::setPattern(const QString& pattern)
{
    m_pattern->setText(pattern);
}

QStringList FindNamesWindow::extensions() const
{
    QStringList all;
    for (const QCheckBox* box : m_extensionBoxes)
        if (box->isChecked())
            all.append(box->text().mid(1));
    for (QString typed : m_moreExtensions->text().split(
             QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        typed = typed.toLower();
        while (typed.startsWith(QLatin1Char('.')))
            typed.remove(0, 1);
        if (!typed.isEmpty() && !typed.contains(QLatin1Char('/')))
            all.append(typed);
    }
    all.removeDuplicates();
    return all;
}

void FindNamesWindow::updateCount()
{
    names::PatternError error;
    const std::optional<names::Pattern> pattern =
        names::Pattern::parse(m_pattern->text().toStdString(), &error);
    const auto extensionCount = qulonglong(extensions().size());
    if (m_pattern->text().isEmpty()) {
        m_count->setText(tr("Type a pattern, or put it together from the parts."));
    } else if (!pattern) {
        m_count->setText(tr("The pattern cannot be read %1.")
                             .arg(patternFaultText(int(error.fault), error.column, error.arguments,
                                                   error.reason)));
    } else {
        const names::NameCount count = pattern->count();
        const bool tooMany = count.overflow || extensionCount == 0 ||
                             count.value > kMostDomains / std::max<qulonglong>(extensionCount, 1);
        QString text = tr("%1 names under %2 extensions")
                           .arg(QString::fromStdString(count.text()))
                           .arg(extensionCount);
        if (!count.overflow && count.value <= ~0ull / std::max<qulonglong>(extensionCount, 1))
            text += tr(": %1 domains").arg(thousands(count.value * extensionCount));
        if (tooMany && extensionCount > 0)
            text += tr(", more than %1 at once").arg(thousands(kMostDomains));
        m_count->setText(text + QLatin1Char('.'));
    }
    m_start->setEnabled(
        !m_running && pattern && extensionCount > 0 && m_checker &&
        !pattern->count().exceeds(kMostDomains / std::max<qulonglong>(extensionCount, 1)));
}

void FindNamesWindow::start()
{
    if (m_running || !m_checker)
        return;
    std::optional<names::Pattern> pattern = names::Pattern::parse(m_pattern->text().toStdString());
    m_runExtensions = extensions();
    if (!pattern || m_runExtensions.isEmpty())
        return;
    const qulonglong perName = qulonglong(m_runExtensions.size());
    if (pattern->count().exceeds(kMostDomains / perName))
        return;
    m_total = pattern->count().value * perName;
    m_generator = std::make_unique<names::NameGenerator>(std::move(*pattern));
    m_nextExtension = 0;
    m_done = m_leftOut = 0;
    m_namesEnded = false;
    openZones();
    m_rows.clear();
    static_cast<FoundRowsModel*>(m_model)->sources.clear();
    m_model->setRows({});
    m_running = true;
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    m_clock.start();
    m_refresh.start();
    pump();
    showProgress();
}

void FindNamesWindow::pump()
{
    if (m_running && !m_checker)
        return end(tr("The registry check is turned off"));
    // Names the rules refuse are skipped a bounded number at a time.
    int skipped = 0;
    while (m_running && m_pending.size() < kInFlight && skipped < 4096) {
        if (m_nextExtension == 0) {
            std::string_view made;
            if (!m_generator->next(made)) {
                m_namesEnded = true;
                break;
            }
            if (madeNameProblem(made, true)) {
                ++m_leftOut;
                ++skipped;
                m_done += qulonglong(m_runExtensions.size());
                continue;
            }
            m_name = QString::fromUtf8(made.data(), qsizetype(made.size()));
        }
        const QString domain = m_name + QLatin1Char('.') + m_runExtensions.at(m_nextExtension);
        m_nextExtension = (m_nextExtension + 1) % int(m_runExtensions.size());
        if (settleByZones(domain)) {
            ++skipped;
            continue;
        }
        registry::RegistryCheck* check = m_checker->start(domain, registry::Priority::Background);
        const int id = check->id();
        m_pending.insert(id, check);
        connect(check, &registry::RegistryCheck::finished, this,
                [this, id](const registry::RegistryResult& result) { onChecked(id, result); });
    }
    if (m_running && m_namesEnded && m_pending.isEmpty())
        end(QString());
    else if (m_running && skipped >= 4096)
        QTimer::singleShot(0, this, &FindNamesWindow::pump);
}

void FindNamesWindow::onChecked(int id, const registry::RegistryResult& result)
{
    if (!m_pending.remove(id))
        return;
    ++m_asked;
    addRow(result);
    pump();
}

void FindNamesWindow::addRow(const registry::RegistryResult& result)
{
    ResultRow made;
    made.tree = RowTree::None;
    made.origin = RowOrigin::Generator;
    made.domain = result.domain.toStdString();
    made.caption = (result.domain + QStringLiteral(" - ") + result.describe()).toStdString();
    m_rows.append(tableRow(std::move(made), &result));
    static_cast<FoundRowsModel*>(m_model)->sources.append(result.source);
    ++m_done;
}

void FindNamesWindow::showProgress()
{
    if (m_model->rowCount() != m_rows.size())
        m_model->setRows(m_rows);
    m_progress->setMaximum(int(std::min<qulonglong>(m_total, kMostDomains)));
    m_progress->setValue(int(std::min(m_done, m_total)));
    const bool any = !m_rows.isEmpty();
    m_save->setEnabled(any);
    m_copy->setEnabled(any);
    if (!m_running)
        return;
    QString text = tr("%1 of %2 domains checked").arg(thousands(m_done), thousands(m_total));
    const double seconds = double(m_clock.elapsed()) / 1000.0;
    if (m_done > 0 && seconds > 0.5) {
        const auto left = qint64(double(m_total - m_done) * seconds / double(m_done) + 0.5);
        text += tr(", %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    if (m_leftOut > 0)
        text += tr("; %1 names left out by the name rules").arg(thousands(m_leftOut));
    m_status->setText(text + zonesLine() + QLatin1Char('.'));
}

void FindNamesWindow::stop()
{
    if (!m_running)
        return;
    for (const QPointer<registry::RegistryCheck>& check : std::as_const(m_pending))
        if (check) {
            check->disconnect(this);
            check->cancel();
        }
    m_pending.clear();
    end(tr("Stopped"));
}

void FindNamesWindow::end(const QString& why)
{
    m_running = false;
    m_refresh.stop();
    m_stop->setEnabled(false);
    showProgress();
    QString text = why.isEmpty() ? tr("Done") : why;
    text += tr(": %1 of %2 domains checked").arg(thousands(m_done), thousands(m_total));
    if (m_leftOut > 0)
        text += tr("; %1 names left out by the name rules").arg(thousands(m_leftOut));
    m_status->setText(text + zonesLine() + QLatin1Char('.'));
    updateCount();
    emit finished();
}

QString FindNamesWindow::selectedName() const
{
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return {};
    const int row = m_filter->mapToSource(selected.first()).row();
    const QString domain = m_model->rows().value(row).domain;
    return domain.section(QLatin1Char('.'), 0, 0);
}

bool FindNamesWindow::saveTo(const QString& path, bool json, QString* problem) const
{
    // The report points into the rows' verdicts: the rows outlive it.
    const QList<TableRow> rows = m_filter->shownRows();
    return saveReport(path, rowsReport(writtenBase(), rows), json, QStringLiteral("domains"),
                      problem);
}

void FindNamesWindow::copyShown() const
{
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(rowsTabText(rowsReport(writtenBase(), m_filter->shownRows()))));
}

RowsReport FindNamesWindow::writtenBase() const
{
    // The registry's answers are the rows' own: each row carries its verdict.
    RowsReport base;
    base.name = m_pattern->text().toStdString();
    base.status = m_running ? "partial" : "complete";
    base.withRegistry = true;
    return base;
}

void FindNamesWindow::save()
{
    const QStringList filters{tr("CSV (*.csv)"), tr("JSON (*.json)")};
    m_dialogs.saveFile(tr("Save domains"), QStringLiteral("found-names.csv"), filters,
                       [this](const std::optional<QString>& path) {
                           if (!path || path->isEmpty())
                               return;
                           QString problem;
                           if (!saveTo(*path,
                                       path->endsWith(QLatin1String(".json"), Qt::CaseInsensitive),
                                       &problem))
                               m_dialogs.message(tr("Vellinor"), problem);
                       });
}

} // namespace vellinor
