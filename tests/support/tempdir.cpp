/*
 * Writes and reads whole files inside the scratch folder, creating missing parent folders first; a
 * file that will not open gives an empty read, or no write.
 */
#include "tests/support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qvxtest {

void TempDir::write(const QString &name, const QByteArray &bytes) const
{
    const QString path = file(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TempDir::read(const QString &name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace qvxtest
