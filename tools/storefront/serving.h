// What the programs that serve the local storefront and the local registry share: files
// that scripts poll for, and running until interrupted.
#pragma once

#include <QByteArray>
#include <QString>

namespace vellinor::storefront {

// Writes the file under another name and renames it, so that a script polling for it
// never reads half of it. False on any error.
bool writeWhole(const QString& path, const QByteArray& bytes);

// Serves the event loop until SIGINT or SIGTERM arrives.
void runUntilInterrupted();

} // namespace vellinor::storefront
