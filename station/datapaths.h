#pragma once

#include <QString>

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
};

// Sets every folder path and creates each folder that is missing, in the
// order SBJ, REC, ROBOT, COUNT, DEBUG, AUTOTUNE, TOUCH, ISP, UART, HV7650Q.
// DataDir itself is not created. Throws StationError "Cannot create <path>"
// at the first folder that neither exists nor can be created.
void CreateDataFolders(DataPaths &paths);

} // namespace qvx::station
