/*
 * Refuses profile file names that could reach outside their folder, and throws StationError for
 * them on request.
 */
#include "platform/filename.h"

#include "platform/error.h"

namespace qvx {

QString plainFileNameError(const QString &name)
{
    // Only separators and ".." are refused; an empty name and "." pass.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".."))
        return QStringLiteral("'%1' is not a plain file name: it must not name a folder").arg(name);
    return {};
}

QString plainFileName(const QString &name)
{
    if (const QString error = plainFileNameError(name); !error.isEmpty())
        throw StationError(error);
    return name;
}

} // namespace qvx
