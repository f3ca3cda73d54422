// The window's remembered currency.
#include "app/window_settings.h"

#include "app/frmhttp.h"
#include "scrape/rules.h"

#include <QComboBox>

#include <memory>

namespace vellinor {

void keepCurrencyBetweenRuns(frmHTTP& window, const QString& path, QStringList& problems)
{
    auto* box = window.findChild<QComboBox*>(QStringLiteral("cbocur"));
    if (!box)
        return;
    if (const auto code = readRememberedCurrency(path, problems)) {
        for (std::string_view item : kCurrencyItems) {
            if (currencyCodeFor(item) == *code) {
                window.setCurrencyText(
                    QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
                break;
            }
        }
    }
    // Typed or picked, the code the currency rule gives for the box's text.
    auto kept = std::make_shared<std::string>(currencyCodeFor(box->currentText().toStdString()));
    QObject::connect(box, &QComboBox::currentTextChanged, &window,
                     [path, kept](const QString& text) {
                         std::string code(currencyCodeFor(text.toStdString()));
                         if (code == *kept)
                             return;
                         *kept = code;
                         rememberCurrency(path, code);
                     });
}

} // namespace vellinor
