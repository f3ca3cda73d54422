// How a WHOIS answer becomes a verdict. Registered when the record names the domain and
// holds a registration field; not registered only when a hint of the server stands in
// it and no registration field does, and nothing in the record says the name is held
// back or that the server wants fewer questions; unknown otherwise, with a reason.
// Comment lines and the registry's terms are never read as the record. One pass over
// the lines, no pattern engine, so the time stays linear in the answer's length.
#pragma once

#include "registry/verdict.h"
#include "registry/whois_servers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vellinor::registry {

namespace reasons {
inline constexpr char16_t kWhoisSlowDown[] = u"the WHOIS server asked to slow down";
inline constexpr char16_t kWhoisUnreadable[] = u"could not read the WHOIS answer";
inline constexpr char16_t kWhoisEmpty[] = u"the WHOIS server sent an empty answer";
inline constexpr char16_t kWhoisReserved[] =
    u"the WHOIS answer speaks of a reserved, blocked or premium name";
inline constexpr char16_t kWhoisTooLarge[] = u"answer too large";
} // namespace reasons

// The text of an answer: UTF-8 when it is valid UTF-8, Latin-1 otherwise.
QString decodeWhoisText(const QByteArray& bytes);

// The verdict for the whole answer to a question about aceDomain (lower-case ACE),
// with the server's hints (as normalizedHint gives them). Fills verdict, expires, status,
// source ("whois"), reason and, for a registered name, the record's fields.
RegistryResult verdictFromWhois(const QString& answer, const QString& aceDomain,
                                const QStringList& hints);

// The verdict for an answer as server sent it, with the answer (at most kMaxRawAnswer
// bytes) and the address asked ("whois://host/name") in the record.
RegistryResult verdictFromWhoisAnswer(const QByteArray& answer, const QString& aceDomain,
                                      const WhoisServer& server);

} // namespace vellinor::registry
