// The WHOIS answer reader on any bytes: the first line is the name asked, the rest the
// answer. A "not registered" needs a hint in the text; a "registered" needs the name in
// it; what is passed on (status values and the record's fields) holds no control
// character and stays within its bounds.
#include "fuzz_support.h"

#include "registry/ace.h"
#include "registry/whois_answer.h"

#include <QDate>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vellinor::registry;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = bytes.indexOf('\n');
    // The name as the checker gives it: ACE, lower case.
    const QString domain =
        aceOf(QString::fromLatin1(newline < 0 ? bytes : bytes.left(newline)).left(253));
    if (domain.isEmpty())
        return 0;
    const QString text = decodeWhoisText(newline < 0 ? QByteArray() : bytes.mid(newline + 1));
    const QStringList hints{"not found", "status: free", "no match"};
    const RegistryResult result = verdictFromWhois(text, domain, hints);

    const QString lower = text.toLower().simplified();
    if (result.verdict == Verdict::NotRegistered) {
        bool hinted = false;
        for (const QString& hint : hints)
            hinted = hinted || lower.contains(hint);
        VELLINOR_FUZZ_CHECK(hinted);
        VELLINOR_FUZZ_CHECK(result.status.isEmpty() && result.expires.isEmpty());
    }
    if (result.verdict == Verdict::Registered)
        VELLINOR_FUZZ_CHECK(text.toLower().contains(domain) ||
                            text.toLower().contains(QUrl::fromAce(domain.toLatin1()).toLower()));
    else
        VELLINOR_FUZZ_CHECK(result.verdict == Verdict::NotRegistered || !result.reason.isEmpty());
    VELLINOR_FUZZ_CHECK(result.status.size() <= 16);
    for (const QString& status : result.status) {
        VELLINOR_FUZZ_CHECK(!status.isEmpty() && status.size() <= 128);
        for (QChar c : status)
            VELLINOR_FUZZ_CHECK(c.category() != QChar::Other_Control);
    }
    VELLINOR_FUZZ_CHECK(result.expires.isEmpty() ||
                        QDate::fromString(result.expires, Qt::ISODate).isValid());

    // The record: only for a registered name, bounded, no control character, name
    // servers as host names, dates as dates, the IANA id in digits.
    const RegistrationRecord& record = result.record;
    if (result.verdict != Verdict::Registered)
        VELLINOR_FUZZ_CHECK(record == RegistrationRecord());
    VELLINOR_FUZZ_CHECK(record.registrar.size() <= 128);
    for (QChar c : record.registrar)
        VELLINOR_FUZZ_CHECK(c.category() != QChar::Other_Control);
    for (QChar c : record.registrarIanaId)
        VELLINOR_FUZZ_CHECK(c >= u'0' && c <= u'9');
    for (const QString& date : {record.created, record.changed})
        VELLINOR_FUZZ_CHECK(date.isEmpty() || QDate::fromString(date, Qt::ISODate).isValid());
    VELLINOR_FUZZ_CHECK(record.nameServers.size() <= 16);
    for (const QString& host : record.nameServers) {
        VELLINOR_FUZZ_CHECK(!host.isEmpty() && !host.endsWith(u'.') && host != domain);
        for (QChar c : host)
            VELLINOR_FUZZ_CHECK((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                                c == u'.');
    }
    return 0;
}
