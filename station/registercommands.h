#pragma once

#include "bridge/registers.h"

#include <QString>
#include <QtGlobal>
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

class MessageLog;
using bridge::TuneStatus;

// The register commands as the station gives them: the lines of each go to
// the memo and the run log, and the target address comes from the profile.
class RegisterCommands {
public:
    static constexpr int TuneStatusStrays = bridge::Registers::TuneStatusStrays;
    static constexpr int RegisterStrays = bridge::Registers::RegisterStrays;
    static constexpr int DataBlockStrays = bridge::Registers::DataBlockStrays;
    static constexpr int DataBlockStraysAfterAck = bridge::Registers::DataBlockStraysAfterAck;

    RegisterCommands(MessageLog &log, platform::Clock &clock,
                     const profiles::PanelProfile &profile);

    // Target address = 2 x the profile's I2CAddr; failures to the memo only.
    bool SetI2CAddress(bridge::Link *dev);
    // Failures to the memo and the run log.
    bool SetI2CAddressTo(bridge::Link *dev, int address);
    void SetI2CReadAddress(bridge::Link *dev, int reg);
    bool ReadRegister(bridge::Link *dev, quint8 *buffer, int count, int reg);
    TuneStatus ReadTuneStatus(bridge::Link *dev);
    std::optional<QString> ReadPowerStatus(bridge::Link *dev);
    bool ResetDevice(bridge::Link *dev);
    bool SendIspReset(bridge::Link *dev);
    bool SetReportPage(bridge::Link *dev, int page);
    bool SetDataOutput(bridge::Link *dev, int enable, int mode);
    bool WriteBeginTuneCommand(bridge::Link *dev, int flag);
    bool WritePowerCommand(bridge::Link *dev, int down);
    bool WriteIdleCommand(bridge::Link *dev, int idle);
    bool WriteProximityCommand(bridge::Link *dev, int on);
    bool SetBridgePower(bridge::Link *dev, int on);
    bool ReadDataBlock(bridge::Link *dev, quint8 *buffer, int address, int count);

private:
    MessageLog &m_log;
    const profiles::PanelProfile &m_profile;
    bridge::Registers m_registers;
};

} // namespace qvx::station
