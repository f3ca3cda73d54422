// What a registry says of one domain, and how an RDAP answer becomes that verdict.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellinor::registry {

enum class Verdict {
    Registered,
    NotRegistered, // the registry's 404: not registered, which is not the same as for sale
    Unknown,
};

// "registered", "not registered" or "unknown".
QString verdictName(Verdict verdict);

// What the registry's record says beyond registered or not. Every field may be empty:
// registries give what they give. Dates are YYYY-MM-DD (UTC).
struct RegistrationRecord {
    QString registrar;          // the sponsoring registrar's name
    QString registrarIanaId;    // its IANA id, digits
    QString created;            // registration date
    QString changed;            // last changed
    QStringList nameServers;    // lower case, without the final dot
    std::optional<bool> dnssec; // the delegation is signed; nothing: not said
    QString asked;              // the address asked: an RDAP URL, "whois://host/name", "dns:..."
    QByteArray raw;             // the answer as received, at most kMaxRawAnswer bytes
    bool operator==(const RegistrationRecord&) const = default;
};
inline constexpr qsizetype kMaxRawAnswer = 64 * 1024;

// The states a check is shown in, in the same words by the window, the command line and
// the watchlist.
enum class CheckState {
    Checking,                 // asked, no answer yet (or the DNS confirmation is due)
    Registered,               // "registered"
    NotRegisteredConfirmed,   // "not registered": the registry and DNS agree
    NotRegisteredUnconfirmed, // "not registered (not confirmed by DNS)"
    Unknown,                  // "unknown (reason)"
};

struct RegistryResult {
    QString domain; // as the person wrote it (Unicode)
    Verdict verdict = Verdict::Unknown;
    QString expires;    // YYYY-MM-DD (UTC), empty when not known
    QStringList status; // the registry's status values as given
    QString source;     // "rdap", "whois", "dns", "zone", or empty when nothing answered
    // Why the verdict is unknown, in plain words; for a "not registered" DNS did not
    // confirm, why DNS gave no usable answer; empty otherwise.
    QString reason;
    // For NotRegistered: true when DNS showed no delegation, false when DNS gave no usable
    // answer. Nothing for the other verdicts, and while the confirmation is still due.
    std::optional<bool> confirmed;
    RegistrationRecord record;

    // For a person, in the words of the state table: "not registered", "not registered
    // (not confirmed by DNS)", "not registered (confirming…)" while DNS is asked,
    // "registered, expires 2027-03-01", "unknown (reason)".
    QString describe() const;
};

// The state a result is shown in: a "not registered" whose DNS confirmation is still due
// is Checking.
CheckState checkState(const RegistryResult& result);
// The one table of state words: "checking", "registered", "not registered",
// "not registered (not confirmed by DNS)", "unknown".
QString stateWords(CheckState state);

// Fixed reasons, used wherever the same failure is told.
namespace reasons {
inline constexpr char16_t kNoServiceNoDelegation[] = u"no RDAP service; DNS shows no delegation";
inline constexpr char16_t kTimeOut[] = u"the registry did not answer within 10 seconds";
inline constexpr char16_t kNotDomainObject[] = u"the answer is not an RDAP domain object";
inline constexpr char16_t kOtherName[] = u"the answer is about another domain";
inline constexpr char16_t kTooManyRedirects[] = u"too many redirects";
inline constexpr char16_t kInsecureRedirect[] = u"redirect to an address that is not https";
inline constexpr char16_t kDelegationShown[] =
    u"the registry says not registered but DNS shows a delegation";
inline constexpr char16_t kEarlyAccess[] =
    u"the registry says the name is in an early access period";
inline constexpr char16_t kReserved[] = u"the registry says the name is reserved";
inline constexpr char16_t kPremium[] = u"the registry says the name is a premium name";
inline constexpr char16_t kBlocked[] = u"the registry says the name is blocked";
} // namespace reasons

// The verdict for an RDAP answer that arrived in full: the final status and the body.
// aceDomain is the name that was asked for; an answer naming another domain is not taken.
// Fills verdict, expires, status, source, reason and the record (domain and the address
// asked are left to the caller). A 404 whose body carries a notice or remark of an early
// access period, a reservation, a premium or a blocked name is unknown with that reason.
RegistryResult verdictFromRdap(int httpStatus, const QByteArray& body, const QString& aceDomain);

// An RDAP event date ("2027-03-01T04:00:00Z", any offset) as the UTC date YYYY-MM-DD;
// empty when it is not a date-time.
QString utcDateOf(const QString& eventDate);

// How long a Retry-After value asks to wait: whole seconds or an HTTP date, counted from
// now; nothing when the value is neither. A date already past asks for no wait.
std::optional<qint64> retryAfterMs(const QByteArray& value, const QDateTime& now);

} // namespace vellinor::registry

Q_DECLARE_METATYPE(vellinor::registry::RegistryResult)
