// The desktop's opener of web addresses, behind an interface so tests can record it.
#pragma once

#include <QString>

namespace vellinor {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands the address to the desktop; neither waits for nor checks the outcome.
    virtual void open(const QString& address) = 0;
};

// QDesktopServices::openUrl.
class DesktopUrlOpener final : public UrlOpener {
public:
    void open(const QString& address) override;
};

} // namespace vellinor
