#include "platform/backupfile.h"

#include "platform/datafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qvx::platform {

QString backupPath(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".BAK"));
}

namespace {
QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, why);
}
} // namespace

QString keepBackup(const QString &path)
{
    const QString backup = backupPath(path);
    // A file already named like a backup is its own backup.
    if (!QFileInfo(path).isFile() || QFileInfo(backup) == QFileInfo(path))
        return {};
    // A copy, not a rename: the file stays in place until its new bytes are
    // written whole, so a failed save leaves both.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
    const QString error = writeWholeFile(backup, bytes);
    return error.isEmpty() ? QString() : cannotWrite(backup, error);
}

QString writeWithBackup(const QString &path, const QByteArray &bytes)
{
    if (QString error = keepBackup(path); !error.isEmpty())
        return error;
    const QString error = writeWholeFile(path, bytes);
    return error.isEmpty() ? QString() : cannotWrite(path, error);
}

} // namespace qvx::platform
