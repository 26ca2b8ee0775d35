#include "station/datapaths.h"

#include "platform/error.h"

#include <QDir>
#include <QFileInfo>

namespace qvx::station {

void DataPaths::setDataDir(const QString &exeDir)
{
    QString dir = exeDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    DataDir = dir + QStringLiteral("Data/");
    ProfilesPath = DataDir + QStringLiteral("profiles.xml");
}

void CreateDataFolders(DataPaths &paths)
{
    const struct {
        QString DataPaths::*path;
        const char *name;
    } folders[] = {
        {&DataPaths::SbjDir, "SBJ"},     {&DataPaths::RecDir, "REC"},
        {&DataPaths::RobotDir, "ROBOT"}, {&DataPaths::CountDir, "COUNT"},
        {&DataPaths::DebugDir, "DEBUG"}, {&DataPaths::AutotuneDir, "AUTOTUNE"},
        {&DataPaths::TouchDir, "TOUCH"}, {&DataPaths::IspDir, "ISP"},
        {&DataPaths::UartDir, "UART"},   {&DataPaths::BridgeChipDir, "HV7650Q"},
    };
    const bool dataDirExists = QFileInfo(paths.DataDir).isDir();
    for (const auto &f : folders) {
        const QString path = paths.DataDir + QLatin1String(f.name);
        paths.*(f.path) = path;
        if (QFileInfo(path).isDir())
            continue;
        // mkdir, not mkpath: a missing Data folder is not created.
        if (!dataDirExists || !QDir().mkdir(path))
            throw StationError(QStringLiteral("Cannot create ") + path);
    }
}

} // namespace qvx::station
