// A registry verdict as a result tree's row shows it.
#include "results/result_tree_model.h"

#include "results/result_rows.h"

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

ResultTreeModel::Look ResultTreeModel::plainLook(const QString& caption)
{
    Look look;
    look.caption = caption;
    look.toolTip = caption; // the narrow trees cut long captions off
    // A screen reader reads the whole caption, however narrow the tree; a verdict joins it.
    look.description = caption;
    return look;
}

ResultTreeModel::Look ResultTreeModel::look(const TableRow& row) const
{
    // A price in another currency shows its sign, and its tooltip names the currency.
    const QString shown = row.shownCaption.isNull() ? row.caption : row.shownCaption;
    Look look = plainLook(shown);
    if (!row.priceNote.isNull()) {
        look.toolTip = shown + QLatin1Char('\n') + row.priceNote;
        look.description = look.toolTip;
    }
    if (row.result) {
        const registry::RegistryResult& result = *row.result;
        // A Common row of a copy without a storefront says its verdict in its caption: it is
        // not followed by it again, nor struck out.
        const bool captionIsVerdict = m_tree == RowTree::Common && m_source->captionsAreVerdicts();
        QStringList lines{shown};
        if (!row.priceNote.isNull())
            lines.append(row.priceNote);
        if (!captionIsVerdict)
            lines.append(verdictLine(result));
        // The storefront's back-order offer and the registry disagree: the row says so.
        const bool disagree = row.taken && result.verdict == registry::Verdict::NotRegistered;
        if (disagree && !captionIsVerdict)
            look.caption =
                shown + QCoreApplication::translate("frmHTTP", " (registry: not registered)");
        if (disagree)
            lines.append(QCoreApplication::translate(
                "frmHTTP", "The storefront says taken, but the registry says not registered."));
        const QString tip = lines.join(QLatin1Char('\n'));
        look.description = tip;
        // The tooltip keeps the caption, which a narrow tree may cut off, above the verdict.
        look.toolTip = plainTip(tip);
        look.struckOut =
            !captionIsVerdict && row.offered && result.verdict == registry::Verdict::Registered;
        look.markWords = result.describe();
        look.mark = markOf(result);
        look.markTip = markTip(look.markWords, *look.struckOut, disagree);
    }
    if (row.checking) {
        if (row.askedNow)
            look.toolTip =
                look.caption +
                (row.priceNote.isEmpty() ? QString() : QLatin1Char('\n') + row.priceNote) +
                QCoreApplication::translate("frmHTTP", "\nRegistry: checking\u2026");
        look.mark = VerdictMark::Checking;
        look.markWords = registry::stateWords(registry::CheckState::Checking);
        look.markTip = QCoreApplication::translate("frmHTTP", "Registry: checking\u2026");
    }
    return look;
}

} // namespace vellinor
