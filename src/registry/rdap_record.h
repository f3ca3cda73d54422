// The parts of an RDAP answer beyond registered or not: the registration record of a
// domain object, and the notices a 404 may carry.
#pragma once

#include "registry/verdict.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vellinor::registry {

// The record of a domain object: registrar, dates, name servers, DNSSEC. Every value is
// bounded in length and count; asked and raw are left to the caller.
RegistrationRecord recordFromRdap(const QJsonObject& domain);

// The reason a 404's body gives for not calling the name free: a notice or remark of an
// early access period, a reservation, a premium or a blocked name. Nothing for an empty,
// non-JSON or plain body (terms of use and rights notices say nothing of the name).
std::optional<QString> noticeReasonOf404(const QByteArray& body);

} // namespace vellinor::registry
