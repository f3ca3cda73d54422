// The Preferences dialog (Ctrl+Comma): the storefront, the registry check, the WHOIS
// servers file and the watchlist's budget, webhook and command. OK checks every value,
// refuses a bad one in the dialog and writes the rest to the preferences file.
#pragma once

#include "app/preferences.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace vellinor {

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    // Shows what the settings file and the preferences file give; writes to the latter.
    PreferencesDialog(QString settingsPath, QString preferencesPath, QWidget* parent = nullptr);

    Preferences shown() const;
    void showValues(const Preferences& preferences);
    QString problem() const;

    void done(int result) override;

signals:
    // The preferences file was written; the values apply from the next search.
    void written(const vellinor::Preferences& preferences);

protected:
    void changeEvent(QEvent* event) override;

private:
    void chooseWhoisFile();
    void showProblem(const QStringList& problems);

    QString m_settingsPath;
    QString m_preferencesPath;
    Preferences m_base; // what the settings file gives without the preferences
    QLineEdit* m_host;
    QLineEdit* m_programId;
    QCheckBox* m_registryCheck;
    QLineEdit* m_whois;
    QSpinBox* m_daily;
    QLineEdit* m_webhook;
    QLineEdit* m_command;
    QLabel* m_problem;
};

} // namespace vellinor
