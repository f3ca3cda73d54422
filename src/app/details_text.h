// A registry verdict's whole record as a person reads it: statuses in plain words with
// their codes, the answer as received with its control characters made visible.
#pragma once

#include "registry/verdict.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vellinor {

// A status value in plain words with the code beside: "transfer locked by the registrar
// (clientTransferProhibited)". EPP codes and RDAP's spaced forms ("client transfer
// prohibited") are both known; any other value is shown as given.
QString statusWords(const QString& status);

// An answer as text to show: UTF-8 (bytes that are not are shown as U+FFFD), line breaks
// kept, every other control character and every bidirectional control written out as
// "\xNN" or "\u{NNNN}", so nothing in it can move or hide what else is shown.
QString escapedAnswer(const QByteArray& raw);

// One field of the record: its name in English (for the controls' names), its label in
// the person's language, and its value; an empty value says so.
struct DetailsField {
    QString name;
    QString label;
    QString value;
};

// The record's fields in order.
QList<DetailsField> detailsFields(const registry::RegistryResult& result);

// The whole record as plain text: the fields, one a line, then the answer as received.
QString detailsText(const registry::RegistryResult& result);

} // namespace vellinor
