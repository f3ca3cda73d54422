// The record's words.
#include "app/details_text.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <array>

namespace vellinor {

namespace {

struct StatusEntry {
    const char* code; // lower case, without spaces
    const char* words;
};

// EPP status codes (and RDAP's names for the same states), in plain words.
constexpr std::array kStatuses{
    StatusEntry{"ok", "active, no restrictions"},
    StatusEntry{"active", "active, no restrictions"},
    StatusEntry{"inactive", "not in DNS (no name servers)"},
    StatusEntry{"clienttransferprohibited", "transfer locked by the registrar"},
    StatusEntry{"servertransferprohibited", "transfer locked by the registry"},
    StatusEntry{"transferprohibited", "transfer locked"},
    StatusEntry{"clientupdateprohibited", "changes locked by the registrar"},
    StatusEntry{"serverupdateprohibited", "changes locked by the registry"},
    StatusEntry{"updateprohibited", "changes locked"},
    StatusEntry{"clientdeleteprohibited", "deletion locked by the registrar"},
    StatusEntry{"serverdeleteprohibited", "deletion locked by the registry"},
    StatusEntry{"deleteprohibited", "deletion locked"},
    StatusEntry{"clientrenewprohibited", "renewal locked by the registrar"},
    StatusEntry{"serverrenewprohibited", "renewal locked by the registry"},
    StatusEntry{"renewprohibited", "renewal locked"},
    StatusEntry{"clienthold", "held by the registrar (not in DNS)"},
    StatusEntry{"serverhold", "held by the registry (not in DNS)"},
    StatusEntry{"pendingdelete", "about to be deleted"},
    StatusEntry{"pendingtransfer", "being transferred"},
    StatusEntry{"pendingrenew", "renewal pending"},
    StatusEntry{"pendingupdate", "change pending"},
    StatusEntry{"pendingcreate", "registration pending"},
    StatusEntry{"pendingrestore", "restore pending"},
    StatusEntry{"redemptionperiod", "expired, the holder can still restore it"},
    StatusEntry{"autorenewperiod", "renewed automatically, can still be undone"},
    StatusEntry{"renewperiod", "recently renewed"},
    StatusEntry{"addperiod", "recently registered"},
    StatusEntry{"transferperiod", "recently transferred"},
    StatusEntry{"locked", "locked"},
    StatusEntry{"reserved", "reserved by the registry"},
};

QString noSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace() && c != u'_' && c != u'-')
            out.append(c.toLower());
    return out;
}

bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

QString orNotGiven(const QString& value)
{
    return value.isEmpty() ? QCoreApplication::translate("Details", "not given") : value;
}

} // namespace

QString statusWords(const QString& status)
{
    const QString key = noSpaces(status);
    for (const StatusEntry& entry : kStatuses)
        if (key == QLatin1String(entry.code))
            return QStringLiteral("%1 (%2)").arg(QLatin1String(entry.words), status);
    return status;
}

QString escapedAnswer(const QByteArray& raw)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(raw);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\t') {
            out.append(c);
        } else if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            continue; // a line break written as CR LF is a line break
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0)) {
            out.append(QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0')));
        } else if (isBidiControl(u) || u == 0x2028 || u == 0x2029 || u == 0xfeff) {
            out.append(QStringLiteral("\\u{%1}").arg(int(u), 4, 16, QLatin1Char('0')));
        } else {
            out.append(c);
        }
    }
    return out;
}

QList<DetailsField> detailsFields(const registry::RegistryResult& result)
{
    const auto field = [](const char* name, const QString& value) {
        return DetailsField{QString::fromLatin1(name), QCoreApplication::translate("Details", name),
                            value};
    };
    const registry::RegistrationRecord& record = result.record;
    QString registrar = record.registrar;
    if (!record.registrarIanaId.isEmpty())
        registrar =
            registrar.isEmpty()
                ? QCoreApplication::translate("Details", "IANA id %1").arg(record.registrarIanaId)
                : QCoreApplication::translate("Details", "%1 (IANA id %2)")
                      .arg(registrar, record.registrarIanaId);
    QStringList statuses;
    for (const QString& status : result.status)
        statuses.append(statusWords(status));
    QString dnssec = QCoreApplication::translate("Details", "not given");
    if (record.dnssec)
        dnssec = *record.dnssec ? QCoreApplication::translate("Details", "signed")
                                : QCoreApplication::translate("Details", "not signed");
    return {
        field(QT_TRANSLATE_NOOP("Details", "Domain"), result.domain),
        field(QT_TRANSLATE_NOOP("Details", "Verdict"), result.describe()),
        field(QT_TRANSLATE_NOOP("Details", "Registrar"), orNotGiven(registrar)),
        //: The date the domain was registered
        field(QT_TRANSLATE_NOOP("Details", "Created"), orNotGiven(record.created)),
        //: The date the registration was last changed
        field(QT_TRANSLATE_NOOP("Details", "Changed"), orNotGiven(record.changed)),
        field(QT_TRANSLATE_NOOP("Details", "Expires"), orNotGiven(result.expires)),
        //: The registry's status codes of the domain
        field(QT_TRANSLATE_NOOP("Details", "Status"), orNotGiven(statuses.join(QLatin1Char('\n')))),
        field(QT_TRANSLATE_NOOP("Details", "Name servers"),
              orNotGiven(record.nameServers.join(QLatin1Char('\n')))),
        field(QT_TRANSLATE_NOOP("Details", "DNSSEC"), dnssec),
        //: Which registry service answered (RDAP, WHOIS or DNS)
        field(QT_TRANSLATE_NOOP("Details", "Source"), orNotGiven(result.source)),
        //: The time the registry was asked
        field(QT_TRANSLATE_NOOP("Details", "Asked"), orNotGiven(record.asked)),
    };
}

QString detailsText(const registry::RegistryResult& result)
{
    QString text;
    for (const auto& [name, label, value] : detailsFields(result)) {
        Q_UNUSED(name);
        // A value of several lines keeps them under its label.
        QString shown = escapedAnswer(value.toUtf8());
        shown.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        text += label + QStringLiteral(": ") + shown + QLatin1Char('\n');
    }
    text += QCoreApplication::translate("Details", "\nAnswer as received:\n");
    text += result.record.raw.isEmpty() ? QCoreApplication::translate("Details", "(none)\n")
                                        : escapedAnswer(result.record.raw);
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}

} // namespace vellinor
