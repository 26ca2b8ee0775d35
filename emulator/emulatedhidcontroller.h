#pragma once

#include "emulator/emulatedbridge.h"
#include "emulator/touchscript.h"
#include "platform/hid/hid.h"

#include <QList>
#include <memory>
#include <optional>

namespace qvx::platform {
class Clock;
} // namespace qvx::platform

namespace qvx::emulator {

class TraceFile;

// Emulated bridges in place of real HID devices, plus one device of another
// maker that the station only lists. Bridges can be plugged and pulled at
// run time; each change raises deviceChange from the event loop.
class EmulatedHidController final : public platform::HidController {
    Q_OBJECT
public:
    static constexpr int MaxFromEnvironment = 8;
    static constexpr int MaxReportDelayUs = 1000000;
    static constexpr quint16 ForeignProductId = 0x05DF;

    // tracePath: when not empty, every report is appended to that file.
    EmulatedHidController(platform::Clock &clock, int bridges, const QString &tracePath = {},
                          QObject *parent = nullptr);
    ~EmulatedHidController() override;

    static constexpr int MinFramePeriodUs = 1000;
    static constexpr int MaxFramePeriodUs = 1000000;
    // An emulator as QUORVEX_EMULATE (0 or unset: the real devices, 1 to 8
    // bridges), QUORVEX_EMULATE_TRACE, QUORVEX_EMULATE_REPORT_US,
    // QUORVEX_EMULATE_FRAME_US, QUORVEX_EMULATE_HALF_US,
    // QUORVEX_EMULATE_SCENARIO and QUORVEX_EMULATE_TOUCH ask, or null. Null
    // too when one of them holds what it cannot take: refused then holds one
    // line that names the variable and its valid values. Without a touch
    // script every module draws the demo figure when asked for frames. With
    // the real devices, ignored holds one line naming the emulator's other
    // variables that are set, which then do nothing (empty: none).
    static std::unique_ptr<EmulatedHidController>
    fromEnvironment(platform::Clock &clock, QString *refused = nullptr, QString *ignored = nullptr);
    static QString ignoredVariables();

    // The touch script in a file, or nullopt and *error (which names the
    // file, and the line of a malformed one).
    static std::optional<TouchScript> touchScriptFromFile(const QString &path, QString *error);

    void start() override;
    QList<platform::HidDeviceInfo> enumerate() override;
    std::shared_ptr<platform::HidDevice> checkOut(int index, QString *error) override;

    // A new bridge behind those present, with the lowest free number.
    std::shared_ptr<EmulatedBridge> plug();
    // Pulls a bridge out: its reads and writes fail from now on.
    void unplug(const std::shared_ptr<EmulatedBridge> &bridge);
    const QList<std::shared_ptr<EmulatedBridge>> &bridges() const { return m_bridges; }
    // The time each report takes, for the bridges present and those plugged later.
    void setReportDelayUs(int us);
    // EmulatedBridge::setTouchPeriodUs and setFrameReportGapUs, for the
    // bridges present and those plugged later.
    void setTouchPeriodUs(int us);
    void setFrameReportGapUs(int us);
    // EmulatedBridge::keepLog, for the bridges present and those plugged later.
    void keepLogs(bool on);
    // EmulatedBridge::setUnconfiguredPanel, for the bridges present and those
    // plugged later: modules that hold no configuration report on this panel.
    void setUnconfiguredPanel(const QByteArray &configBlock);
    quint16 foreignVendorId() const;

private:
    void raiseChange();

    platform::Clock &m_clock;
    std::shared_ptr<TraceFile> m_trace;
    QList<std::shared_ptr<EmulatedBridge>> m_bridges;
    QList<std::shared_ptr<platform::HidDevice>> m_enumerated; // the latest enumeration, by index
    int m_reportDelayUs = 0;
    int m_touchPeriodUs = TouchReporter::DefaultPeriodUs;
    int m_frameReportGapUs = EmulatedBridge::OneReportTimeApart;
    bool m_keepLogs = false;
    QByteArray m_unconfiguredPanel;
    bool m_changeQueued = false;
};

} // namespace qvx::emulator
