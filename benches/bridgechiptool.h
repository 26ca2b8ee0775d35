#pragma once

#include <QString>
#include <functional>

namespace qvx::bridge {
class Link;
}
namespace qvx::station {
class Station;
}

namespace qvx::benches {

// The update of the bridge chip's own firmware in Device 1 from an image
// file. It runs from start to end without handling window events.
class BridgeChipTool {
public:
    explicit BridgeChipTool(station::Station &station) : m_station(station) {}

    // The window's progress bar; either may be unset.
    std::function<void(int percent)> progress;
    std::function<void(bool shown)> showProgress;

    // The "Update" button: checks, the update, then the result box.
    void UpdateClick(const QString &path);
    // The update itself; the lines go to the memo.
    bool UpdateBridgeFirmware(bridge::Link *dev, const QString &path);

private:
    station::Station &m_station;
};

} // namespace qvx::benches
