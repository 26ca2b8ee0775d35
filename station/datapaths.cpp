/*
 * Builds the paths of the Data folder beside the executable and of its named subfolders, creates
 * the subfolders that are missing, reports which are absent, and clears scratch leftovers from all
 * of them. setDataDir must run first, because CreateDataFolders derives every subfolder path from
 * DataDir. missingFolders and RemoveScratchLeftovers then read the paths that CreateDataFolders
 * filled in.
 */
#include "station/datapaths.h"

#include "platform/error.h"
#include "platform/scratchfile.h"

#include <QDir>
#include <QFileInfo>
using namespace qvx::platform;

namespace qvx::station {

void DataPaths::setDataDir(const QString &exeDir)
{
    QString dir = exeDir;
    // Normalises the separator, so "C:/app" and "C:/app/" both give "C:/app/Data/".
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    DataDir = dir + QStringLiteral("Data/");
    ProfilesPath = DataDir + QStringLiteral("profiles.xml");
}

void CreateDataFolders(DataPaths &paths)
{
    // Pairs each member pointer with its folder name so one loop both sets the path and creates
    // the folder; the order of this table is the creation order.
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
    // Checked once, before the loop: with no Data folder, each missing subfolder is reported
    // without a mkdir attempt.
    const bool dataDirExists = QFileInfo(paths.DataDir).isDir();
    // Every folder is tried and every one that fails is told; none is left
    // without its path, so no path ever means the working directory.
    QStringList failed;
    for (const auto &f : folders) {
        const QString path = paths.DataDir + QLatin1String(f.name);
        paths.*(f.path) = path;
        if (QFileInfo(path).isDir())
            continue;
        // mkdir, not mkpath: a missing Data folder is not created.
        if (!dataDirExists || !QDir().mkdir(path))
            failed << QStringLiteral("Cannot create ") + path;
    }
    if (!failed.isEmpty())
        throw StationError(failed.join(QLatin1Char('\n')));
}

QStringList DataPaths::folders() const
{
    return {SbjDir,      RecDir,   RobotDir, CountDir, DebugDir,
            AutotuneDir, TouchDir, IspDir,   UartDir,  BridgeChipDir};
}

QStringList DataPaths::missingFolders() const
{
    QStringList missing;
    for (const QString &path : folders()) {
        if (path.isEmpty() || !QFileInfo(path).isDir())
            missing << (path.isEmpty() ? QStringLiteral("(not set)") : path);
    }
    return missing;
}

void RemoveScratchLeftovers(const DataPaths &paths)
{
    removeScratchLeftovers(paths.DataDir);
    for (const QString &folder : paths.folders())
        removeScratchLeftovers(folder);
}

} // namespace qvx::station
