// The desktop's opener of web addresses, behind an interface so tests can record it.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QProcess;
class QUrl;

namespace vellinor {

class UrlOpener {
public:
    // An address that no browser took, and why, in plain words.
    using Failed = std::function<void(const QString& address, const QString& why)>;

    virtual ~UrlOpener() = default;
    // Hands the address to the desktop; returns at once. When the desktop has no browser to
    // take it, whoever listens (onFailure) is told, perhaps later.
    virtual void open(const QString& address) = 0;

    // One listener; a later one replaces it, an empty one ends listening.
    void onFailure(Failed failed) { m_failed = std::move(failed); }

protected:
    void fail(const QString& address, const QString& why) const
    {
        if (m_failed)
            m_failed(address, why);
    }

private:
    Failed m_failed;
};

// The desktop's own opener (xdg-open) where there is one, its words kept off the terminal and
// its failure told to the listener; else QDesktopServices::openUrl.
class DesktopUrlOpener final : public QObject, public UrlOpener {
public:
    DesktopUrlOpener() = default;
    ~DesktopUrlOpener() override;
    void open(const QString& address) override;

private:
    void openWith(const QString& opener, const QUrl& url, const QString& address);

    QList<QProcess*> m_running;
};

} // namespace vellinor
