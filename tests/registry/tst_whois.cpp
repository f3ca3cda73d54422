// WHOIS answers as registries write them, the WHOIS servers table, ACE names and DNS
// messages: pure readers, no network.
#include "registry/ace.h"
#include "registry/dns_client.h"
#include "registry/whois_answer.h"
#include "registry/whois_servers.h"

#include <QtTest>

using namespace vellinor::registry;

class WhoisTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void neverAWrongNotRegistered_data();
    void neverAWrongNotRegistered();
    void textIsUtf8ElseLatin1();
    void hugeAnswersStayLinear();
    void serversTable();
    void hosts_data();
    void hosts();
    void aceIsNontransitional_data();
    void aceIsNontransitional();
    void dnsMessages();
    void dnsVerdicts();
};

namespace {

const QStringList kNone;

} // namespace

void WhoisTest::answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QStringList>("status");
    QTest::addColumn<QString>("reason"); // a piece of it

    QTest::newRow("key: value, registered")
        << "Domain Name: EXAMPLE.IO\r\nRegistry Domain ID: 1\r\nRegistrar: Some Registrar\r\n"
           "Creation Date: 2011-02-03T04:05:06Z\r\nRegistry Expiry Date: 2027-03-01T04:00:00Z\r\n"
           "Domain Status: clientTransferProhibited https://icann.org/epp#clientTransferProhibited"
           "\r\nDomain Status: serverHold https://icann.org/epp#serverHold\r\n"
           "Name Server: NS1.EXAMPLE.NET\r\n"
        << "example.io" << QStringList{"not found"} << "registered"
        << "2027-03-01" << QStringList{"clientTransferProhibited", "serverHold"} << "";
    QTest::newRow("key: value, free")
        << "Domain not found.\r\n\r\nTerms of Use: Access to WHOIS information is provided ...\r\n"
        << "example.io" << QStringList{"not found"} << "not registered"
        << "" << kNone << "";
    QTest::newRow("DENIC style, connect")
        << "Domain: example.de\nNserver: ns1.example.de\nStatus: connect\nChanged: "
           "2020-01-01T10:00:00+01:00\n"
        << "example.de" << QStringList{"status: free"} << "registered"
        << "" << QStringList{"connect"} << "";
    QTest::newRow("DENIC style, Status: free naming the domain")
        << "Domain: example.de\nStatus: free\n"
        << "example.de" << QStringList{"status: free"} << "not registered"
        << "" << kNone << "";
    QTest::newRow("indented blocks, registered")
        << "\n    Domain name:\n        example.co.uk\n\n    Registrar:\n        Example Ltd "
           "[Tag = EXAMPLE]\n\n    Relevant dates:\n        Registered on: 01-Jan-2000\n"
           "        Expiry date:  01-Mar-2027\n\n    Name servers:\n        ns1.example.net\n"
        << "example.co.uk" << QStringList{"no match for"} << "registered"
        << "2027-03-01" << kNone << "";
    QTest::newRow("indented blocks, EURid style registered")
        << "Domain: example.eu\nScript: LATIN\n\nRegistrar:\n        Name: Example BV\n"
           "        Website: https://www.example.nl\n\nName servers:\n        ns1.example.eu\n"
        << "example.eu" << QStringList{"status: available"} << "registered"
        << "" << kNone << "";
    QTest::newRow("EURid style free")
        << "% The WHOIS service is subject to the terms of use\n\nDomain: example.eu\nScript: "
           "LATIN\n\nStatus: AVAILABLE\n"
        << "example.eu" << QStringList{"status: available"} << "not registered"
        << "" << kNone << "";
    QTest::newRow("No match for")
        << "No match for \"EXAMPLE.AM\".\n\n>>> Last update of WHOIS database: "
           "2026-12-01T00:00:00Z <<<\n"
        << "example.am" << QStringList{"no match"} << "not registered"
        << "" << kNone << "";
    QTest::newRow("NOT FOUND in capitals")
        << "NOT FOUND\n"
        << "example.me" << QStringList{"not found"} << "not registered"
        << "" << kNone << "";
    QTest::newRow("JPRS style brackets")
        << "[ JPRS database ]\n\nDomain Information:\na. [Domain Name]                EXAMPLE.JP\n"
           "g. [Organization]               Example KK\n[Name Server]                  "
           "ns1.example.jp\n[State]                        Connected (2027/03/31)\n"
        << "example.jp" << QStringList{"no match"} << "registered"
        << "" << QStringList{"Connected (2027/03/31)"} << "";
    QTest::newRow("dotted keys and a paid-till date")
        << "domain:        EXAMPLE.SU\nnserver:       ns1.example.su.\nstate:         "
           "REGISTERED, DELEGATED\ncreated:       2005-05-05T00:00:00Z\npaid-till:     "
           "2027-05-05T21:00:00Z\n"
        << "example.su" << QStringList{"no entries found"} << "registered"
        << "2027-05-05" << QStringList{"REGISTERED, DELEGATED"} << "";
    QTest::newRow("Latin-1 registered")
        << QString::fromLatin1(
               "Domain: example.at\nRegistrant: M\xfcller GmbH\nnserver: ns1.x.at\n")
        << "example.at" << QStringList{"nothing found"} << "registered"
        << "" << kNone << "";
    QTest::newRow("only a notice") << "% This server serves the terms of use only.\n"
                                   << "example.xx" << QStringList{"not found"} << "unknown"
                                   << "" << kNone << "could not read the WHOIS answer";
    QTest::newRow("empty answer") << ""
                                  << "example.io" << QStringList{"not found"} << "unknown"
                                  << "" << kNone << "empty answer";
    QTest::newRow("only blank lines") << "\r\n \r\n\t\n"
                                      << "example.io" << QStringList{"not found"} << "unknown"
                                      << "" << kNone << "empty answer";
    QTest::newRow("rate limit: limit exceeded")
        << "% Query rate limit exceeded. Try again later.\n"
        << "example.io" << QStringList{"not found"} << "unknown"
        << "" << kNone << "asked to slow down";
    QTest::newRow("rate limit beside the hint text")
        << "Queries limit exceeded for your address; domain not found in cache\n"
        << "example.io" << QStringList{"not found"} << "unknown"
        << "" << kNone << "asked to slow down";
    QTest::newRow("rate limit: access denied")
        << "Access denied: too many requests from 192.0.2.1\n"
        << "example.de" << QStringList{"status: free"} << "unknown"
        << "" << kNone << "asked to slow down";
    QTest::newRow("free answer without a hint") << "Domain: example.xx\nStatus: free\n"
                                                << "example.xx" << kNone << "unknown"
                                                << "" << kNone << "could not read";
    QTest::newRow("registration fields of another name")
        << "Domain Name: OTHER.IO\nRegistrar: R\nCreation Date: 2001-01-01\n"
        << "example.io" << QStringList{"not found"} << "unknown"
        << "" << kNone << "another domain";
    QTest::newRow("a subdomain is not the name")
        << "Domain Name: WWW.EXAMPLE.IO\nRegistrar: R\nnot found\n"
        << "example.io" << QStringList{"not found"} << "unknown"
        << "" << kNone << "another domain";
    QTest::newRow("control characters in a status are not passed on")
        << QString("Domain: example.io\nStatus: ok\x1b[31mred\x07\n") << "example.io"
        << QStringList{"not found"} << "registered"
        << "" << QStringList{"ok [31mred"} << "";
}

void WhoisTest::answers()
{
    QFETCH(QString, answer);
    QFETCH(QString, domain);
    QFETCH(QStringList, hints);
    QFETCH(QString, verdict);
    QFETCH(QString, expires);
    QFETCH(QStringList, status);
    QFETCH(QString, reason);
    const RegistryResult result = verdictFromWhois(answer, domain, hints);
    QCOMPARE(verdictName(result.verdict), verdict);
    QCOMPARE(result.expires, expires);
    QCOMPARE(result.status, status);
    if (reason.isEmpty())
        QVERIFY2(result.reason.isEmpty(), qPrintable(result.reason));
    else
        QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
}

void WhoisTest::neverAWrongNotRegistered_data()
{
    // Answers about names that are taken, held back or for sale, each holding the hint
    // text of its server somewhere.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("hints");

    QTest::newRow("registered, a notice saying available")
        << "Domain Name: example.io\nRegistrar: R\nExpiry Date: 2027-01-01\nNOTICE: more "
           "information is available at https://nic.io/\n"
        << "example.io" << QStringList{"available"};
    QTest::newRow("registered, not found in a sub-record")
        << "Domain Name: example.me\nRegistrar: R\nRegistrant Organization: not found\n"
           "Name Server: ns1.example.me\n"
        << "example.me" << QStringList{"not found"};
    QTest::newRow("registered, a contact status not found")
        << "Domain: example.ag\nCreated: 2003-03-03\n\nTech contact:\n    Status: not found\n"
        << "example.ag" << QStringList{"not found"};
    QTest::newRow("reserved name")
        << "Domain example.it\nStatus: RESERVED\nThis name is not available for registration\n"
        << "example.it" << QStringList{"available"};
    QTest::newRow("reserved without fields")
        << "The domain example.io is reserved by the registry; it is not available.\n"
        << "example.io" << QStringList{"available"};
    QTest::newRow("premium notice")
        << "example.ws is a premium name. Not found in the standard price list.\n"
        << "example.ws" << QStringList{"not found"};
    QTest::newRow("blocked name") << "Domain example.co is blocked. no match\n"
                                  << "example.co" << QStringList{"no match"};
    QTest::newRow("rate limited with the hint") << "Limit exceeded: no match given\n"
                                                << "example.am" << QStringList{"no match"};
    QTest::newRow("a longer word holds the hint") << "Domain example.io: unavailable\n"
                                                  << "example.io" << QStringList{"available"};
    QTest::newRow("a control character between the hint's words")
        << QString::fromLatin1("Domain not\x97"
                               "found.\n")
        << "example.io" << QStringList{"not found"};
    QTest::newRow("hint inside a longer word") << "Status: unfree\nDomain: example.de\n"
                                               << "example.de" << QStringList{"free"};
}

void WhoisTest::neverAWrongNotRegistered()
{
    QFETCH(QString, answer);
    QFETCH(QString, domain);
    QFETCH(QStringList, hints);
    const RegistryResult result = verdictFromWhois(answer, domain, hints);
    QVERIFY2(result.verdict != Verdict::NotRegistered, qPrintable(result.reason));
}

void WhoisTest::textIsUtf8ElseLatin1()
{
    QCOMPARE(decodeWhoisText("Holder: M\xc3\xbcller"), QString::fromUtf8("Holder: M\xc3\xbcller"));
    QCOMPARE(decodeWhoisText("Holder: M\xfcller"), QString::fromLatin1("Holder: M\xfcller"));
}

void WhoisTest::hugeAnswersStayLinear()
{
    // Long runs that nearly match the domain and the hints, 256 KiB of them; a reader
    // that backtracks would not finish.
    const QString nearDomain = QString("example.i").repeated(30000) + "\n";
    const RegistryResult near = verdictFromWhois(nearDomain, "example.io", {"example.i n"});
    QCOMPARE(near.verdict, Verdict::Unknown);
    const QString oneLine = QString("a:").repeated(128 * 1024);
    QCOMPARE(verdictFromWhois(oneLine, "example.io", {"not found"}).verdict, Verdict::Unknown);
}

void WhoisTest::serversTable()
{
    const WhoisServers& table = WhoisServers::builtIn();
    QCOMPARE(table.size(), 179);
    QCOMPARE(table.withHints(), 90);
    QCOMPARE(table.serverFor("example.io")->host, QString("whois.nic.io"));
    QCOMPARE(table.serverFor("example.de")->hints, QStringList{"status: free"});
    // A pattern of plain text and white space is kept as text.
    QCOMPARE(table.serverFor("example.be")->hints, QStringList{"status: available"});
    QVERIFY(!table.serverFor("example.al")); // no public WHOIS
    QVERIFY(!table.serverFor("example.com"));

    const auto own = WhoisServers::parse(R"({"io": {"whois": "[::1]:4343", "available":
        [{"text": "Not  Found"}, {"regex": "(a|b)*c"}, {"text": "x"}]}, "co.uk": {"whois": "127.0.0.1:4344"}})");
    QVERIFY(own);
    QCOMPARE(own->serverFor("a.io")->host, QString("::1"));
    QCOMPARE(own->serverFor("a.io")->port, quint16(4343));
    QCOMPARE(own->serverFor("a.io")->hints, QStringList{"not found"}); // the pattern dropped
    QCOMPARE(own->serverFor("b.co.uk")->port, quint16(4344));
    QVERIFY(!own->serverFor("c.uk"));

    for (const char* bad : {"[]", "{}", R"({"io": {"whois": "a b"}})",
                            R"({"io": {"whois": "host:99999"}})", R"({"io": "whois.nic.io"})"}) {
        QString error;
        QVERIFY2(!WhoisServers::parse(bad, &error), bad);
        QVERIFY(!error.isEmpty());
    }
}

void WhoisTest::hosts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::newRow("name") << "Whois.NIC.io"
                          << "whois.nic.io" << 43;
    QTest::newRow("IPv4 and port") << "127.0.0.1:4343"
                                   << "127.0.0.1" << 4343;
    QTest::newRow("IPv6 in brackets and port") << "[::1]:4343"
                                               << "::1" << 4343;
    QTest::newRow("IPv6 bare") << "::1"
                               << "::1" << 43;
    QTest::newRow("port zero") << "host:0"
                               << "" << 0;
    QTest::newRow("empty port") << "host:"
                                << "" << 0;
    QTest::newRow("a line break") << "host\r\nx"
                                  << "" << 0;
    QTest::newRow("a slash") << "host/path"
                             << "" << 0;
    QTest::newRow("brackets around a name") << "[host]:43"
                                            << "" << 0;
}

void WhoisTest::hosts()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto server = parseWhoisHost(text);
    QCOMPARE(server.has_value(), !host.isEmpty());
    if (server) {
        QCOMPARE(server->host, host);
        QCOMPARE(int(server->port), port);
    }
}

void WhoisTest::aceIsNontransitional_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ace");
    QTest::newRow("sharp s") << "straße.com"
                             << "xn--strae-oqa.com";
    QTest::newRow("final sigma") << "ς.gr"
                                 << "xn--3xa.gr";
    QTest::newRow("capitals") << "ÄPFEL.de"
                              << "xn--pfel-koa.de";
    QTest::newRow("final dot") << "example.com."
                               << "example.com";
    QTest::newRow("empty label") << "bad..name"
                                 << "";
}

void WhoisTest::aceIsNontransitional()
{
    QFETCH(QString, name);
    QFETCH(QString, ace);
    QCOMPARE(aceOf(name), ace);
}

void WhoisTest::dnsMessages()
{
    const QByteArray question = dnsQuestion(0x1234, "example.io", dns::kNs);
    QVERIFY(!question.isEmpty());
    QVERIFY(dnsQuestion(1, "a..b", dns::kNs).isEmpty());

    auto answerTo = [&](const QByteArray& q, char rcode, const QByteArray& records, int count) {
        QByteArray m = q;
        m[2] = char(0x81);
        m[3] = char(0x80 | rcode);
        m[6] = char(count >> 8);
        m[7] = char(count & 0xff);
        return m + records;
    };
    const QByteArray ns = QByteArray("\xc0\x0c\x00\x02\x00\x01\x00\x00\x0e\x10\x00\x06", 12) +
                          QByteArray("\x03ns1\xc0\x0c", 6);
    const auto ok = readDnsAnswer(answerTo(question, 0, ns, 1), 0x1234, "example.io", dns::kNs);
    QVERIFY(ok);
    QCOMPARE(ok->records.size(), 1u);
    QCOMPARE(ok->records[0].owner, QString("example.io"));
    QCOMPARE(ok->records[0].target, QString("ns1.example.io"));

    // Another id, another question, or a question rather than an answer: not ours.
    QVERIFY(!readDnsAnswer(answerTo(question, 0, ns, 1), 0x1235, "example.io", dns::kNs));
    QVERIFY(!readDnsAnswer(answerTo(question, 0, ns, 1), 0x1234, "other.io", dns::kNs));
    QVERIFY(!readDnsAnswer(question, 0x1234, "example.io", dns::kNs));

    QCOMPARE(readDnsAnswer(answerTo(question, 3, {}, 0), 0x1234, "example.io", dns::kNs)->status,
             DnsStatus::NoSuchName);
    QCOMPARE(readDnsAnswer(answerTo(question, 2, {}, 0), 0x1234, "example.io", dns::kNs)->status,
             DnsStatus::ServerFailure);
    QCOMPARE(readDnsAnswer(answerTo(question, 5, {}, 0), 0x1234, "example.io", dns::kNs)->status,
             DnsStatus::Refused);
    // A pointer to itself, a record cut short.
    const QByteArray loop("\xc0\x1c\x00\x02\x00\x01\x00\x00\x0e\x10\x00\x02\xc0\x1c", 14);
    QCOMPARE(readDnsAnswer(answerTo(question, 0, loop, 1), 0x1234, "example.io", dns::kNs)->status,
             DnsStatus::Unreadable);
    QCOMPARE(readDnsAnswer(answerTo(question, 0, ns.left(14), 1), 0x1234, "example.io", dns::kNs)
                 ->status,
             DnsStatus::Unreadable);
    // A label holding a dot is not the name with that spelling.
    const QByteArray dotted =
        QByteArray("\x0a"
                   "example.io\x00\x00\x02\x00\x01\x00\x00\x0e\x10\x00\x02\xc0\x0c",
                   24);
    const auto spoof =
        readDnsAnswer(answerTo(question, 0, dotted, 1), 0x1234, "example.io", dns::kNs);
    QVERIFY(spoof);
    QCOMPARE(verdictFromDns(*spoof, "example.io", 10).verdict, Verdict::Unknown);

    QCOMPARE(dnsServerFromResolvConf("# x\nsearch lan\nnameserver 10.0.0.53\nnameserver 1.1.1.1\n")
                 .address,
             QHostAddress("10.0.0.53"));
    QCOMPARE(dnsServerFromResolvConf("").address, QHostAddress(QHostAddress::LocalHost));
}

void WhoisTest::dnsVerdicts()
{
    DnsAnswer answer{DnsStatus::Answer, {}};
    DnsRecord other;
    other.owner = "other.io";
    other.type = dns::kNs;
    answer.records.push_back(other);
    QCOMPARE(verdictFromDns(answer, "example.io", 10).verdict, Verdict::Unknown);
    DnsRecord own = other;
    own.owner = "example.io";
    answer.records.push_back(own);
    const RegistryResult registered = verdictFromDns(answer, "example.io", 10);
    QCOMPARE(registered.verdict, Verdict::Registered);
    QCOMPARE(registered.source, QString("dns"));
    QVERIFY(verdictFromDns({DnsStatus::TimedOut, {}}, "x.io", 10).reason.contains("10 seconds"));
}

QTEST_APPLESS_MAIN(WhoisTest)
#include "tst_whois.moc"
