// A registry verdict as a result tree's row shows it.
#include "results/result_tree_model.h"

#include <QCoreApplication>
#include <QTextDocument>

namespace vellinor {

namespace {

// What a row's tooltip and accessible description say of a verdict, once.
QString verdictLine(const registry::RegistryResult& result)
{
    switch (result.verdict) {
    case registry::Verdict::NotRegistered:
        // "not registered", "(not confirmed by DNS)" or "(confirming…)", as everywhere.
        return QCoreApplication::translate("frmHTTP", "Registry: ") + result.describe();
    case registry::Verdict::Registered:
        return result.expires.isEmpty()
                   ? QCoreApplication::translate("frmHTTP", "Registry: registered")
                   : QCoreApplication::translate("frmHTTP", "Registry: registered, expires %1")
                         .arg(result.expires);
    case registry::Verdict::Unknown:
        break;
    }
    return QCoreApplication::translate("frmHTTP", "Registry: no answer (%1)").arg(result.reason);
}

VerdictMark markOf(const registry::RegistryResult& result)
{
    switch (registry::checkState(result)) {
    case registry::CheckState::Checking:
        return VerdictMark::Checking;
    case registry::CheckState::Registered:
        return VerdictMark::Registered;
    case registry::CheckState::NotRegisteredConfirmed:
        return VerdictMark::NotRegistered;
    case registry::CheckState::NotRegisteredUnconfirmed:
        return VerdictMark::NotConfirmed;
    case registry::CheckState::Unknown:
        break;
    }
    return VerdictMark::Unknown;
}

// The mark's tooltip first says why a row is struck out or marked as disagreeing.
QString markTip(const QString& words, bool struckOut, bool disagree)
{
    QStringList tip;
    if (struckOut)
        tip.append(QCoreApplication::translate(
            "frmHTTP",
            "Struck out: the storefront offers it, but the registry says it is registered."));
    if (disagree)
        tip.append(QCoreApplication::translate(
            "frmHTTP", "The storefront says taken, but the registry says not registered."));
    tip.append(QCoreApplication::translate("frmHTTP", "Registry: ") + words);
    return tip.join(QLatin1Char('\n'));
}

} // namespace

void ResultTreeModel::showVerdict(std::size_t position, const registry::RegistryResult& result,
                                  bool offered, bool captionIsVerdict)
{
    if (position >= m_rows.size())
        return;
    Node& node = m_rows[position];
    node.result = result;
    if (node.readCaption.isNull())
        node.readCaption = node.caption;
    // A price in another currency shows its sign, and its tooltip names the currency.
    const QString shown = node.shownCaption.isNull() ? node.readCaption : node.shownCaption;
    QStringList lines{shown};
    if (!node.priceNote.isNull())
        lines.append(node.priceNote);
    // A caption that already says the verdict is not followed by it again.
    if (!captionIsVerdict)
        lines.append(verdictLine(result));
    // The storefront's back-order offer and the registry disagree: the row says so.
    const bool disagree = node.taken && result.verdict == registry::Verdict::NotRegistered;
    if (!captionIsVerdict)
        node.caption =
            disagree ? shown + QCoreApplication::translate("frmHTTP", " (registry: not registered)")
                     : shown;
    if (disagree)
        lines.append(QCoreApplication::translate(
            "frmHTTP", "The storefront says taken, but the registry says not registered."));
    const QString tip = lines.join(QLatin1Char('\n'));
    node.description = tip;
    // The tooltip keeps the caption, which a narrow tree may cut off, above the verdict.
    // One that looks like markup would be drawn as markup: it is shown as the text it is.
    node.toolTip =
        Qt::mightBeRichText(tip)
            ? QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(tip.toHtmlEscaped())
            : tip;
    node.struckOut =
        !captionIsVerdict && offered && result.verdict == registry::Verdict::Registered;
    const QString words = result.describe();
    setMark(position, markOf(result), words, markTip(words, *node.struckOut, disagree));
    changed(position);
}

} // namespace vellinor
