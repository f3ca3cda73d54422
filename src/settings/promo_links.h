// The promotional links' setting, "Caption|address;Caption|address;Caption|address", read by
// one parser: leniently for the window, which always shows three labels, and strictly for
// the settings' check of a value.
#pragma once

#include <QList>
#include <QString>

#include <string_view>

namespace vellinor {

struct PromoLink {
    QString caption;
    QString address;
};

// Always three links: missing ones come back empty, blanks around each part are dropped.
QList<PromoLink> parsePromoLinks(std::string_view setting);
// Exactly three "Caption|address" pairs joined by ";", each caption non-empty and each
// address an http or https address with a host.
bool isPromoLinks(std::string_view text);

} // namespace vellinor
