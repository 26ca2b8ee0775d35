#pragma once

#include "bridge/flash.h"
#include "bridge/pacer.h"

#include <QByteArrayView>
#include <QtGlobal>
#include <functional>
#include <span>

namespace qvx::profiles {
struct PanelProfile;
} // namespace qvx::profiles

namespace qvx::station {

class MessageLog;
namespace FlashMap = bridge::FlashMap;

// The progress bars a transfer moves: 0 to 3 a slot's own bar, then those
// of the raw-data, result-image and flash-read pages. The window fills in
// what it shows; unset, a transfer shows nothing. Between data reports the
// window's events are handled, no more often than it can show them.
struct ProgressBars final : bridge::Pacer {
    static constexpr int RawData = bridge::Bar::RawData;
    static constexpr int ResultImage = bridge::Bar::ResultImage;
    static constexpr int ReadFlash = bridge::Bar::ReadFlash;

    std::function<void(int bar, int percent)> setPosition;
    std::function<void(int bar, bool shown)> setShown;

    void position(int bar, int percent) const;
    void show(int bar, bool shown) const;

    void progress(int bar, int percent) override { position(bar, percent); }
    void showProgress(int bar, bool shown) override { show(bar, shown); }
    void keepAlive() override;
};

// Flash programming as the station gives it: lines to the memo and the run
// log, the loader's status request chosen by the profile's output and
// interface, progress on the window's bars. Runs on the window thread under the busy guard.
class FlashProgrammer {
public:
    static constexpr int DataReports = bridge::FlashProgrammer::DataReports;
    static constexpr int ReadBackReports = bridge::FlashProgrammer::ReadBackReports;
    static constexpr int QueryStrays = bridge::FlashProgrammer::QueryStrays;
    static constexpr int StatusStrays = bridge::FlashProgrammer::StatusStrays;

    FlashProgrammer(MessageLog &log, const profiles::PanelProfile &profile);

    ProgressBars bars;

    bool BridgeWriteFlash(bridge::Link *dev, QByteArrayView data, int bar, int start, int length);
    bool BridgeReadFlash(bridge::Link *dev, std::span<quint8> destination, int start, int length);
    bool IspEraseWriteFlash(bridge::Link *dev, QByteArrayView data, int bar, int start, int length);
    bool WaitIspEraseDone(bridge::Link *dev);
    bool IspWriteStatus(bridge::Link *dev);

private:
    bridge::StatusRequest request() const;

    MessageLog &m_log;
    const profiles::PanelProfile &m_profile;
    bridge::FlashProgrammer m_flash{&bars};
};

} // namespace qvx::station
