#pragma once

#include "profiles/configimage.h"
#include "station/runtypes.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace qvx::platform {
class Clock;
} // namespace qvx::platform
namespace qvx::profiles {
struct PanelProfile;
} // namespace qvx::profiles

namespace qvx::bridge {
class Link;
}

namespace qvx::station {

class FlashProgrammer;
class MessageLog;
class RegisterCommands;
using bridge::Link;

// The configuration block as a run writes it at 0x3E00: the device copy of
// the profile; the FPC close test tunes in scan mode 2 whatever the profile
// says.
profiles::DeviceConfig configBlock(const profiles::PanelProfile &profile, bool fpcCloseTest);

// Sends the images of a run, adapted to the profile, to a module. A file
// that was missing, could not be read or was too large when the run started
// ends its writer before anything is sent. The slot picks the progress bar
// and the error box.
class ProgramImages {
public:
    static constexpr int LoaderLimit = RunImages::LoaderLimit;
    static constexpr int FirmwareLimit = RunImages::FirmwareLimit;
    static constexpr int FirmwareBuffer = 15872;
    static constexpr int ResetPauseMs = 20;

    ProgramImages(MessageLog &log, platform::Clock &clock, const profiles::PanelProfile &profile,
                  const RunImages &images, FlashProgrammer &flash, RegisterCommands &registers);

    // The slot's error box.
    std::function<void(int slot, const QString &text)> showDeviceError;

    // "isp_jump.bin" at 0 through the bridge.
    bool WriteIspJump(Link *dev, int slot);
    // "isp_i2c.bin" at 0x4000 through the bridge, listening on the profile's I2CAddr.
    bool WriteIspI2C(Link *dev, int slot);
    // The autotune firmware at 0, after a controller reset.
    bool WriteAutotuneFile(Link *dev, int slot, bool isp);
    // The jump image, a reset, then the touch firmware with the profile's curves at 0.
    bool WriteFirmwareFile(Link *dev, int slot, bool isp);
    // The configuration block at 0x3E00.
    bool WriteConfigToBuffer(Link *dev, int slot, bool fpcCloseTest, bool isp);
    // Whether WriteFirmwareFile (with the loader first when isp) would find
    // every file it needs; what it would not is reported as the writer would.
    bool CheckFirmwareFiles(int slot, bool isp);

private:
    struct Image {
        QByteArray bytes; // the file, zero-filled to its buffer size
        int length = 0;   // the file's own length
    };
    enum class OpenText { Name, Path };

    // patchedUpTo: the station writes into the image below this byte, so a
    // shorter file is refused: those bytes would lie past its end, never sent.
    std::optional<Image> take(const ImageFile &file, int limit, int bufferSize, OpenText openText,
                              int slot, int patchedUpTo = 0);
    bool write(Link *dev, const QByteArray &image, int slot, int start, int length, bool isp);
    // A controller reset, a pause, then the firmware written from 0.
    bool resetAndWrite(Link *dev, int slot, bool isp, const Image &image, const QString &failText,
                       const QString &doneText);
    void showError(int slot, const QString &text);
    // "<name> ver <revision>" to the run log.
    void logRevision(const QString &name, const QByteArray &image);

    MessageLog &m_log;
    platform::Clock &m_clock;
    const profiles::PanelProfile &m_profile;
    const RunImages &m_images;
    FlashProgrammer &m_flash;
    RegisterCommands &m_registers;
};

} // namespace qvx::station
