#include "station/productionrun.h"

#include "platform/clock.h"
#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "station/datapaths.h"
#include "station/messagelog.h"
#include "station/programimages.h"
#include "station/registercommands.h"
#include "station/sbjfile.h"
#include "station/tuneread.h"

namespace qvx {

namespace {
const QString Rule = QString(32, QLatin1Char('='));
const QString NoMutual =
    QStringLiteral("Device do not support Mutual-Sensing, please check firmware version");
} // namespace

void ProductionRun::title(const QString &text)
{
    m_ctx.log.add(Rule);
    m_ctx.log.add(text);
    m_ctx.log.WriteLog(text);
    m_ctx.log.add(Rule);
}

void ProductionRun::step(const QString &text)
{
    m_ctx.log.addAndLog(text);
}

bool ProductionRun::RunProcessWrite(BridgeLink *dev, int slot)
{
    m_ctx.registers.SetI2CAddress(dev);
    m_view.clearCanvas(slot);
    m_view.showProgress(slot, true);
    TestOpenDone = 0;
    const bool pass = ProcessWrite(dev, slot);
    if (pass)
        TestOpenDone = 1;
    m_view.showVerdict(slot, pass);
    m_view.showProgress(slot, false);
    return pass;
}

bool ProductionRun::ProcessWrite(BridgeLink *dev, int slot)
{
    m_view.selectFirmwareFiles();
    if (m_ctx.profile.DeviceCfg.FWAutotune == 1)
        return true;
    switch (options.mode) {
    case TestMode::SensorTest:
    case TestMode::BondingTest:
    case TestMode::ModuleTest:
        return ProcessPanelTest(dev, slot);
    case TestMode::FpcTest: {
        m_view.setFpcTestEnabled(false);
        const bool pass = ProcessFpcTest(dev, slot);
        if (pass)
            m_view.setFpcTestEnabled(true);
        return pass;
    }
    case TestMode::PanelConfig:
        return ProcessAutotune(dev, slot);
    default:
        return true;
    }
}

bool ProductionRun::tuneStart(BridgeLink *dev, int flag)
{
    if (!m_ctx.registers.WriteBeginTuneCommand(dev, flag))
        return false;
    m_ctx.clock.sleepMs(StepPauseMs);
    return true;
}

bool ProductionRun::readTuneData(BridgeLink *dev)
{
    blockA.clear();
    blockB.clear();
    const TuneReadEnv env{m_ctx.registers, m_ctx.clock, m_ctx.log, options.mode,
                          m_ctx.paths.DebugDir};
    if (ReadTuneDataFromRam(dev, blockA, blockB, env))
        return true;
    step(QStringLiteral("Read tune data fail, process stop"));
    return false;
}

TuneCheckEnv ProductionRun::checkEnv() const
{
    return TuneCheckEnv{
        m_ctx.profile,           m_ctx.countRange,     m_ctx.clock,          m_ctx.log,
        m_ctx.prompts,           m_ctx.paths.CountDir, m_ctx.paths.DebugDir, options.mode,
        options.operatorVariant, options.profileName,  options.lotNumber};
}

bool ProductionRun::checkTuneData()
{
    return CheckTuneData(blockA, blockB, checkEnv());
}

bool ProductionRun::mutualSensingSupported(BridgeLink *dev)
{
    if (m_ctx.registers.ReadTuneStatus(dev) != TuneNoMutual)
        return true;
    m_ctx.prompts.message(NoMutual);
    return false;
}

bool ProductionRun::ProcessAutotune(BridgeLink *dev, int slot)
{
    title(QStringLiteral("Autotune Device[%1]").arg(slot + 1));
    auto &images = m_ctx.images;
    auto &regs = m_ctx.registers;
    const bool isp = options.enableIsp;
    int n = 1;
    auto next = [&n](const QString &text) { return QStringLiteral("%1: ").arg(n++) + text; };

    if (isp) {
        step(next(QStringLiteral("Write ISP file")));
        if (!images.WriteIspJump(dev, slot) || !images.WriteIspI2C(dev, slot))
            return false;
    }
    step(next(QStringLiteral("Write ") + m_ctx.autotuneFile));
    if (!images.WriteAutotuneFile(dev, slot, isp))
        return false;

    step(next(QStringLiteral("Write Config")));
    if (!images.WriteConfigToBuffer(dev, slot, false, isp))
        return false;
    if (isp) {
        if (!regs.SendIspReset(dev))
            return false;
    } else {
        if (!regs.ResetDevice(dev))
            return false;
        m_ctx.clock.sleepMs(StepPauseMs);
    }
    if (!WaitI2CReady(dev, slot) || !tuneStart(dev, 1))
        return false;

    step(next(QStringLiteral("Read and check tune data")));
    if (!readTuneData(dev))
        return false;
    const SbjWriteEnv sbj{m_ctx.paths.TouchDir, m_ctx.touchFile, m_ctx.paths.SbjDir,
                          m_ctx.paths.DebugDir, m_ctx.clock,     m_ctx.log,
                          m_ctx.prompts};
    // A result image that was not stored fails the module.
    if (!WriteSbjFile(slot, blockA, blockB, sbj))
        return false;
    if (!checkTuneData() && !options.tuneFailWrite) {
        regs.ResetDevice(dev);
        return false;
    }

    if (isp)
        step(next(QStringLiteral("Jump to ISP")));
    step(next(QStringLiteral("Write ") + m_ctx.touchFile));
    if (!images.WriteFirmwareFile(dev, slot, isp))
        return false;
    regs.ResetDevice(dev);
    if (!mutualSensingSupported(dev))
        return false;
    step(QStringLiteral("Tune Complete!"));
    return true;
}

bool ProductionRun::ProcessPanelTest(BridgeLink *dev, int slot)
{
    const auto &dev_ = m_ctx.profile.DeviceCfg;
    const int mode = options.mode;
    const char *name = mode == TestMode::SensorTest    ? "Sensor Test"
                       : mode == TestMode::BondingTest ? "Bonding Test"
                                                       : "Module Test";
    title(QStringLiteral("%1 Device[%2]").arg(QLatin1String(name)).arg(slot + 1));
    auto &images = m_ctx.images;
    auto &regs = m_ctx.registers;

    const bool writeAutotune = (mode == TestMode::SensorTest && dev_.STWriteAutotune == 1) ||
                               (mode == TestMode::BondingTest && dev_.BTWriteAutotune == 1) ||
                               (mode == TestMode::ModuleTest && dev_.MTWriteAutotune == 1);
    if (writeAutotune) {
        step(QStringLiteral("0-1: Write ISP file"));
        if (!images.WriteIspJump(dev, slot) || !images.WriteIspI2C(dev, slot))
            return false;
        step(QStringLiteral("0-2: Write ") + m_ctx.autotuneFile);
        if (!images.WriteAutotuneFile(dev, slot, true))
            return false;
    }
    m_view.setProgress(slot, 10);

    step(QStringLiteral("1: Write Config"));
    if (!images.WriteConfigToBuffer(dev, slot, false, false) || !regs.ResetDevice(dev))
        return false;
    m_ctx.clock.sleepMs(StepPauseMs);
    if (!WaitI2CReady(dev, slot))
        return false;
    m_view.setProgress(slot, 25);

    step(QStringLiteral("2: Write Tune command"));
    const bool flag =
        mode == TestMode::ModuleTest || dev_.STBrokenTest == 1 || dev_.BTBrokenTest == 1;
    if (!regs.WriteBeginTuneCommand(dev, flag ? 1 : 0))
        return false;
    m_view.setProgress(slot, 50);
    m_ctx.clock.sleepMs(StepPauseMs);

    step(QStringLiteral("3: Read tune data"));
    if (!readTuneData(dev))
        return false;
    const auto &cfg = m_ctx.profile.PanelCfg;
    if (blockA.XCh() != cfg.XCh() || blockA.YCh() != cfg.YCh() || blockA.KCh() != cfg.KCh()) {
        if (!ProcessRewrite(dev, slot))
            return false;
    }
    m_view.setProgress(slot, 100);

    step(QStringLiteral("4: Check tune data"));
    if (!checkTuneData())
        return false;
    if (mode == TestMode::SensorTest) {
        step(QStringLiteral("Sensor Test Complete!"));
        return true;
    }
    if (mode == TestMode::BondingTest) {
        step(QStringLiteral("Bonding Test Complete!"));
        return true;
    }
    step(QStringLiteral("5: Jump to ISP"));
    step(QStringLiteral("6: Write ") + m_ctx.touchFile);
    if (!images.WriteFirmwareFile(dev, slot, true) || !regs.SendIspReset(dev) ||
        !WaitI2CReady(dev, slot))
        return false;
    if (dev_.CheckVersion == 1 && CheckFirmwareVersion(dev, slot) != 2)
        return false;
    if (!mutualSensingSupported(dev))
        return false;
    step(QStringLiteral("Module Test Complete!"));
    return true;
}

bool ProductionRun::ProcessRewrite(BridgeLink *dev, int slot)
{
    auto &images = m_ctx.images;
    auto &regs = m_ctx.registers;
    step(QStringLiteral("3-1: Re-Write ISP file"));
    if (!images.WriteIspJump(dev, slot) || !images.WriteIspI2C(dev, slot) || !regs.ResetDevice(dev))
        return false;
    m_ctx.clock.sleepMs(StepPauseMs);
    step(QStringLiteral("3-2: Re-Write ") + m_ctx.autotuneFile);
    if (!images.WriteAutotuneFile(dev, slot, true))
        return false;
    step(QStringLiteral("3-3: Re-Write Config"));
    if (!images.WriteConfigToBuffer(dev, slot, false, true) || !regs.SendIspReset(dev) ||
        !WaitI2CReady(dev, slot) || !tuneStart(dev, 1))
        return false;
    step(QStringLiteral("3-4: Re-Read and check tune data"));
    return readTuneData(dev);
}

bool ProductionRun::ProcessFpcTest(BridgeLink *dev, int slot)
{
    title(QStringLiteral("FPC Test Device[%1]").arg(slot + 1));
    auto &images = m_ctx.images;
    auto &regs = m_ctx.registers;
    step(QStringLiteral("1: Write ISP file"));
    if (!images.WriteIspJump(dev, slot) || !images.WriteIspI2C(dev, slot) || !regs.ResetDevice(dev))
        return false;
    m_ctx.clock.sleepMs(StepPauseMs);
    step(QStringLiteral("2: Write ") + m_ctx.autotuneFile);
    if (!images.WriteAutotuneFile(dev, slot, true))
        return false;
    step(QStringLiteral("3: Write Config"));
    if (!images.WriteConfigToBuffer(dev, slot, false, true) || !regs.SendIspReset(dev))
        return false;
    if (m_ctx.profile.DeviceCfg.FTI2CTest == 1) {
        step(QStringLiteral("I2C Test Complete!"));
        return true;
    }
    if (!WaitI2CReady(dev, slot) || !tuneStart(dev, 1))
        return false;
    step(QStringLiteral("4: Read and check tune data"));
    if (!readTuneData(dev))
        return false;
    if (!checkTuneData()) {
        if (!options.tuneFailWrite)
            regs.ResetDevice(dev);
        return false;
    }
    step(QStringLiteral("Test Open Complete!"));
    return true;
}

bool ProductionRun::ProcessFpcCloseTest(BridgeLink *dev, int slot)
{
    title(QStringLiteral("FPC Close Test Device[%1]").arg(slot + 1));
    auto &regs = m_ctx.registers;
    // A close test that ends before its check still shows its verdict.
    auto fail = [&] {
        m_view.showVerdict(slot, false);
        return false;
    };
    step(QStringLiteral("1: Write m2 Config"));
    if (!m_ctx.images.WriteConfigToBuffer(dev, slot, true, false) || !regs.ResetDevice(dev))
        return fail();
    m_ctx.clock.sleepMs(StepPauseMs);
    m_view.setProgress(slot, 15);
    step(QStringLiteral("2: Write Tune command"));
    if (!regs.WriteBeginTuneCommand(dev, options.mode == TestMode::ModuleTest ? 1 : 0))
        return fail();
    m_view.setProgress(slot, 50);
    m_ctx.clock.sleepMs(StepPauseMs);
    step(QStringLiteral("3: Read tune data"));
    if (!readTuneData(dev))
        return fail();
    m_view.setProgress(slot, 100);
    step(QStringLiteral("4: Check tune data"));
    if (!CheckCloseTestCounts(blockA, m_ctx.profile, m_ctx.log)) {
        step(QStringLiteral("FPC Close Test Fail!"));
        return fail();
    }
    step(QStringLiteral("FPC Close Test Success!"));
    m_view.showVerdict(slot, true);
    return true;
}

bool ProductionRun::WaitI2CReady(BridgeLink *dev, int slot)
{
    const QString timeOut = QStringLiteral("Get I2C ready status Time Out");
    for (int poll = 0; poll < ReadyPolls; ++poll) {
        const int status = m_ctx.registers.ReadTuneStatus(dev);
        if (status == TuneTimeOut)
            break;
        m_ctx.clock.sleepMs(ReadyPauseMs);
        if (status == TuneReady)
            return true;
    }
    m_view.showDeviceError(slot, timeOut);
    m_ctx.log.WriteLog(timeOut);
    return false;
}

int ProductionRun::CheckFirmwareVersion(BridgeLink *dev, int slot)
{
    quint8 version = 0;
    if (!m_ctx.registers.ReadRegister(dev, &version, 1, 0x00)) {
        m_view.showDeviceError(slot, QStringLiteral("Get Firmware verion fail"));
        return 1;
    }
    const QString text = QStringLiteral("%1.%2").arg(version >> 4).arg(version & 0x0F);
    if (text == m_ctx.profile.DeviceCfg.FwVersion)
        return 2;
    m_view.showDeviceError(slot, QStringLiteral("Version not match, current: %1, profile: %2")
                                     .arg(text, m_ctx.profile.DeviceCfg.FwVersion));
    return 0;
}

} // namespace qvx
