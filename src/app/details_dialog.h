// Details…: a result's whole registry record in a dialog of the main window.
#pragma once

#include "registry/verdict.h"

#include <QDialog>

namespace vellinor {

class DetailsDialog final : public QDialog {
    Q_OBJECT
public:
    DetailsDialog(const registry::RegistryResult& result, QWidget* parent);

    // What Copy puts on the clipboard.
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace vellinor
