#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <initializer_list>
#include <optional>

namespace qvx {

class BridgeLink;
class Clock;
class MessageLog;
struct PanelProfile;

// Results of ReadTuneStatus.
enum TuneStatus { TuneBusy = 0, TuneReady = 1, TuneTimeOut = 2, TuneError = 3, TuneNoMutual = 4 };

// The controller's register commands through a bridge. Each takes the link
// of a slot (null when the slot is empty), reports its failures in the memo
// and, where they belong there, the run log, and never retries. Operations
// made of several reports hold the link's exchange throughout.
class RegisterCommands {
public:
    // Wait limits of the reads: unexpected reports tolerated before the acknowledge.
    static constexpr int TuneStatusStrays = 1001;
    static constexpr int RegisterStrays = 2000;
    static constexpr int DataBlockStrays = 1001;
    static constexpr int DataBlockStraysAfterAck = 1000;

    RegisterCommands(MessageLog &log, Clock &clock, const PanelProfile &profile);

    // Target address = 2 x the profile's I2CAddr.
    bool SetI2CAddress(BridgeLink *dev);
    bool SetI2CAddressTo(BridgeLink *dev, int address);
    void SetI2CReadAddress(BridgeLink *dev, int reg);
    // count 1 to 256.
    bool ReadRegister(BridgeLink *dev, quint8 *buffer, int count, int reg);
    int ReadTuneStatus(BridgeLink *dev);
    // "Idle", "Power Down", "Power On" or "N/A"; nullopt when the read failed.
    std::optional<QString> ReadPowerStatus(BridgeLink *dev);
    bool ResetDevice(BridgeLink *dev);
    bool SendIspReset(BridgeLink *dev);
    bool SetReportPage(BridgeLink *dev, int page);
    // mode 1 raw, 2 delta; enable 0 switches both off.
    bool SetDataOutput(BridgeLink *dev, int enable, int mode);
    // flag 1 writes 0x88, flag 0 writes 0xC8.
    bool WriteBeginTuneCommand(BridgeLink *dev, int flag);
    bool WritePowerCommand(BridgeLink *dev, int down);
    bool WriteIdleCommand(BridgeLink *dev, int idle);
    bool WriteProximityCommand(BridgeLink *dev, int on);
    bool SetBridgePower(BridgeLink *dev, int on);
    // Controller memory through the page-2 window; count 1 to 256.
    bool ReadDataBlock(BridgeLink *dev, quint8 *buffer, int address, int count);

private:
    bool setTarget(BridgeLink *dev, int address, bool toRunLog);
    // One 0x71 report writing data from reg on; at most five data bytes.
    bool writeRegisters(BridgeLink &dev, int reg, std::initializer_list<quint8> data,
                        bool full = false);
    // Reads register 0x02 and writes back change(old).
    bool rewriteControl(BridgeLink *dev, const std::function<quint8(quint8)> &change,
                        const QString &writeFail, int pauseMs = 0);
    bool setControlBit(BridgeLink *dev, quint8 bit, bool set, const QString &writeFail);

    MessageLog &m_log;
    Clock &m_clock;
    const PanelProfile &m_profile;
};

} // namespace qvx
