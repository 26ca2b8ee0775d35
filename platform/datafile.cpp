#include "platform/datafile.h"

#include "platform/error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace qvx {

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    }
    return true;
}

QString plainFileNameError(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || isPlainFileName(name))
        return {};
    return QStringLiteral("'%1' is not a plain file name: it must not name a folder").arg(name);
}

QString plainFileName(const QString &name)
{
    if (const QString error = plainFileNameError(name); !error.isEmpty())
        throw StationError(error);
    return name;
}

QString findDataFile(const QString &folder, const QString &name)
{
    if (!isPlainFileName(name))
        return QString();
    const QDir dir(folder);
    const QString exact = dir.filePath(name);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace qvx
