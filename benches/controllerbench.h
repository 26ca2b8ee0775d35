#pragma once

#include "benches/flashdump.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>

namespace qvx::bridge {
class Link;
}
namespace qvx::station {
class Station;
}

namespace qvx::benches {

// Register 0x00 of a controller as the slot's register box shows it.
struct DeviceInfo {
    QString LVersion;
    QString LTimeOut;
    QString LXRes;
    QString LYRes;
    QString LMaxDrift;
    QString LRevision;
    bool operator==(const DeviceInfo &) const = default;
};
DeviceInfo decodeDeviceInfo(const std::array<quint8, 16> &info);

// "On" when the control register's proximity bit is set, else "Off".
QString proximityText(quint8 control);

// The engineer's direct commands to the controller of Device 1 (and the
// information block of any slot). Without a device in slot 1 a command
// sends nothing and the memo says "Device not found"; none starts while
// another operation runs.
class ControllerBench {
public:
    static constexpr int CommandPauseMs = 100;

    explicit ControllerBench(station::Station &station) : m_station(station) {}

    bool PowerOn();
    bool PowerDown();
    bool EnableIdle();
    bool DisableIdle();
    bool ProximityOn();
    bool ProximityOff();
    // The status texts; nullopt leaves the box as it was.
    std::optional<QString> GetPowerStatus();
    std::optional<QString> GetProximityStatus();
    // The information block of the module in a slot; nullopt when it could
    // not be read (the slot's error box then says so through showError).
    std::optional<DeviceInfo> ShowDeviceInfo(int slot,
                                             const std::function<void(const QString &)> &showError);

    // The controller's flash from address 0 into dump.FlashReadBuffer;
    // true when it was read whole and the grid may show it.
    bool ReadFlash(FlashDump &dump);
    // Asks for a file and writes the buffer's bytes into it unchanged.
    void SaveReadResult(const FlashDump &dump);

private:
    // Runs command on the link of Device 1 under the busy guard.
    template <typename Command> auto onDevice1(Command command) -> decltype(command(nullptr));
    // A command followed by the pause the controller needs to carry it out.
    bool paused(const std::function<bool(bridge::Link *)> &command);

    station::Station &m_station;
};

} // namespace qvx::benches
