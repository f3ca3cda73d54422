// The pieces a WHOIS answer is read with: the shapes a line takes, the keys registries
// write (in their own languages) for the fields that matter, and the texts that say a
// name is free, held back or that the server wants fewer questions. No pattern engine:
// each piece is one pass over a line.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vellinor::registry::whois {

// The registration fields a key names. Holder is evidence of a registration but no
// field of the record; Changed and Dnssec are record fields but no evidence.
enum class Field {
    None,
    Domain,
    Registrar,
    RegistrarIanaId,
    Holder,
    Created,
    Changed,
    Expires,
    NameServers,
    Status,
    Dnssec,
};

// One line as split by the first shape that fits it.
struct Line {
    qsizetype indent = 0;
    bool keyed = false;        // a key stands in the line (its value may be empty)
    Field field = Field::None; // what the key names
    QString key;               // the key as compared: lower case, accents and punctuation gone
    QString value;             // trimmed
};

// Lower case, accents taken off, every run of other characters than letters and digits
// as one space: "Fecha de Creación:" -> "fecha de creacion".
QString foldedKey(QStringView key);
// Lower case with accents taken off, the rest kept: for comparing words in a line.
QString foldedText(QStringView text);

// The field a raw key names; a key in two languages ("Nome de domínio / Domain Name")
// names what either half names.
Field fieldOfKey(QStringView rawKey);

// The field a line standing alone names as a heading ("Nameservers"): known keys only,
// never a part of one.
Field fieldOfHeading(QStringView text);

// The line split by the shapes of the table in whois_shapes.cpp.
Line splitLine(QStringView raw);

// Whether needle stands in haystack as whole words.
bool containsWords(QStringView haystack, QStringView needle);
// Whether the domain stands in a lower-case line as a name of its own (not as a part of
// a longer name such as "www.example.com" or "example.com.au").
bool namesDomain(QStringView line, QStringView domain);

// The date a value gives, as YYYY-MM-DD; empty when it gives none.
QString dateOf(const QString& value);
// A value as passed on: the words before any link, control characters taken out,
// at most maxLength characters.
QString shownValue(const QString& value, qsizetype maxLength);

// Texts of a folded line.
bool isFreeValue(const QString& foldedValue);  // "free", "disponible", "no match"...
bool saysHeldBack(const QString& foldedText);  // "reserved", "blocked", "premium"...
bool saysSlowDown(const QString& foldedText);  // "rate limit exceeded", "try again later"...
bool saysTerms(const QString& foldedText);     // "terms of use", "all rights reserved"...
bool saysAboutName(const QString& foldedText); // "this domain", "the name"...
// Nothing when the value says neither.
std::optional<bool> dnssecOf(const QString& foldedValue);

} // namespace vellinor::registry::whois
