// A registered name's whole RDAP record, as a registry gives it: the registrar and its
// IANA id, the three dates, two statuses, two name servers and DNSSEC, for the tests that
// follow a record from the registry's answer to what is shown and written.
#pragma once

#include <QByteArray>

namespace vellinor::testing {

inline QByteArray wholeRdapRecord(const QByteArray& ldhName)
{
    return R"({"objectClassName": "domain", "ldhName": ")" + ldhName + R"(",
        "status": ["active", "client transfer prohibited"],
        "entities": [{"objectClassName": "entity", "roles": ["registrar"],
            "publicIds": [{"type": "IANA Registrar ID", "identifier": "292"}],
            "vcardArray": ["vcard", [["version", {}, "text", "4.0"],
                                     ["fn", {}, "text", "Example Registrar, Inc."]]]}],
        "events": [{"eventAction": "registration", "eventDate": "1997-09-15T04:00:00Z"},
                   {"eventAction": "last changed", "eventDate": "2024-08-14T07:01:34+02:00"},
                   {"eventAction": "expiration", "eventDate": "2028-09-14T04:00:00Z"}],
        "nameservers": [{"objectClassName": "nameserver", "ldhName": "NS1.EXAMPLE.NET."},
                        {"objectClassName": "nameserver", "ldhName": "ns2.example.net"}],
        "secureDNS": {"delegationSigned": false}})";
}

} // namespace vellinor::testing
