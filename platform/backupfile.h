#pragma once

#include <QByteArray>
#include <QString>

namespace qvx::platform {

// Where a file goes before a save replaces it: beside it, under its name
// without the last extension, followed by ".BAK" ("a/panel.cnt" ->
// "a/panel.BAK").
QString backupPath(const QString &path);

// Copies an existing file to its backup name, replacing an older backup, so
// that the backup always holds what the coming save replaces. Empty when done
// or when there is no file to keep; otherwise why not.
QString keepBackup(const QString &path);

// keepBackup(path), then writeWholeFile(path, bytes). Empty when both went
// through; otherwise the message to show ("Cannot write <file>: <why>"), and
// the file at `path` is as it was.
QString writeWithBackup(const QString &path, const QByteArray &bytes);

} // namespace qvx::platform
