/*
 * Runs one slot's production sequence and returns a record of it. SlotRun wires a ProgramImages to
 * the run's environment and captures memo lines into the record while a run lasts. It dispatches
 * on the test mode to the autotune, panel test, FPC test or FPC close test sequence. Those
 * sequences share helpers that write the loader, autotune and config images, start a tune, read
 * the two tune blocks and check them, and each step line goes to the record, the memo and the run
 * log. Every helper returns false at its first failure, and the sequence stops there.
 */
#include "station/productionrun.h"

#include "platform/clock.h"
#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "station/datapaths.h"
#include "station/messagelog.h"
#include "station/registercommands.h"
#include "station/sbjfile.h"
#include "station/tuneread.h"
using namespace qvx::profiles;

namespace qvx::station {

namespace {
const QString Rule = QString(32, QLatin1Char('='));
const QString NoMutual =
    QStringLiteral("Device do not support Mutual-Sensing, please check firmware version");
} // namespace

SlotRun::SlotRun(const RunEnv &env, const RunOptions &options, const RunImages &images,
                 RunView &view, Link *dev, int slot)
    : m_env(env), m_options(options), m_runImages(images), m_view(view), m_dev(dev), m_slot(slot),
      m_images(env.log, env.clock, env.profile, images, env.flash, env.registers)
{
    m_images.showDeviceError = [this](int s, const QString &text) {
        m_view.showDeviceError(s, text);
    };
    m_record.slot = slot;
    m_record.mode = options.mode;
    m_record.profileName = options.profileName;
}

void SlotRun::title(const QString &text)
{
    m_env.log.add(Rule);
    m_env.log.add(text);
    m_env.log.WriteLog(text);
    m_env.log.add(Rule);
}

void SlotRun::step(const QString &text)
{
    m_record.steps << text;
    m_env.log.addAndLog(text);
}

// Stops the capture before returning, so memo lines after the run do not land in this record.
RunRecord SlotRun::finish(bool pass)
{
    m_record.verdict = pass ? Verdict::Pass : Verdict::NG;
    m_record.end = m_env.clock.now();
    m_env.log.stopCapture();
    return m_record;
}

RunRecord SlotRun::RunProcessWrite()
{
    m_record.start = m_env.clock.now();
    m_env.log.startCapture(&m_record.messages);
    // Only the write run sets the I2C address, clears the canvas and shows the progress bar;
    // RunCloseTest does none of these.
    m_env.registers.SetI2CAddress(m_dev);
    m_view.clearCanvas(m_slot);
    m_view.showProgress(m_slot, true);
    return finish(ProcessWrite());
}

RunRecord SlotRun::RunCloseTest()
{
    m_record.start = m_env.clock.now();
    m_env.log.startCapture(&m_record.messages);
    return finish(ProcessFpcCloseTest());
}

bool SlotRun::ProcessWrite()
{
    // A profile with FWAutotune set passes without touching the device.
    if (m_env.profile.DeviceCfg.FWAutotune == 1)
        return true;
    switch (m_options.mode) {
    case TestMode::SensorTest:
    case TestMode::BondingTest:
    case TestMode::ModuleTest:
        return ProcessPanelTest();
    case TestMode::FpcTest: {
        // The FPC test button stays disabled after a failed test and is re-enabled only on a pass.
        m_view.setFpcTestEnabled(false);
        const bool pass = ProcessFpcTest();
        if (pass)
            m_view.setFpcTestEnabled(true);
        return pass;
    }
    case TestMode::PanelConfig:
        return ProcessAutotune();
    default:
        return true;
    }
}

// Writes the images a TuneImages asks for: the loader only when ispLine is set, with an optional
// reset and pause after it, then the autotune image, then the config. After the config, ISP mode
// ends with an ISP reset, and otherwise with a reset and a StepPauseMs pause.
bool SlotRun::writeTuneImages(const TuneImages &how)
{
    auto &regs = m_env.registers;
    if (!how.ispLine.isEmpty()) {
        step(how.ispLine);
        if (!m_images.WriteIspJump(m_dev, m_slot) || !m_images.WriteIspI2C(m_dev, m_slot))
            return false;
        if (how.resetAfterLoader) {
            if (!regs.ResetDevice(m_dev))
                return false;
            m_env.clock.sleepMs(StepPauseMs);
        }
    }
    step(how.autotuneLine);
    if (!m_images.WriteAutotuneFile(m_dev, m_slot, how.isp))
        return false;
    // An empty configLine stops after the autotune image, with no reset.
    if (how.configLine.isEmpty())
        return true;
    step(how.configLine);
    if (!m_images.WriteConfigToBuffer(m_dev, m_slot, false, how.isp))
        return false;
    if (how.isp)
        return regs.SendIspReset(m_dev);
    if (!regs.ResetDevice(m_dev))
        return false;
    m_env.clock.sleepMs(StepPauseMs);
    return true;
}

bool SlotRun::tuneStart(int flag)
{
    if (!m_env.registers.WriteBeginTuneCommand(m_dev, flag))
        return false;
    m_env.clock.sleepMs(StepPauseMs);
    return true;
}

bool SlotRun::readTuneData()
{
    // Cleared first, so a failed read or a re-read never leaves an earlier attempt's blocks in the
    // record.
    m_record.blockA.clear();
    m_record.blockB.clear();
    const TuneReadEnv env{m_env.registers, m_env.clock, m_env.log, m_options.mode,
                          m_env.paths.DebugDir};
    if (ReadTuneDataFromRam(m_dev, m_record.blockA, m_record.blockB, env))
        return true;
    step(QStringLiteral("Read tune data fail, process stop"));
    return false;
}

bool SlotRun::checkTuneData()
{
    const TuneCheckEnv env{m_env.profile,
                           m_env.countFiles,
                           m_env.clock,
                           m_env.log,
                           m_env.prompts,
                           m_env.paths.CountDir,
                           m_env.paths.DebugDir,
                           m_options.mode,
                           m_options.operatorVariant,
                           m_options.profileName,
                           m_options.lotNumber};
    const bool pass = CheckTuneData(m_record.blockA, m_record.blockB, env);
    // Kept in the record even when a caller goes on past a failed check.
    m_record.tuneCheck = pass;
    return pass;
}

bool MutualSensingSupported(RegisterCommands &registers, MessageLog &log,
                            platform::Prompts &prompts, Link *dev,
                            const std::function<void(const QString &)> &showDeviceError)
{
    // Busy counts as supported as well as Ready. NoMutual prompts the operator, while TimeOut and
    // Error fall through to the shared read-failure message on the error box and the run log.
    switch (registers.ReadTuneStatus(dev)) {
    case TuneStatus::Busy:
    case TuneStatus::Ready:
        return true;
    case TuneStatus::NoMutual:
        prompts.message(NoMutual);
        return false;
    case TuneStatus::TimeOut:
    case TuneStatus::Error:
        break;
    }
    const QString unread = QStringLiteral("Get Mutual-Sensing status fail");
    showDeviceError(unread);
    log.WriteLog(unread);
    return false;
}

bool SlotRun::mutualSensingSupported()
{
    return MutualSensingSupported(
        m_env.registers, m_env.log, m_env.prompts, m_dev,
        [this](const QString &text) { m_view.showDeviceError(m_slot, text); });
}

bool SlotRun::ProcessAutotune()
{
    title(QStringLiteral("Autotune Device[%1]").arg(m_slot + 1));
    auto &regs = m_env.registers;
    const bool isp = m_options.enableIsp;
    int n = 1;
    // Numbers steps as they are made. With ISP the lines run 1 ISP, 2 autotune, 3 config, 4 read,
    // 5 jump, 6 touch firmware; without ISP they start at autotune and end at 4.
    auto next = [&n](const QString &text) { return QStringLiteral("%1: ").arg(n++) + text; };

    TuneImages how;
    how.isp = isp;
    if (isp)
        how.ispLine = next(QStringLiteral("Write ISP file"));
    how.autotuneLine = next(QStringLiteral("Write ") + m_runImages.AutotuneFile);
    how.configLine = next(QStringLiteral("Write Config"));
    if (!writeTuneImages(how) || !WaitI2CReady() || !tuneStart(1))
        return false;

    step(next(QStringLiteral("Read and check tune data")));
    if (!readTuneData())
        return false;
    const SbjWriteEnv sbj{m_runImages.touch, m_env.paths.SbjDir, m_env.paths.DebugDir,
                          m_env.clock,       m_env.log,          m_env.prompts};
    // A result image that was not stored fails the module.
    if (!WriteSbjFile(m_slot, m_record.blockA, m_record.blockB, sbj, &m_record.resultImage))
        return false;
    // The result image is stored before the check, so a failing module still leaves one. With
    // tuneFailWrite set, a failed check does not stop the run: the touch firmware is written and
    // the run can pass, while tuneCheck stays false.
    if (!checkTuneData() && !m_options.tuneFailWrite) {
        regs.ResetDevice(m_dev);
        return false;
    }

    if (isp)
        step(next(QStringLiteral("Jump to ISP")));
    step(next(QStringLiteral("Write ") + m_runImages.TouchFile));
    if (!m_images.WriteFirmwareFile(m_dev, m_slot, isp))
        return false;
    // The reset result is not checked; the mutual-sensing read that follows decides the outcome.
    regs.ResetDevice(m_dev);
    if (!mutualSensingSupported())
        return false;
    step(QStringLiteral("Tune Complete!"));
    return true;
}

bool SlotRun::ProcessPanelTest()
{
    const auto &dev_ = m_env.profile.DeviceCfg;
    const TestMode mode = m_options.mode;
    const char *name = mode == TestMode::SensorTest    ? "Sensor Test"
                       : mode == TestMode::BondingTest ? "Bonding Test"
                                                       : "Module Test";
    title(QStringLiteral("%1 Device[%2]").arg(QLatin1String(name)).arg(m_slot + 1));
    auto &regs = m_env.registers;

    // The loader and autotune images are written first only when the current mode's write flag is
    // set; only their two step lines are given here.
    const bool writeAutotune = (mode == TestMode::SensorTest && dev_.STWriteAutotune == 1) ||
                               (mode == TestMode::BondingTest && dev_.BTWriteAutotune == 1) ||
                               (mode == TestMode::ModuleTest && dev_.MTWriteAutotune == 1);
    if (writeAutotune) {
        TuneImages how;
        how.ispLine = QStringLiteral("0-1: Write ISP file");
        how.autotuneLine = QStringLiteral("0-2: Write ") + m_runImages.AutotuneFile;
        if (!writeTuneImages(how))
            return false;
    }
    m_view.setProgress(m_slot, 10);

    step(QStringLiteral("1: Write Config"));
    if (!m_images.WriteConfigToBuffer(m_dev, m_slot, false, false) || !regs.ResetDevice(m_dev))
        return false;
    m_env.clock.sleepMs(StepPauseMs);
    if (!WaitI2CReady())
        return false;
    m_view.setProgress(m_slot, 25);

    step(QStringLiteral("2: Write Tune command"));
    // The begin-tune flag is 1 for Module Test or when either broken-test flag is set, so a Sensor
    // Test with BTBrokenTest set also sends 1.
    const bool flag =
        mode == TestMode::ModuleTest || dev_.STBrokenTest == 1 || dev_.BTBrokenTest == 1;
    if (!regs.WriteBeginTuneCommand(m_dev, flag ? 1 : 0))
        return false;
    m_view.setProgress(m_slot, 50);
    m_env.clock.sleepMs(StepPauseMs);

    step(QStringLiteral("3: Read tune data"));
    if (!readTuneData())
        return false;
    const auto &cfg = m_env.profile.PanelCfg;
    const auto &a = m_record.blockA;
    // When the read block's X, Y or K channel count differs from the profile, a full rewrite and
    // re-read follows, and the check below then uses the re-read blocks.
    if (a.XCh() != cfg.XCh() || a.YCh() != cfg.YCh() || a.KCh() != cfg.KCh()) {
        if (!ProcessRewrite())
            return false;
    }
    m_view.setProgress(m_slot, 100);

    step(QStringLiteral("4: Check tune data"));
    if (!checkTuneData())
        return false;
    // Sensor and Bonding tests end after the check; only Module Test goes on to write the touch
    // firmware.
    if (mode == TestMode::SensorTest) {
        step(QStringLiteral("Sensor Test Complete!"));
        return true;
    }
    if (mode == TestMode::BondingTest) {
        step(QStringLiteral("Bonding Test Complete!"));
        return true;
    }
    step(QStringLiteral("5: Jump to ISP"));
    step(QStringLiteral("6: Write ") + m_runImages.TouchFile);
    // The firmware is always written in ISP mode here, followed by an ISP reset and a ready wait.
    if (!m_images.WriteFirmwareFile(m_dev, m_slot, true) || !regs.SendIspReset(m_dev) ||
        !WaitI2CReady())
        return false;
    // With CheckVersion set, both an unreadable and a differing version fail the run.
    if (dev_.CheckVersion == 1 && CheckFirmwareVersion() != FirmwareCheck::Matches)
        return false;
    if (!mutualSensingSupported())
        return false;
    step(QStringLiteral("Module Test Complete!"));
    return true;
}

// Re-runs the images, ready wait, tune start and read as sub-steps of step 3, with a reset and
// pause after the loader.
bool SlotRun::ProcessRewrite()
{
    TuneImages how;
    how.ispLine = QStringLiteral("3-1: Re-Write ISP file");
    how.resetAfterLoader = true;
    how.autotuneLine = QStringLiteral("3-2: Re-Write ") + m_runImages.AutotuneFile;
    how.configLine = QStringLiteral("3-3: Re-Write Config");
    if (!writeTuneImages(how) || !WaitI2CReady() || !tuneStart(1))
        return false;
    step(QStringLiteral("3-4: Re-Read and check tune data"));
    return readTuneData();
}

bool SlotRun::ProcessFpcTest()
{
    title(QStringLiteral("FPC Test Device[%1]").arg(m_slot + 1));
    TuneImages how;
    how.ispLine = QStringLiteral("1: Write ISP file");
    how.resetAfterLoader = true;
    how.autotuneLine = QStringLiteral("2: Write ") + m_runImages.AutotuneFile;
    how.configLine = QStringLiteral("3: Write Config");
    if (!writeTuneImages(how))
        return false;
    // With FTI2CTest set, the test passes once the images are written, without tuning.
    if (m_env.profile.DeviceCfg.FTI2CTest == 1) {
        step(QStringLiteral("I2C Test Complete!"));
        return true;
    }
    if (!WaitI2CReady() || !tuneStart(1))
        return false;
    step(QStringLiteral("4: Read and check tune data"));
    if (!readTuneData())
        return false;
    if (!checkTuneData()) {
        // The device is reset on a failed check only when tuneFailWrite is off.
        if (!m_options.tuneFailWrite)
            m_env.registers.ResetDevice(m_dev);
        return false;
    }
    step(QStringLiteral("Test Open Complete!"));
    return true;
}

bool SlotRun::ProcessFpcCloseTest()
{
    title(QStringLiteral("FPC Close Test Device[%1]").arg(m_slot + 1));
    auto &regs = m_env.registers;
    step(QStringLiteral("1: Write m2 Config"));
    // true asks for the config variant that the step line calls m2 Config.
    if (!m_images.WriteConfigToBuffer(m_dev, m_slot, true, false) || !regs.ResetDevice(m_dev))
        return false;
    m_env.clock.sleepMs(StepPauseMs);
    m_view.setProgress(m_slot, 15);
    step(QStringLiteral("2: Write Tune command"));
    // Flag 1 only when the run's mode is Module Test.
    if (!regs.WriteBeginTuneCommand(m_dev, m_options.mode == TestMode::ModuleTest ? 1 : 0))
        return false;
    m_view.setProgress(m_slot, 50);
    m_env.clock.sleepMs(StepPauseMs);
    step(QStringLiteral("3: Read tune data"));
    if (!readTuneData())
        return false;
    m_view.setProgress(m_slot, 100);
    step(QStringLiteral("4: Check tune data"));
    m_record.closeCheck = CheckCloseTestCounts(m_record.blockA, m_env.profile, m_env.log);
    if (!*m_record.closeCheck) {
        step(QStringLiteral("FPC Close Test Fail!"));
        return false;
    }
    step(QStringLiteral("FPC Close Test Success!"));
    return true;
}

bool SlotRun::WaitI2CReady()
{
    const QString timeOut = QStringLiteral("Get I2C ready status Time Out");
    // Polls up to ReadyPolls times, sleeping ReadyPauseMs after each read that is not a time-out,
    // including the Ready one. Busy, Error and NoMutual keep polling, and a TimeOut status gives
    // up at once.
    for (int poll = 0; poll < ReadyPolls; ++poll) {
        const TuneStatus status = m_env.registers.ReadTuneStatus(m_dev);
        if (status == TuneStatus::TimeOut)
            break;
        m_env.clock.sleepMs(ReadyPauseMs);
        if (status == TuneStatus::Ready)
            return true;
    }
    // Reached on a time-out status or after every poll came back not ready.
    m_view.showDeviceError(m_slot, timeOut);
    m_env.log.WriteLog(timeOut);
    return false;
}

FirmwareCheck SlotRun::CheckFirmwareVersion()
{
    quint8 version = 0;
    if (!m_env.registers.ReadRegister(m_dev, &version, 1, 0x00)) {
        m_view.showDeviceError(m_slot, QStringLiteral("Get Firmware verion fail"));
        return FirmwareCheck::Unread;
    }
    // High and low nibble in decimal: 0x23 gives "2.3" and 0x1A gives "1.10". The profile text
    // must match exactly, so "2.03" would differ.
    const QString text = QStringLiteral("%1.%2").arg(version >> 4).arg(version & 0x0F);
    if (text == m_env.profile.DeviceCfg.FwVersion)
        return FirmwareCheck::Matches;
    m_view.showDeviceError(m_slot, QStringLiteral("Version not match, current: %1, profile: %2")
                                       .arg(text, m_env.profile.DeviceCfg.FwVersion));
    return FirmwareCheck::Differs;
}

} // namespace qvx::station
