// The desktop's opener of web addresses.
#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vellinor {

namespace {

const QString kNoOpener = QStringLiteral("No program to open web pages was found (xdg-open).");
const QString kNoBrowser = QStringLiteral("The desktop found no web browser to open it with.");

} // namespace

DesktopUrlOpener::~DesktopUrlOpener()
{
    // A browser that xdg-open became keeps running after the program: its process is let go
    // rather than ended with the object.
    for (QProcess* process : std::as_const(m_running)) {
        process->disconnect();
        process->setParent(nullptr);
    }
}

void DesktopUrlOpener::open(const QString& address)
{
    // The address is already escaped; tolerant parsing keeps it byte for byte.
    const QUrl url(address, QUrl::TolerantMode);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's own opener first, as the toolkit would start it, but watched: its exit
    // status says whether a browser took the address, and its words stay off the terminal.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        return openWith(opener, url, address);
#endif
    if (!QDesktopServices::openUrl(url))
        fail(address, kNoOpener);
}

void DesktopUrlOpener::openWith(const QString& opener, const QUrl& url, const QString& address)
{
    auto* process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({QString::fromUtf8(url.toEncoded())});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    m_running.append(process);
    const auto done = [this, process, address](bool failed, const QString& why) {
        m_running.removeAll(process);
        process->deleteLater();
        if (failed)
            fail(address, why);
    };
    connect(process, &QProcess::finished, this, [done](int exitCode, QProcess::ExitStatus status) {
        done(status != QProcess::NormalExit || exitCode != 0, kNoBrowser);
    });
    connect(process, &QProcess::errorOccurred, this, [done](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done(true, kNoOpener);
    });
    process->start();
}

} // namespace vellinor
