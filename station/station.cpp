/*
 * Drives production runs over the device slots. Each slot's device is claimed for the run, and its
 * SlotRun work runs inside a catch-all, so an unforeseen failure becomes an NG record for that
 * slot alone. The view hears of each start, verdict and end. runEverySlot holds the shared loop
 * and RunScope, while RunEverySlot and RunCloseTestEverySlot supply the work for each slot.
 * RunOneSlot does the same for a single slot, with the run log open. Images and count files are
 * read once per call and shared by every slot of that call.
 */
#include "station/station.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/hid/hid.h"
#include "station/brokentest.h"

#include "qvx_config.h"

#include <QScopeGuard>

using namespace qvx::platform;

namespace qvx::station {

namespace {

// The pause between the reset after a passed run and the open/short test.
constexpr int BrokenTestPauseMs = 500;
// The claim name used by every claim and unclaim of a run. Both must use it for the release to
// free the device.
constexpr auto RunClaim = "Run";

// A run has its module to itself: a slot whose device another reader holds
// (a raw display, a bench command) is left out.
bool claimForRun(Link *dev, int slot, MessageLog &log)
{
    return ClaimDevice(dev, slot, QLatin1String(RunClaim), log);
}

// A slot's run that fails in a way nobody foresaw ends in NG on that slot
// alone, with its reason in the memo; the other slots still run.
template <typename Run>
RunRecord contained(int slot, const RunOptions &options, MessageLog &log, Clock &clock, Run run)
{
    try {
        return run();
    } catch (...) {
        log.stopCapture();
        // Slots are shown counting from 1, so slot 0 reads as Device 1.
        log.add(QStringLiteral("Device %1: %2")
                    .arg(slot + 1)
                    .arg(exceptionText(std::current_exception())));
        RunRecord record;
        record.slot = slot;
        record.mode = options.mode;
        record.profileName = options.profileName;
        record.verdict = Verdict::NG;
        record.end = clock.now();
        return record;
    }
}

// The view's controls come back on every way out of a run, the run log closes.
class RunScope {
public:
    RunScope(RunView &view, MessageLog &log, bool runLog)
        : m_view(view), m_log(log), m_runLog(runLog)
    {
        // The run log opens before runStarting and closes after runEnded, so it spans the whole
        // scope.
        if (m_runLog)
            m_log.OpenLogFile();
        m_view.runStarting();
    }
    ~RunScope()
    {
        m_view.runEnded();
        if (m_runLog)
            m_log.CloseLogFile();
    }
    // The scope cannot be copied, so each scope gives exactly one runStarting and one runEnded.
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    RunView &m_view;
    MessageLog &m_log;
    bool m_runLog;
};

} // namespace

// Members are built in declaration order, so log and Devices exist before transport and registers
// take them.
Station::Station(Clock &clock_, Prompts &prompts_, HidController *hid_, bool operatorVariant_)
    : clock(clock_), prompts(prompts_), hid(hid_), operatorVariant(operatorVariant_),
      log(clock_, prompts_), Devices(clock_, QVX_VENDOR_ID, QVX_PRODUCT_ID), transport(Devices),
      registers(log, clock_, profile), flash(log, profile)
{
}

FirmwareChoice Station::SelectFirmwareFiles()
{
    // The current TouchFile is passed in with the profile. The transport's interface mode changes
    // only when the choice carries one.
    const FirmwareChoice choice = chooseFirmwareFiles(profile, TouchFile);
    AutotuneFile = choice.AutotuneFile;
    TouchFile = choice.TouchFile;
    if (choice.InterfaceMode)
        transport.InterfaceMode = *choice.InterfaceMode;
    return choice;
}

bool Station::readyToRun()
{
    // Only the first missing folder is named.
    if (const QStringList missing = paths.missingFolders(); !missing.isEmpty()) {
        log.add(QStringLiteral("Cannot run: the data folder %1 is missing").arg(missing.first()));
        return false;
    }
    if (!profileLoaded) {
        log.add(QStringLiteral("Cannot run: no profile is loaded"));
        return false;
    }
    return true;
}

RunEnv Station::env(CountFiles &countFiles)
{
    // countFiles is held by reference, so the env must not outlive the caller's CountFiles.
    return RunEnv{profile, geometry, clock, log, prompts, paths, registers, flash, countFiles};
}

RunImages Station::loadRunImages()
{
    return RunImages::load(paths.IspDir, paths.AutotuneDir, paths.TouchDir, AutotuneFile,
                           TouchFile);
}

RunRecord Station::ProcessDevice(const RunEnv &e, Link *dev, int slot, const RunOptions &options,
                                 const RunImages &images, RunView &view)
{
    RunRecord record = contained(slot, options, log, clock, [&] {
        return SlotRun(e, options, images, view, dev, slot).RunProcessWrite();
    });
    view.showVerdict(slot, record.passed());
    view.showProgress(slot, false);
    // TestOpenDone follows the latest slot that ran, so after a full run it holds the last slot's
    // result.
    TestOpenDone = record.passed() ? 1 : 0;
    if (!record.passed())
        return record;
    // Only a passed run goes on: a reset, an optional open/short test after the pause, a cleared
    // canvas, then the claim is dropped so the drawing can read the device.
    registers.ResetDevice(dev);
    if (options.verifyBroken) {
        clock.sleepMs(BrokenTestPauseMs);
        ProcessBrokenTest(dev, slot, options.mode, view);
    }
    view.clearCanvas(slot);
    // The drawing that follows is a reader of its own.
    dev->unclaim(QLatin1String(RunClaim));
    if (options.drawAfterTune)
        view.startDrawing(slot);
    return record;
}

QList<RunRecord> Station::runEverySlot(RunView &view,
                                       const std::function<RunRecord(Link *, int)> &process)
{
    // The run log stays closed for runs over every slot; only RunOneSlot opens it.
    RunScope scope(view, log, false);
    QList<RunRecord> records;
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        const auto dev = Devices.device(slot);
        // A slot with no device, or whose device another reader holds, is skipped and gives no
        // record, so the list can be shorter than DeviceSlots::Count.
        if (!dev || !claimForRun(dev.get(), slot, log))
            continue;
        // The guard drops the claim when this iteration ends, even when process throws.
        const auto release = qScopeGuard([&] { dev->unclaim(QLatin1String(RunClaim)); });
        view.slotStarting(slot);
        records << process(dev.get(), slot);
    }
    return records;
}

QList<RunRecord> Station::RunEverySlot(const RunOptions &options, RunView &view)
{
    // The firmware names are chosen through the view before the images are read, so the files
    // loaded match the selection.
    view.selectFirmwareFiles();
    const RunImages images = loadRunImages();
    CountFiles countFiles;
    const RunEnv e = env(countFiles);
    return runEverySlot(view, [&](Link *dev, int slot) {
        return ProcessDevice(e, dev, slot, options, images, view);
    });
}

QList<RunRecord> Station::RunCloseTestEverySlot(const RunOptions &options, RunView &view)
{
    const RunImages images; // the close test writes only the configuration
    CountFiles countFiles;
    const RunEnv e = env(countFiles);
    return runEverySlot(view, [&](Link *dev, int slot) {
        // Unlike ProcessDevice, the close test only shows its verdict: no reset, broken test or
        // drawing follows.
        RunRecord record = contained(slot, options, log, clock, [&] {
            return SlotRun(e, options, images, view, dev, slot).RunCloseTest();
        });
        view.showVerdict(slot, record.passed());
        return record;
    });
}

std::optional<RunRecord> Station::RunOneSlot(int slot, const RunOptions &options, RunView &view)
{
    const auto dev = Devices.device(slot);
    // The device is claimed before the scope opens, so a slot that cannot be claimed never opens
    // the run log or calls runStarting.
    if (!dev || !claimForRun(dev.get(), slot, log))
        return std::nullopt;
    // Declared before scope, so it is destroyed after it: the view ends and the run log closes
    // before the claim is dropped.
    const auto release = qScopeGuard([&] { dev->unclaim(QLatin1String(RunClaim)); });
    RunScope scope(view, log, true);
    view.slotStarting(slot);
    view.selectFirmwareFiles();
    CountFiles countFiles;
    return ProcessDevice(env(countFiles), dev.get(), slot, options, loadRunImages(), view);
}

void Station::ProcessBrokenTest(Link *dev, int slot, TestMode mode, RunView &view)
{
    // An out-of-range slot does nothing.
    if (slot < 0 || slot >= DeviceSlots::Count)
        return;
    const auto brokenView = view.brokenTestView(slot);
    BrokenTest(registers, log, clock, profile, geometry).ProcessBrokenTest(dev, mode, *brokenView);
}

namespace {
bool sayHolder(const QString &holder, int slot, MessageLog &log)
{
    // An empty holder means the device is free; any other name is reported as the holder in the
    // memo.
    if (holder.isEmpty())
        return true;
    log.add(QStringLiteral("Device %1 is in use by %2").arg(slot + 1).arg(holder));
    return false;
}
} // namespace

bool ClaimDevice(Link *dev, int slot, const QString &who, MessageLog &log)
{
    // claim gives back the current holder's name, which is empty when the claim succeeds.
    return sayHolder(dev->claim(who), slot, log);
}

bool DeviceFree(const Link *dev, int slot, MessageLog &log)
{
    return sayHolder(dev->claimedBy(), slot, log);
}

} // namespace qvx::station
