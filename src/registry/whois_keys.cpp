#include "registry/whois_shapes.h"

#include <QHash>

#include <array>

namespace vellinor::registry::whois {

namespace {

constexpr qsizetype kMaxKeyLength = 48;

struct KeyName {
    const char16_t* key; // folded
    Field field;
};

// Keys as registries write them, folded, in English and in the languages of the
// registries that write their own: Spanish, German, French, Italian, Portuguese, Dutch,
// Polish. A key not here is no field, unless one of kKeyParts below stands in it.
constexpr std::array kKeys{
    KeyName{u"domain", Field::Domain},
    KeyName{u"domain name", Field::Domain},
    KeyName{u"domainname", Field::Domain},
    KeyName{u"dominio", Field::Domain},
    KeyName{u"nombre de dominio", Field::Domain},
    KeyName{u"nombre del dominio", Field::Domain},
    KeyName{u"nom de domaine", Field::Domain},
    KeyName{u"domaine", Field::Domain},
    KeyName{u"nome a dominio", Field::Domain},
    KeyName{u"nome di dominio", Field::Domain},
    KeyName{u"nome dominio", Field::Domain},
    KeyName{u"nome de dominio", Field::Domain},
    KeyName{u"domeinnaam", Field::Domain},
    KeyName{u"domein", Field::Domain},
    KeyName{u"domena", Field::Domain},
    KeyName{u"nazwa domeny", Field::Domain},

    KeyName{u"registrar", Field::Registrar},
    KeyName{u"registrar name", Field::Registrar},
    KeyName{u"sponsoring registrar", Field::Registrar},
    KeyName{u"registrar of record", Field::Registrar},
    KeyName{u"registration service provider", Field::Registrar},
    KeyName{u"registrador", Field::Registrar},
    KeyName{u"agente registrador", Field::Registrar},
    KeyName{u"bureau d enregistrement", Field::Registrar},
    KeyName{u"registraire", Field::Registrar},
    KeyName{u"agente de registo", Field::Registrar},
    KeyName{u"entidade gestora", Field::Registrar},
    KeyName{u"registrator", Field::Registrar},
    KeyName{u"rejestrator", Field::Registrar},
    KeyName{u"registrar iana id", Field::RegistrarIanaId},
    KeyName{u"iana id", Field::RegistrarIanaId},
    KeyName{u"registrar iana", Field::RegistrarIanaId},

    KeyName{u"registrant", Field::Holder},
    KeyName{u"registrant name", Field::Holder},
    KeyName{u"registrant organization", Field::Holder},
    KeyName{u"holder", Field::Holder},
    KeyName{u"domain holder", Field::Holder},
    KeyName{u"holder of domain name", Field::Holder},
    KeyName{u"owner", Field::Holder},
    KeyName{u"titular", Field::Holder},
    KeyName{u"titular del dominio", Field::Holder},
    KeyName{u"titular do dominio", Field::Holder},
    KeyName{u"inhaber", Field::Holder},
    KeyName{u"domaininhaber", Field::Holder},
    KeyName{u"titulaire", Field::Holder},
    KeyName{u"registrante", Field::Holder},
    KeyName{u"houder", Field::Holder},
    KeyName{u"abonent", Field::Holder},

    KeyName{u"created", Field::Created},
    KeyName{u"created on", Field::Created},
    KeyName{u"created at", Field::Created},
    KeyName{u"created date", Field::Created},
    KeyName{u"creation date", Field::Created},
    KeyName{u"registered", Field::Created},
    KeyName{u"registered on", Field::Created},
    KeyName{u"registered date", Field::Created},
    KeyName{u"registration date", Field::Created},
    KeyName{u"registration time", Field::Created},
    KeyName{u"domain registered", Field::Created},
    KeyName{u"record created", Field::Created},
    KeyName{u"domain record activated", Field::Created},
    KeyName{u"first registration date", Field::Created},
    KeyName{u"fecha de creacion", Field::Created},
    KeyName{u"fecha de registro", Field::Created},
    KeyName{u"fecha de alta", Field::Created},
    KeyName{u"creado", Field::Created},
    KeyName{u"erstellt", Field::Created},
    KeyName{u"erstellt am", Field::Created},
    KeyName{u"registriert", Field::Created},
    KeyName{u"registriert am", Field::Created},
    KeyName{u"registrierungsdatum", Field::Created},
    KeyName{u"date de creation", Field::Created},
    KeyName{u"date d enregistrement", Field::Created},
    KeyName{u"cree le", Field::Created},
    KeyName{u"data di creazione", Field::Created},
    KeyName{u"data di registrazione", Field::Created},
    KeyName{u"creato", Field::Created},
    KeyName{u"data de criacao", Field::Created},
    KeyName{u"data de registo", Field::Created},
    KeyName{u"data de registro", Field::Created},
    KeyName{u"criado", Field::Created},
    KeyName{u"criado em", Field::Created},
    KeyName{u"registratiedatum", Field::Created},
    KeyName{u"datum registratie", Field::Created},
    KeyName{u"aangemaakt", Field::Created},
    KeyName{u"data utworzenia", Field::Created},
    KeyName{u"data rejestracji", Field::Created},
    KeyName{u"utworzono", Field::Created},

    KeyName{u"changed", Field::Changed},
    KeyName{u"last modified", Field::Changed},
    KeyName{u"modified", Field::Changed},
    KeyName{u"updated", Field::Changed},
    KeyName{u"updated date", Field::Changed},
    KeyName{u"last updated", Field::Changed},
    KeyName{u"last changed", Field::Changed},
    KeyName{u"fecha de actualizacion", Field::Changed},
    KeyName{u"fecha de modificacion", Field::Changed},
    KeyName{u"ultima actualizacion", Field::Changed},
    KeyName{u"geandert", Field::Changed},
    KeyName{u"zuletzt geandert", Field::Changed},
    KeyName{u"letzte anderung", Field::Changed},
    KeyName{u"date de modification", Field::Changed},
    KeyName{u"derniere modification", Field::Changed},
    KeyName{u"ultimo aggiornamento", Field::Changed},
    KeyName{u"data di modifica", Field::Changed},
    KeyName{u"data de alteracao", Field::Changed},
    KeyName{u"ultima alteracao", Field::Changed},
    KeyName{u"laatst gewijzigd", Field::Changed},
    KeyName{u"datum laatste wijziging", Field::Changed},
    KeyName{u"data modyfikacji", Field::Changed},
    KeyName{u"ostatnia modyfikacja", Field::Changed},

    KeyName{u"paid till", Field::Expires},
    KeyName{u"valid until", Field::Expires},
    KeyName{u"renewal date", Field::Expires},
    KeyName{u"gultig bis", Field::Expires},
    KeyName{u"lauft ab", Field::Expires},

    KeyName{u"dns", Field::NameServers},
    KeyName{u"nameservers", Field::NameServers},
    KeyName{u"name servers", Field::NameServers},
    KeyName{u"nameserver", Field::NameServers},
    KeyName{u"name server", Field::NameServers},
    KeyName{u"domain servers", Field::NameServers},
    KeyName{u"dns servers", Field::NameServers},
    KeyName{u"status", Field::Status},
    KeyName{u"domain status", Field::Status},
    KeyName{u"state", Field::Status},
    KeyName{u"registration status", Field::Status},
    KeyName{u"estado", Field::Status},
    KeyName{u"estado del dominio", Field::Status},
    KeyName{u"situacion", Field::Status},
    KeyName{u"situacao", Field::Status},
    KeyName{u"statut", Field::Status},
    KeyName{u"etat", Field::Status},
    KeyName{u"stato", Field::Status},
    KeyName{u"status domeny", Field::Status},
    KeyName{u"dnssec", Field::Dnssec},
};

// Parts that make a key name a field wherever they stand in it.
constexpr std::array kKeyParts{
    KeyName{u"expir", Field::Expires}, // expiry, expiration, expiración, expiração
    KeyName{u"vencimiento", Field::Expires},
    KeyName{u"caducidad", Field::Expires},
    KeyName{u"ablauf", Field::Expires},
    KeyName{u"scadenza", Field::Expires},
    KeyName{u"vervaldatum", Field::Expires},
    KeyName{u"verloopdatum", Field::Expires},
    KeyName{u"wygasniecia", Field::Expires},
    KeyName{u"name server", Field::NameServers},
    KeyName{u"nameserver", Field::NameServers},
    KeyName{u"nserver", Field::NameServers},
    KeyName{u"naamserver", Field::NameServers},
    KeyName{u"dns server", Field::NameServers},
    KeyName{u"servidor", Field::NameServers}, // servidores de nombres / de nomes
    KeyName{u"serveur", Field::NameServers},  // serveurs de noms, serveur DNS
    KeyName{u"server dei nomi", Field::NameServers},
    KeyName{u"serwer", Field::NameServers}, // serwery nazw, serwer DNS
};

Field exactField(const QString& key)
{
    static const QHash<QString, Field> table = [] {
        QHash<QString, Field> out;
        for (const KeyName& name : kKeys)
            out.insert(QString::fromUtf16(name.key), name.field);
        return out;
    }();
    return table.value(key, Field::None);
}

Field fieldOfFolded(const QString& key)
{
    if (key.isEmpty())
        return Field::None;
    if (const Field field = exactField(key); field != Field::None)
        return field;
    if (key.contains(u"whois")) // "Registrar WHOIS Server" is no name server
        return Field::None;
    for (const KeyName& part : kKeyParts)
        if (key.contains(QStringView(part.key)))
            return part.field;
    return Field::None;
}

} // namespace

QString foldedText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() < 0x80;
    if (plain) {
        for (QChar c : text)
            out += c.toLower();
        return out;
    }
    for (QChar c : text.toString().normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    return out;
}

QString foldedKey(QStringView key)
{
    const QString folded = foldedText(key.left(kMaxKeyLength * 2));
    QString out;
    out.reserve(folded.size());
    bool space = false;
    for (QChar c : folded) {
        if (c.isLetterOrNumber()) {
            if (space && !out.isEmpty())
                out += u' ';
            space = false;
            out += c;
        } else {
            space = true;
        }
    }
    return out;
}

Field fieldOfHeading(QStringView text)
{
    if (text.size() > kMaxKeyLength || text.contains(u':'))
        return Field::None;
    return exactField(foldedKey(text));
}

Field fieldOfKey(QStringView rawKey)
{
    const Field whole = fieldOfFolded(foldedKey(rawKey));
    if (whole != Field::None || !rawKey.contains(u'/'))
        return whole;
    qsizetype from = 0;
    while (from <= rawKey.size()) {
        qsizetype slash = rawKey.indexOf(u'/', from);
        if (slash < 0)
            slash = rawKey.size();
        const Field half = fieldOfFolded(foldedKey(rawKey.mid(from, slash - from)));
        if (half != Field::None)
            return half;
        from = slash + 1;
    }
    return Field::None;
}

} // namespace vellinor::registry::whois
