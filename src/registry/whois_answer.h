// How a WHOIS answer becomes a verdict. Registered when the answer names the domain and
// holds a registration field; not registered only when a hint of the server stands in
// it and no registration field does; unknown otherwise, with a reason. One pass over
// the lines, no pattern engine, so the time stays linear in the answer's length.
#pragma once

#include "registry/verdict.h"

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
// source ("whois") and reason.
RegistryResult verdictFromWhois(const QString& answer, const QString& aceDomain,
                                const QStringList& hints);

} // namespace vellinor::registry
