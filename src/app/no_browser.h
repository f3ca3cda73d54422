// When no browser takes an address the window handed on: a message with the address and
// a button that copies it, rather than nothing at all.
#pragma once

#include <QObject>

namespace vellinor {

class Dialogs;
class UrlOpener;

class NoBrowserNotice : public QObject {
public:
    // Listens to the opener's failures while the window (the parent) lives.
    NoBrowserNotice(UrlOpener& opener, Dialogs& dialogs, QObject* parent);
    ~NoBrowserNotice() override;

    // The message's text for an address and the reason the opener gave.
    static QString text(const QString& address, const QString& why);

private:
    UrlOpener& m_opener;
};

} // namespace vellinor
