#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <span>

namespace qvx::platform {

// A file name without any folder part: not empty, not "." or "..", and free of
// path separators of either system and of NUL.
bool isPlainFileName(const QString &name);

// Names a profile carries (firmware and count files) are plain names inside
// their data folder. Empty when `name` may be used (an empty name is left to
// the lookup, which finds nothing); otherwise the message to show.
QString plainFileNameError(const QString &name);
// `name` itself; throws StationError with that message otherwise.
QString plainFileName(const QString &name);

// The path of the file `name` inside `folder`: the exact name first, else the
// first name (in sorted order) that differs from it only in case. Empty when
// there is none or when `name` is not a plain file name, so a stored name
// never reaches outside its folder.
QString findDataFile(const QString &folder, const QString &name);

// Writes `bytes` as the whole new content of `path`, through a scratch file
// (scratchfile.h) that replaces the old one only when everything was
// written. Empty when it was; otherwise why not (the old file is then kept as
// it was).
QString writeWholeFile(const QString &path, const QByteArray &bytes);

// What a file that another program may change too holds now: up to the
// given number of bytes, or nullopt when it is missing or cannot be read.
using FileNow = std::optional<QByteArray>;
enum class Replaced { Done, Changed, Failed };
// writeWholeFile for such a file: `unchanged` is shown what `path` holds
// just before the rename, with the new content written and synced, and
// nothing is written when it says no (Changed). Stations that share the file
// take turns through a lock on it, from that look to the rename; another
// program's rename into place is still seen up to the last call before the
// rename. On Failed, *why says why.
Replaced replaceWholeFileIf(const QString &path, const QByteArray &bytes, qint64 maxBytes,
                            const std::function<bool(const FileNow &)> &unchanged, QString *why);

// Up to `maxBytes` from the start of a regular file, through one open of it:
// fewer when the file is shorter. Nullopt for a missing file, a folder, a pipe
// or a device (never waited on), and when the read fails; *why then says which.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes,
                                          QString *why = nullptr);
// readRegularFile into `into`, up to its size: the count of bytes read, or
// nullopt as there. For many files in a row, one buffer and no allocation each.
std::optional<qsizetype> readRegularFileInto(const QString &path, std::span<char> into,
                                             QString *why = nullptr);

} // namespace qvx::platform
