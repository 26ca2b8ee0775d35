#pragma once

#include <QString>
#include <functional>

namespace qvx::bridge {
class Link;
} // namespace qvx::bridge

namespace qvx::station {

class Station;
using bridge::Link;

// The writes that put an image into a module outside a run: the touch
// firmware ("Update FW"), a stored result image ("Write SBJ To Device") and
// the autotune firmware for the raw-data page. Files are checked before
// anything is sent; each write holds the device against every reader.
class FirmwareWrites {
public:
    static constexpr int SbjLimit = 16384;
    static constexpr int SbjPauseMs = 20;
    static constexpr const char *ClaimName = "Firmware update";

    explicit FirmwareWrites(Station &station) : m_station(station) {}

    // A slot's error box (0 to 3); the image writers put what they find there.
    std::function<void(int slot, const QString &text)> showDeviceError;

    // The touch firmware of the profile, a reset, then the mutual-sensing
    // check. True when written and supported.
    bool ProcessUpdate(Link *dev, int slot, bool isp);
    // Asks for a result image in the SBJ folder and writes it whole from 0.
    bool WriteSbjToDevice(Link *dev, bool isp);
    // The autotune firmware alone; true when written and the controller was reset.
    bool WriteAutotune(Link *dev, bool isp);

private:
    // The device for this write, or a memo line naming who reads it.
    bool claim(Link *dev, int slot);
    struct Writer;
    Station &m_station;
};

} // namespace qvx::station
