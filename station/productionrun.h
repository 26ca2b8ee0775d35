#pragma once

#include "bridge/link.h"
#include "station/programimages.h"
#include "station/runtypes.h"
#include "station/tunecheck.h"

#include <QString>
#include <functional>
#include <memory>

namespace qvx::platform {
class Clock;
class Prompts;
} // namespace qvx::platform
namespace qvx::profiles {
struct PanelGeometry;
struct PanelProfile;
} // namespace qvx::profiles

namespace qvx::station {

class BrokenTestView;
class FlashProgrammer;
class MessageLog;
class RegisterCommands;
struct DataPaths;
using bridge::Link;

// What a run shows in the window and asks of it.
class RunView {
public:
    virtual ~RunView() = default;
    virtual void setProgress(int slot, int value) = 0;
    virtual void showProgress(int slot, bool shown) = 0;
    // "PASS" when pass, else "NG".
    virtual void showVerdict(int slot, bool pass) = 0;
    virtual void showDeviceError(int slot, const QString &text) = 0;
    virtual void setFpcTestEnabled(bool enabled) = 0;
    virtual void clearCanvas(int slot) = 0;
    // Chooses the firmware names from the profile, once per run.
    virtual void selectFirmwareFiles() = 0;
    // Around a run: the station controls and every slot's buttons are
    // disabled at the start and put back at the end, on every way out.
    virtual void runStarting() = 0;
    virtual void runEnded() = 0;
    // A slot's results are hidden before its module runs.
    virtual void slotStarting(int slot) = 0;
    // The open/short test's labels of a slot.
    virtual std::unique_ptr<BrokenTestView> brokenTestView(int slot) = 0;
    // Drawing of a slot after its run.
    virtual void startDrawing(int slot) = 0;
};

// The station's services a run uses, and the count-range files the run has read.
struct RunEnv {
    const profiles::PanelProfile &profile;
    const profiles::PanelGeometry &geometry;
    platform::Clock &clock;
    MessageLog &log;
    platform::Prompts &prompts;
    const DataPaths &paths;
    RegisterCommands &registers;
    FlashProgrammer &flash;
    CountFiles &countFiles; // of this run
};

// After the touch firmware: true when the controller runs it with mutual
// sensing. A refusal is the operator's message box; a status that could not
// be read is no answer, so it fails too, with the reason in the error box.
bool MutualSensingSupported(RegisterCommands &registers, MessageLog &log,
                            platform::Prompts &prompts, Link *dev,
                            const std::function<void(const QString &)> &showDeviceError);

// The test-mode sequences of one module, and the FPC close test. Every
// failing step ends its sequence with false; the callee's messages come
// first. One object per slot and run: what it finds goes into its record.
class SlotRun {
public:
    static constexpr int StepPauseMs = 20;
    static constexpr int ReadyPolls = 1001;
    static constexpr int ReadyPauseMs = 10;

    SlotRun(const RunEnv &env, const RunOptions &options, const RunImages &images, RunView &view,
            Link *dev, int slot);

    // Address, progress and the mode's sequence; the record's verdict.
    RunRecord RunProcessWrite();
    // The close test; the record's verdict.
    RunRecord RunCloseTest();

    // The sequence of the selected mode; passes at once without a mode or
    // when the profile's firmware tunes itself.
    bool ProcessWrite();
    bool ProcessAutotune();
    bool ProcessPanelTest();
    bool ProcessRewrite();
    bool ProcessFpcTest();
    bool ProcessFpcCloseTest();
    bool WaitI2CReady();
    FirmwareCheck CheckFirmwareVersion();

private:
    void title(const QString &text);
    void step(const QString &text);
    // The images a tune starts from, each behind its step line: jump image
    // and loader (when ispLine is given; a reset after them when asked), the
    // autotune firmware, and the configuration with the controller restarted
    // into it (when configLine is given). isp: through the loader.
    struct TuneImages {
        QString ispLine;
        bool resetAfterLoader = false;
        QString autotuneLine;
        QString configLine;
        bool isp = true;
    };
    bool writeTuneImages(const TuneImages &how);
    bool readTuneData();
    bool checkTuneData();
    bool tuneStart(int flag);
    bool mutualSensingSupported();
    RunRecord finish(bool pass);

    const RunEnv &m_env;
    const RunOptions &m_options;
    const RunImages &m_runImages;
    RunView &m_view;
    Link *m_dev;
    const int m_slot;
    ProgramImages m_images;
    RunRecord m_record;
};

} // namespace qvx::station
