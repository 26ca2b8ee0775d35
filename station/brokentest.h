#pragma once

#include <QLoggingCategory>
#include <QString>
#include <array>
#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(lcBrokenTest)

#include "bridge/link.h"
#include "station/runtypes.h"

namespace qvx::platform {
class Clock;
} // namespace qvx::platform
namespace qvx::profiles {
struct DeviceCfg;
struct PanelGeometry;
struct PanelProfile;
} // namespace qvx::profiles

namespace qvx::station {

class MessageLog;
class RegisterCommands;
using bridge::Link;

// Colours of the open/short verdicts (the system red and green).
enum class BrokenColour { Red, Green };

// Where the open/short test shows itself: the slot's open/short label, its
// "PASS" label, its error box, and the window between frames.
class BrokenTestView {
public:
    virtual ~BrokenTestView() = default;
    // The first text of the label; hides the slot's "PASS" and shows the label.
    virtual void start(const QString &text) = 0;
    // A new label text; its colour stays.
    virtual void setLabel(const QString &text) = 0;
    virtual void setLabel(const QString &text, BrokenColour colour) = 0;
    // Shows the slot's error box with the text.
    virtual void showError(const QString &text) = 0;
    // After every frame: the window shows the countdown and handles its events.
    virtual void frameRead() = 0;
};

enum class BrokenResult {
    Pass,    // "Broken Test PASS"
    NG,      // "Broken Test NG", the broken channels in the error box
    TimeOut, // nobody touched the panel: "Verify Time Out..."
    Error,   // a device error: "Error..." and one memo line
};

// Touch thresholds of the X, Y and key channels for a test mode.
struct BrokenThresholds {
    int32_t x = 0;
    int32_t y = 0;
    int32_t k = 0;
};
BrokenThresholds BrokenTestThresholds(const profiles::DeviceCfg &cfg, TestMode mode);

// The open/short test of one module: learns each channel's idle raw value,
// waits for a touch and reports every channel whose value does not drop by
// its threshold. Runs on the window thread; waits go through the clock.
class BrokenTest {
public:
    static constexpr int RawRegister = 0x40;
    static constexpr int FrameBytes = 64;
    static constexpr int MaxChannels = 32;
    static constexpr int BaselineFrames = 32; // the last AveragedFrames of them are averaged
    static constexpr int AveragedFrames = 16;
    static constexpr int IdleFrames = 2400; // per stage, without a touch
    static constexpr int TouchSettleMs = 300;
    // Reports that bring nothing to a frame before it is given up.
    static constexpr int FrameStrays = 1000;

    BrokenTest(RegisterCommands &registers, MessageLog &log, platform::Clock &clock,
               const profiles::PanelProfile &profile, const profiles::PanelGeometry &geometry);

    // mode: the selected test mode, which chooses the thresholds.
    BrokenResult ProcessBrokenTest(Link *dev, TestMode mode, BrokenTestView &view);

private:
    using Values = std::array<int32_t, MaxChannels>;
    // One stage: channels [first, end) are measured; a touch on [touchFirst, end) starts it.
    struct Stage {
        char name; // 'X' or 'Y' in the trace
        int first;
        int end;
        int touchFirst;
        QString ng; // the stage's verdict texts
        QString pass;
    };
    enum class StageEnd { Done, TimeOut, Error };

    bool readFrame(Link *dev, Values &values, BrokenTestView &view);
    StageEnd runStage(Link *dev, const Stage &stage, BrokenTestView &view, bool &broken,
                      QString &result);

    RegisterCommands &m_registers;
    MessageLog &m_log;
    platform::Clock &m_clock;
    const profiles::PanelProfile &m_profile;
    const profiles::PanelGeometry &m_geometry;
    int m_xch = 0;
    int m_ych = 0;
    Values m_level{}; // TouchToVerify
};

} // namespace qvx::station
