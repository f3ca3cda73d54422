#include "watch/notifier.h"

#include "fetch/search_job.h"
#include "net/https_client.h"
#include "net/https_request.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vellinor::watch {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kOpenAction = QStringLiteral("open-registration");

QString titleFor(const StoredChange& c)
{
    switch (c.to) {
    case WatchState::Free:
        return QCoreApplication::translate("Notifier", "%1 is free").arg(c.name);
    case WatchState::TakenAgain:
        return QCoreApplication::translate("Notifier", "%1 was taken again").arg(c.name);
    case WatchState::Expiring:
        return QCoreApplication::translate("Notifier", "%1 is expiring").arg(c.name);
    default:
        break;
    }
    //: %1 is the domain, %2 the name of its state at its registry (such as redemption)
    return QCoreApplication::translate("Notifier", "%1 is in %2").arg(c.name, stateName(c.to));
}

// Whether the receiver took the change: a 2xx status. A long body after it is cut and
// does not undo that.
bool webhookTook(const TransferOutcome& outcome)
{
    const bool complete =
        outcome.error == TransferError::None || outcome.error == TransferError::PageCap;
    return complete && outcome.httpStatus >= 200 && outcome.httpStatus < 300;
}

QString webhookOutcome(const TransferOutcome& outcome)
{
    if (outcome.httpStatus == 0)
        return outcome.detail.isEmpty() ? QStringLiteral("no answer")
                                        : QStringLiteral("no answer (%1)").arg(outcome.detail);
    QString words = QStringLiteral("status %1").arg(outcome.httpStatus);
    if (webhookTook(outcome)) {
        if (outcome.error == TransferError::PageCap)
            words += QStringLiteral(" (the rest of a long answer was not read)");
    } else if (outcome.httpStatus >= 300 && outcome.httpStatus < 400) {
        words += QStringLiteral(" (a redirect, which is not followed for a webhook)");
    } else if (outcome.error != TransferError::None && !outcome.detail.isEmpty()) {
        words += QStringLiteral(" (%1)").arg(outcome.detail);
    }
    return words;
}

} // namespace

QString dateOf(qint64 ms)
{
    if (ms <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date().toString(Qt::ISODate);
}

ChangeText textOf(const StoredChange& change)
{
    ChangeText text;
    text.title = titleFor(change);
    text.body = QCoreApplication::translate("Notifier", "%1: %2 \u2192 %3")
                    .arg(change.name, stateName(change.from), stateName(change.to));
    if (change.drop.known())
        text.body += QCoreApplication::translate("Notifier", "; expected to drop between %1 and %2")
                         .arg(dateOf(change.drop.earliestMs), dateOf(change.drop.latestMs));
    return text;
}

QByteArray webhookBody(const StoredChange& change)
{
    QJsonObject object{
        {QStringLiteral("name"), change.name},
        {QStringLiteral("from"), stateName(change.from)},
        {QStringLiteral("to"), stateName(change.to)},
        {QStringLiteral("at"),
         QDateTime::fromMSecsSinceEpoch(change.atMs, Qt::UTC).toString(Qt::ISODateWithMs)},
        {QStringLiteral("change"), change.id},
    };
    if (change.drop.known()) {
        object.insert(QStringLiteral("dropEarliest"), dateOf(change.drop.earliestMs));
        object.insert(QStringLiteral("dropLatest"), dateOf(change.drop.latestMs));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::function<QUrl(const QString& aceName)> registrationPages(const StorefrontSettings& storefront)
{
    if (isPlaceholderStorefront(storefront.host))
        return nullptr;
    return [storefront](const QString& name) {
        const qsizetype dot = name.indexOf(u'.');
        return QUrl(QString::fromStdString(registrationAddress(
            storefront, name.left(dot).toStdString(), name.mid(dot + 1).toStdString())));
    };
}

bool isWebhookAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

Notifier::Notifier(WatchStore& store, const Clock& clock, NotifierSettings settings,
                   QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(clock)
    , m_settings(std::move(settings))
    , m_bus(std::move(bus))
{
    if (m_bus.isConnected())
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString)));
}

Notifier::~Notifier() = default;

QStringList Notifier::channels() const
{
    QStringList out{QStringLiteral("desktop")};
    if (m_settings.client && isWebhookAddress(m_settings.webhook))
        out.append(QStringLiteral("webhook"));
    if (!m_settings.command.isEmpty())
        out.append(QStringLiteral("command"));
    return out;
}

void Notifier::deliverPending()
{
    if (m_handingOn)
        return;
    // A channel that ends at once (the fallback) must not tell idle before the others of the
    // same change have started.
    m_handingOn = true;
    for (const PendingNotification& p : m_store.pendingNotifications()) {
        // Taken before it is sent: a notification is never sent twice, even across restarts.
        if (!m_store.takeNotification(p.id, m_clock.nowMs()))
            continue;
        ++m_inProgress;
        if (p.channel == u"webhook")
            webhook(p, 1);
        else if (p.channel == u"command")
            command(p);
        else
            desktop(p);
    }
    m_handingOn = false;
    if (m_inProgress == 0)
        QTimer::singleShot(0, this, [this] {
            if (m_inProgress == 0)
                emit idle();
        });
}

void Notifier::done(const PendingNotification& p, bool ok, const QString& detail)
{
    m_store.finishNotification(p.id, ok, detail, m_clock.nowMs());
    emit delivered(p.channel, p.change, ok);
    if (--m_inProgress == 0 && !m_handingOn)
        emit idle();
}

void Notifier::desktop(const PendingNotification& p)
{
    const ChangeText text = textOf(p.change);
    const auto fallback = [this, p, text] {
        if (m_fallback)
            m_fallback(text);
        done(p, true, QStringLiteral("no notification service; shown in its place"));
    };
    QDBusConnectionInterface* busInterface = m_bus.isConnected() ? m_bus.interface() : nullptr;
    if (!busInterface || !busInterface->isServiceRegistered(kService).value()) {
        fallback();
        return;
    }
    QUrl page;
    if (m_settings.registrationPage)
        page = m_settings.registrationPage(p.change.name);
    QStringList actions;
    if (!m_settings.offerActions)
        page = QUrl();
    if (page.isValid() && !page.isEmpty())
        actions << kOpenAction << QCoreApplication::translate("Notifier", "Open registration page");
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Vellinor") << uint(0) << QStringLiteral("vellinor") << text.title
         << text.body << actions << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, p, page, fallback](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    fallback();
                    return;
                }
                if (!page.isEmpty())
                    m_actions.insert(reply.value(), page);
                done(p, true, QStringLiteral("notification %1").arg(reply.value()));
            });
}

void Notifier::actionInvoked(uint id, const QString& actionKey)
{
    const auto found = m_actions.constFind(id);
    if (found == m_actions.cend() || actionKey != kOpenAction)
        return;
    if (m_opener)
        m_opener(found.value());
}

void Notifier::webhook(const PendingNotification& p, int attempt)
{
    auto* request =
        m_settings.client
            ->newPost(m_settings.webhook.toEncoded(), {{"Content-Type", "application/json"}},
                      webhookBody(p.change), 64 * 1024)
            .release();
    request->setParent(this);
    auto* timer = new QTimer(request);
    timer->setSingleShot(true);
    const auto finish = [this, p, attempt, request](bool ok, const QString& outcome) {
        request->deleteLater();
        m_store.recordAttempt(p.id, attempt, outcome, m_clock.nowMs());
        if (ok) {
            done(p, true, outcome);
            return;
        }
        if (attempt >= m_settings.webhookTries) {
            done(p, false, outcome);
            return;
        }
        const qint64 wait = m_settings.webhookBackoffMs << (attempt - 1);
        QTimer::singleShot(wait, this, [this, p, attempt] { webhook(p, attempt + 1); });
    };
    connect(request, &HttpsRequest::ends, this, [timer, finish](const TransferOutcome& outcome) {
        timer->stop();
        finish(webhookTook(outcome), webhookOutcome(outcome));
    });
    connect(timer, &QTimer::timeout, this, [request, finish, this] {
        request->abort();
        finish(
            false,
            QStringLiteral("no answer within %1 seconds").arg(m_settings.webhookTimeoutMs / 1000));
    });
    timer->start(m_settings.webhookTimeoutMs);
    request->start();
}

void Notifier::command(const PendingNotification& p)
{
    auto* process = new QProcess(this);
    process->setProgram(m_settings.command);
    // Run directly: the name and states are arguments, never words for a shell.
    process->setArguments({p.change.name, stateName(p.change.from), stateName(p.change.to)});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // A group of its own, so that a time-out ends whatever the command started too.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    auto finished = std::make_shared<bool>(false);
    const auto finish = [this, p, process, finished](bool ok, const QString& detail) {
        if (*finished)
            return;
        *finished = true;
        process->deleteLater();
        done(p, ok, detail);
    };
    const QString lateWords = QStringLiteral("the command did not end within %1 seconds; it was "
                                             "stopped")
                                  .arg(m_settings.commandTimeoutMs / 1000.0);
    connect(process, &QProcess::finished, this,
            [finish, timedOut, lateWords](int code, QProcess::ExitStatus status) {
                if (*timedOut)
                    finish(false, lateWords);
                else if (status == QProcess::CrashExit)
                    finish(false, QStringLiteral("the command stopped abnormally"));
                else
                    finish(code == 0, QStringLiteral("exit status %1").arg(code));
            });
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false, QStringLiteral("the command could not be started"));
    });
    connect(timer, &QTimer::timeout, this, [process, timedOut] {
        *timedOut = true;
        // The whole group; finished follows once the command itself is gone.
        if (const qint64 pid = process->processId(); pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process->kill();
    });
    timer->start(m_settings.commandTimeoutMs);
    process->start();
}

} // namespace vellinor::watch
