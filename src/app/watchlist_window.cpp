#include "app/watchlist_window.h"

#include "fetch/search_name.h"
#include "results/theme.h"
#include "watch/notifier.h"
#include "watch/watcher.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

namespace vellinor {

namespace {

QString whenOf(qint64 ms)
{
    if (ms <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
        .toString(QCoreApplication::translate("Watchlist", "yyyy-MM-dd HH:mm"));
}

// A cell that sorts by its key (a time or a text) and shows its words.
QTableWidgetItem* cell(const QString& text, const QVariant& key)
{
    auto* item = new QTableWidgetItem(text);
    item->setData(Qt::UserRole, key);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

class SortedItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant a = data(Qt::UserRole);
        const QVariant b = other.data(Qt::UserRole);
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
            return a.toLongLong() < b.toLongLong();
        return QTableWidgetItem::operator<(other);
    }
};

QTableWidgetItem* timeCell(const QString& text, qint64 key)
{
    auto* item = new SortedItem(text);
    item->setData(Qt::UserRole, QVariant::fromValue<qint64>(key));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// What a row's State column says: the state, and why when the last answer was unknown.
QString stateText(const watch::WatchedName& n)
{
    const QString state = watch::stateName(n.state.state);
    if (!n.state.reason.isEmpty())
        return QStringLiteral("%1 (%2)").arg(state, n.state.reason);
    // Unknown after an answer: say so, rather than nothing (before one it needs no reason).
    if (n.state.state != watch::WatchState::Unknown || !n.lastCheckMs)
        return state;
    return QCoreApplication::translate("Watchlist", "%1 (no clear answer yet)").arg(state);
}

} // namespace

QColor WatchlistWindow::problemInk(const QPalette& palette)
{
    return vellinor::problemInk(palette);
}

WatchlistWindow::WatchlistWindow(watch::Watcher& watcher, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_watcher(watcher)
    , m_table(new QTableWidget(this))
    , m_nameEdit(new QLineEdit(this))
    , m_add(new QPushButton(tr("&Watch"), this))
    , m_remove(new QPushButton(tr("&Remove"), this))
    , m_check(new QPushButton(tr("&Check now"), this))
    , m_message(new QLabel(this))
{
    setWindowTitle(tr("Watchlist"));
    m_nameEdit->setPlaceholderText(tr("A domain name to watch, such as example.com"));
    m_nameEdit->setClearButtonEnabled(true);

    m_table->setColumnCount(6);
    m_table->setHorizontalHeaderLabels({tr("Name"), tr("State"), tr("Expires"), tr("Drop window"),
                                        tr("Last check"), tr("Next check")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(NameColumn, Qt::AscendingOrder);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setAlternatingRowColors(true);

    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);

    auto* top = new QHBoxLayout;
    top->addWidget(m_nameEdit, 1);
    top->addWidget(m_add);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_message, 1);
    bottom->addWidget(m_check);
    bottom->addWidget(m_remove);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);

    connect(m_add, &QPushButton::clicked, this, [this] {
        if (watch(m_nameEdit->text()))
            m_nameEdit->clear();
    });
    connect(m_nameEdit, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    connect(m_remove, &QPushButton::clicked, this, &WatchlistWindow::removeSelected);
    connect(m_check, &QPushButton::clicked, this, &WatchlistWindow::checkSelected);
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool any = !selectedNames().isEmpty();
        m_remove->setEnabled(any);
        m_check->setEnabled(any);
    });
    connect(&m_watcher, &watch::Watcher::recorded, this, [this] { refresh(); });
    connect(&m_watcher, &watch::Watcher::passFinished, this, [this] {
        refresh();
        updateBusy();
    });
    connect(&m_watcher, &watch::Watcher::failed, this,
            [this](const QString& text) { setMessage(text, true); });

    // Escape closes the window, as it closes a dialog.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    refresh();
    m_remove->setEnabled(false);
    m_check->setEnabled(false);
    resize(880, 360);
    setFocusProxy(m_nameEdit);
}

void WatchlistWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened to watch a name, most often: the name box has the keys.
    m_nameEdit->setFocus(Qt::ActiveWindowFocusReason);
}

void WatchlistWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        setMessage(m_message->text(), m_problem);
}

bool WatchlistWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Delete on the table removes the selected names, as the Remove button does.
    if (watched == m_table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
        removeSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString WatchlistWindow::message() const
{
    return m_message->text();
}

void WatchlistWindow::setMessage(const QString& text, bool problem)
{
    m_message->setText(text);
    m_problem = problem;
    QPalette look = palette();
    if (problem)
        look.setColor(QPalette::WindowText, problemInk(palette()));
    m_message->setPalette(look);
}

bool WatchlistWindow::watch(const QString& name)
{
    QString words;
    switch (m_watcher.add(name, &words)) {
    case watch::Watcher::Added::Added:
        // The person wants to know where the name stands now, not at the next scheduled run.
        m_watcher.checkNow(name);
        setMessage(tr("Watching %1; checking it now.").arg(watch::watchNameOf(name).ace), false);
        refresh();
        updateBusy();
        return true;
    case watch::Watcher::Added::AlreadyWatched:
        setMessage(shownNameProblem(words), false);
        return true;
    case watch::Watcher::Added::Refused:
    case watch::Watcher::Added::Failed:
        break;
    }
    setMessage(shownNameProblem(words), true);
    return false;
}

QStringList WatchlistWindow::selectedNames() const
{
    QStringList names;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows(NameColumn))
        names.append(index.data(Qt::UserRole).toString());
    return names;
}

void WatchlistWindow::removeSelected()
{
    const QStringList names = selectedNames();
    for (const QString& name : names)
        m_watcher.remove(name);
    if (!names.isEmpty())
        setMessage(tr("Removed %1.").arg(names.join(QStringLiteral(", "))), false);
    refresh();
}

void WatchlistWindow::checkSelected()
{
    for (const QString& name : selectedNames())
        m_watcher.checkNow(name);
    updateBusy();
}

void WatchlistWindow::updateBusy()
{
    const bool busy = m_watcher.running();
    if (busy == m_busyCursor)
        return;
    m_busyCursor = busy;
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void WatchlistWindow::refresh()
{
    const QStringList selected = selectedNames();
    std::vector<watch::WatchedName> names;
    for (const auto& [id, n] : m_watcher.names())
        names.push_back(n);
    m_table->setSortingEnabled(false);
    m_table->clearContents();
    m_table->setRowCount(int(names.size()));
    for (int row = 0; row < int(names.size()); ++row) {
        const watch::WatchedName& n = names[std::size_t(row)];
        const QString state = stateText(n);
        // A free name has no expiry: the last one an answer gave is the old registration's.
        const QString expires =
            n.state.state == watch::WatchState::Free ? QString() : n.state.expires;
        const QString drop = n.state.drop.known() ? QStringLiteral("%1 \u2013 %2")
                                                        .arg(watch::dateOf(n.state.drop.earliestMs),
                                                             watch::dateOf(n.state.drop.latestMs))
                                                  : QString();
        m_table->setItem(row, NameColumn, cell(n.display.isEmpty() ? n.name : n.display, n.name));
        m_table->setItem(row, StateColumn, cell(state, int(n.state.state)));
        m_table->setItem(row, ExpiresColumn, cell(expires, expires));
        m_table->setItem(row, DropColumn, timeCell(drop, n.state.drop.earliestMs));
        m_table->setItem(
            row, LastColumn,
            timeCell(n.lastCheckMs ? whenOf(n.lastCheckMs) : tr("never"), n.lastCheckMs));
        m_table->setItem(row, NextColumn, timeCell(whenOf(n.nextCheckMs), n.nextCheckMs));
        if (selected.contains(n.name))
            m_table->selectRow(row);
    }
    m_table->setSortingEnabled(true);
    m_table->resizeColumnsToContents();
}

} // namespace vellinor
