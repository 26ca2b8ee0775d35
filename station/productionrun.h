#pragma once

#include "station/tuneblock.h"
#include "station/tunecheck.h"

#include <QString>
#include <cstdint>

namespace qvx {

class BridgeLink;
class Clock;
class MessageLog;
class ProgramImages;
class Prompts;
class RegisterCommands;
struct CountRange;
struct DataPaths;
struct PanelProfile;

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
    // Chooses the firmware file names from the profile.
    virtual void selectFirmwareFiles() = 0;
    virtual void clearCanvas(int slot) = 0;
};

// The station options and selections a run reads.
struct RunOptions {
    int mode = TestMode::None;
    bool enableIsp = true;
    bool tuneFailWrite = false;
    bool operatorVariant = false;
    QString profileName;   // the text of the profile list
    int32_t lotNumber = 0; // resolved before the run starts
};

// Everything a run uses, owned by the window.
struct RunContext {
    const PanelProfile &profile;
    Clock &clock;
    MessageLog &log;
    Prompts &prompts;
    const DataPaths &paths;
    RegisterCommands &registers;
    ProgramImages &images;
    CountRange &countRange;
    const QString &touchFile; // the touch firmware name of the current choice
    const QString &autotuneFile;
};

// The five test-mode sequences of one module and the FPC close test.
// Every failing step ends its sequence with false; the callee's messages
// come first.
class ProductionRun {
public:
    static constexpr int StepPauseMs = 20;
    static constexpr int ReadyPolls = 1001;
    static constexpr int ReadyPauseMs = 10;

    ProductionRun(const RunContext &ctx, RunView &view) : m_ctx(ctx), m_view(view) {}

    RunOptions options;
    // 1 after a slot's run passed, 0 while one runs or after one failed.
    uint8_t TestOpenDone = 0;
    TuneBlockA blockA;
    TuneBlockB blockB;

    // Address, progress, the mode's sequence and the verdict on the slot.
    bool RunProcessWrite(BridgeLink *dev, int slot);
    // The sequence of the selected mode; passes at once without a mode or
    // when the profile's firmware tunes itself.
    bool ProcessWrite(BridgeLink *dev, int slot);
    bool ProcessAutotune(BridgeLink *dev, int slot);
    bool ProcessPanelTest(BridgeLink *dev, int slot);
    bool ProcessRewrite(BridgeLink *dev, int slot);
    bool ProcessFpcTest(BridgeLink *dev, int slot);
    bool ProcessFpcCloseTest(BridgeLink *dev, int slot);
    bool WaitI2CReady(BridgeLink *dev, int slot);
    // 2 when the firmware's version equals the profile's, 0 when it differs,
    // 1 when it could not be read.
    int CheckFirmwareVersion(BridgeLink *dev, int slot);

private:
    void title(const QString &text);
    void step(const QString &text);
    bool readTuneData(BridgeLink *dev);
    bool checkTuneData();
    bool tuneStart(BridgeLink *dev, int flag);
    bool mutualSensingSupported(BridgeLink *dev);
    TuneCheckEnv checkEnv() const;

    RunContext m_ctx;
    RunView &m_view;
};

} // namespace qvx
