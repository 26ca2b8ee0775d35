#pragma once

#include <QString>
#include <QStringList>

namespace qvx::station {

// Paths of the data folders beside the executable. Folder paths carry no
// trailing separator; DataDir does.
struct DataPaths {
    QString DataDir;
    QString ProfilesPath;
    QString SbjDir;
    QString RecDir;
    QString RobotDir;
    QString CountDir;
    QString DebugDir;
    QString AutotuneDir;
    QString TouchDir;
    QString IspDir;
    QString UartDir;
    QString BridgeChipDir;

    // exeDir: the folder of the executable, with or without a trailing '/'.
    void setDataDir(const QString &exeDir);
    // The data folders that are not there now (or were never set).
    QStringList missingFolders() const;
    // Every data folder's path, as set.
    QStringList folders() const;
};

// Sets every folder path and creates each folder that is missing, in the
// order SBJ, REC, ROBOT, COUNT, DEBUG, AUTOTUNE, TOUCH, ISP, UART, HV7650Q.
// DataDir itself is not created. Every folder is tried; throws StationError
// with a line "Cannot create <path>" for each that neither exists nor can be
// created.
void CreateDataFolders(DataPaths &paths);

// Removes what saves killed with an earlier run left in Data and its
// folders; the scratch of a save still being written stays.
void RemoveScratchLeftovers(const DataPaths &paths);

} // namespace qvx::station
