// The Preferences dialog.
#include "app/preferences_dialog.h"

#include "results/theme.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vellinor {

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& accessible)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessible);
    edit->setMinimumWidth(320);
    return edit;
}

// Said under the form when the environment takes the place of what is set here.
QString environmentNote()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList set;
    for (const char* variable : {kStorefrontVariable, kProgramIdVariable})
        if (!environment.value(QLatin1String(variable)).isEmpty())
            set.append(QLatin1String(variable));
    if (set.isEmpty())
        return {};
    return QCoreApplication::translate(
               "Preferences", "%1 set in the environment takes the place of the value here.")
        .arg(set.join(QCoreApplication::translate("Preferences", " and ")));
}

} // namespace

PreferencesDialog::PreferencesDialog(QString settingsPath, QString preferencesPath, QWidget* parent)
    : QDialog(parent)
    , m_settingsPath(std::move(settingsPath))
    , m_preferencesPath(std::move(preferencesPath))
    , m_base(preferencesOf(m_settingsPath))
    , m_host(lineEdit(this, "host", QCoreApplication::translate("Preferences", "Storefront host")))
    , m_programId(lineEdit(this, "programId",
                           QCoreApplication::translate("Preferences", "Reseller program id")))
    , m_registryCheck(new QCheckBox(
          QCoreApplication::translate("Preferences", "&Check the results at their registries"),
          this))
    , m_whois(lineEdit(this, "whoisServers",
                       QCoreApplication::translate("Preferences", "WHOIS servers file")))
    , m_daily(new QSpinBox(this))
    , m_webhook(lineEdit(this, "webhook", QCoreApplication::translate("Preferences", "Webhook")))
    , m_command(lineEdit(this, "command", QCoreApplication::translate("Preferences", "Command")))
    , m_problem(new QLabel(this))
{
    setObjectName(QStringLiteral("Preferences"));
    setWindowTitle(QCoreApplication::translate("Preferences", "Preferences - Vellinor"));
    m_host->setPlaceholderText(QCoreApplication::translate("Preferences", "HOST or HOST:PORT"));
    m_registryCheck->setObjectName(QStringLiteral("registryCheck"));
    m_whois->setPlaceholderText(QCoreApplication::translate("Preferences", "the built-in table"));
    auto* browse =
        new QPushButton(QCoreApplication::translate("Preferences", "&Browse\u2026"), this);
    browse->setObjectName(QStringLiteral("browseWhois"));
    connect(browse, &QPushButton::clicked, this, &PreferencesDialog::chooseWhoisFile);
    auto* whoisRowWidget = new QWidget(this);
    auto* whoisRow = new QHBoxLayout(whoisRowWidget);
    whoisRow->setContentsMargins(0, 0, 0, 0);
    whoisRow->addWidget(m_whois, 1);
    whoisRow->addWidget(browse);
    m_daily->setObjectName(QStringLiteral("dailyRequests"));
    m_daily->setAccessibleName(
        QCoreApplication::translate("Preferences", "Watch budget, requests a day"));
    m_daily->setRange(1, 1000000);
    m_webhook->setPlaceholderText(
        QCoreApplication::translate("Preferences", "https://\u2026 (none)"));
    m_command->setPlaceholderText(QCoreApplication::translate(
        "Preferences", "a program run with the name, old and new state"));

    auto* form = new QFormLayout;
    form->addRow(QCoreApplication::translate("Preferences", "Storefront &host:"), m_host);
    form->addRow(QCoreApplication::translate("Preferences", "Reseller &program id:"), m_programId);
    form->addRow(QString(), m_registryCheck);
    form->addRow(QCoreApplication::translate("Preferences", "&WHOIS servers file:"),
                 whoisRowWidget);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(whoisRowWidget)))
        label->setBuddy(m_whois);
    form->addRow(QCoreApplication::translate("Preferences", "Watch &budget (requests a day):"),
                 m_daily);
    form->addRow(QCoreApplication::translate("Preferences", "Web&hook:"), m_webhook);
    form->addRow(QCoreApplication::translate("Preferences", "Co&mmand:"), m_command);

    QString shownPath = QDir::toNativeSeparators(m_preferencesPath);
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    if (shownPath.startsWith(home + QDir::separator()))
        shownPath = QLatin1Char('~') + shownPath.mid(home.size());
    auto* note = new QLabel(QCoreApplication::translate(
                                "Preferences", "Written to %1; they apply from the next search.")
                                .arg(shownPath),
                            this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    if (const QString env = environmentNote(); !env.isEmpty()) {
        auto* envNote = new QLabel(env, this);
        envNote->setTextFormat(Qt::PlainText);
        envNote->setWordWrap(true);
        layout->addWidget(envNote);
    }
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    showValues(preferencesOf(m_settingsPath, m_preferencesPath));
}

Preferences PreferencesDialog::shown() const
{
    Preferences p;
    p.host = m_host->text().trimmed();
    p.programId = m_programId->text().trimmed();
    p.registryCheck = m_registryCheck->isChecked();
    p.whoisServers = m_whois->text().trimmed();
    p.dailyRequests = m_daily->value();
    p.webhook = m_webhook->text().trimmed();
    p.command = m_command->text().trimmed();
    return p;
}

void PreferencesDialog::showValues(const Preferences& p)
{
    m_host->setText(p.host);
    m_programId->setText(p.programId);
    m_registryCheck->setChecked(p.registryCheck);
    m_whois->setText(p.whoisServers);
    m_daily->setValue(p.dailyRequests);
    m_webhook->setText(p.webhook);
    m_command->setText(p.command);
}

QString PreferencesDialog::problem() const
{
    return m_problem->isVisible() || !m_problem->text().isEmpty() ? m_problem->text() : QString();
}

void PreferencesDialog::done(int result)
{
    if (result != QDialog::Accepted)
        return QDialog::done(result);
    const Preferences chosen = shown();
    const QStringList problems = preferenceProblems(chosen, m_base);
    if (!problems.isEmpty())
        return showProblem(problems);
    QString why;
    if (!writePreferences(m_preferencesPath, chosen, m_base, &why))
        return showProblem({why});
    m_problem->clear();
    m_problem->hide();
    emit written(chosen);
    QDialog::done(result);
}

void PreferencesDialog::showProblem(const QStringList& problems)
{
    m_problem->setText(problems.join(QLatin1Char('\n')));
    m_problem->setAccessibleName(m_problem->text());
    QPalette look = palette();
    look.setColor(QPalette::WindowText, problemInk(palette()));
    m_problem->setPalette(look);
    m_problem->show();
}

void PreferencesDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_problem->text().isEmpty()) {
        QPalette look = palette();
        look.setColor(QPalette::WindowText, problemInk(palette()));
        m_problem->setPalette(look);
    }
}

void PreferencesDialog::chooseWhoisFile()
{
    auto* dialog =
        new QFileDialog(this, QCoreApplication::translate("Preferences", "WHOIS servers file"),
                        QFileInfo(m_whois->text()).absolutePath());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& file) { m_whois->setText(file); });
    dialog->open();
}

} // namespace vellinor
