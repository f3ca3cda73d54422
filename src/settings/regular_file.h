// Reading a file that the person names (a settings file, a certificate file, a bootstrap
// file) without ever waiting on it: a named pipe or a device given in place of a file is
// refused at once instead of blocking the program where no signal can end it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vellinor {

// The bytes of the regular file at path, at most maxBytes + 1 of them (so a caller can
// tell that it is larger); nothing, with words in *error, when it cannot be opened or is
// not a regular file.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* error);

// Whether path names something other than a regular file (a folder, a pipe, a device);
// false when it names a regular file or nothing at all.
bool isOtherThanRegularFile(const QString& path);

} // namespace vellinor
