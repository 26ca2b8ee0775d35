#pragma once

#include "profiles/configimage.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace qvx {

class BridgeLink;
class Clock;
class FlashProgrammer;
class MessageLog;
class RegisterCommands;
struct DataPaths;
struct PanelProfile;

// The configuration block as a run writes it at 0x3E00: the device copy of
// the profile; the FPC close test tunes in scan mode 2 whatever the profile
// says.
DeviceConfig configBlock(const PanelProfile &profile, bool fpcCloseTest);

// Loads the images a run writes from the data folders, adapts them to the
// profile and sends them to a module. Every writer reads its file afresh; a
// file that is missing, cannot be read or is too large ends the writer
// before anything is sent. The slot picks the progress bar and the error box.
class ProgramImages {
public:
    static constexpr int LoaderLimit = 512;
    static constexpr int FirmwareLimit = 15360;
    static constexpr int FirmwareBuffer = 15872;
    static constexpr int ResetPauseMs = 20;

    // autotuneFile and touchFile are the names SelectFirmwareFiles chose;
    // they are read at each write.
    ProgramImages(MessageLog &log, Clock &clock, const PanelProfile &profile,
                  const DataPaths &paths, const QString &autotuneFile, const QString &touchFile,
                  FlashProgrammer &flash, RegisterCommands &registers);

    // The slot's error box.
    std::function<void(int slot, const QString &text)> showDeviceError;

    // "isp_jump.bin" at 0 through the bridge.
    bool WriteIspJump(BridgeLink *dev, int slot);
    // "isp_i2c.bin" at 0x4000 through the bridge, listening on the profile's I2CAddr.
    bool WriteIspI2C(BridgeLink *dev, int slot);
    // The autotune firmware at 0, after a controller reset.
    bool WriteAutotuneFile(BridgeLink *dev, int slot, bool isp);
    // The jump image, a reset, then the touch firmware with the profile's curves at 0.
    bool WriteFirmwareFile(BridgeLink *dev, int slot, bool isp);
    // The configuration block at 0x3E00.
    bool WriteConfigToBuffer(BridgeLink *dev, int slot, bool fpcCloseTest, bool isp);

private:
    struct Image {
        QByteArray bytes; // the file, zero-filled to its buffer size
        int length = 0;   // the file's own length
    };
    enum class OpenText { Name, Path };

    std::optional<Image> load(const QString &folder, const QString &name, int limit, int bufferSize,
                              OpenText openText, int slot);
    bool write(BridgeLink *dev, const QByteArray &image, int slot, int start, int length, bool isp);
    // A controller reset, a pause, then the firmware written from 0.
    bool resetAndWrite(BridgeLink *dev, int slot, bool isp, const Image &image,
                       const QString &failText, const QString &doneText);
    void showError(int slot, const QString &text);
    // "<name> ver <revision>" to the run log.
    void logRevision(const QString &name, const QByteArray &image);

    MessageLog &m_log;
    Clock &m_clock;
    const PanelProfile &m_profile;
    const DataPaths &m_paths;
    const QString &m_autotuneFile;
    const QString &m_touchFile;
    FlashProgrammer &m_flash;
    RegisterCommands &m_registers;
};

} // namespace qvx
