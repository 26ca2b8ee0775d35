#include "profiles/configimage.h"
#include "station/productionrun.h"
#include "station/tunecheck.h"
#include "tests/station/runfixture.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;

namespace {
QByteArray bytesOf(const DeviceConfig &c)
{
    return QByteArray(reinterpret_cast<const char *>(c.data()), int(c.size()));
}
} // namespace

TEST(ProductionRun, EveryModePassesOnAFreshModule)
{
    const struct {
        TestMode mode;
        bool isp;
        const char *title;
        const char *last;
        quint8 tuneCommand;
        bool firmwareAtZero;
        bool resultImage;
    } cases[] = {
        {TestMode::FpcTest, true, "FPC Test Device[1]", "Test Open Complete!", 0x88, false, false},
        {TestMode::SensorTest, true, "Sensor Test Device[1]", "Sensor Test Complete!", 0x88, false,
         false},
        {TestMode::BondingTest, false, "Bonding Test Device[1]", "Bonding Test Complete!", 0x88,
         false, false},
        {TestMode::ModuleTest, true, "Module Test Device[1]", "Module Test Complete!", 0x88, true,
         false},
        {TestMode::PanelConfig, true, "Autotune Device[1]", "Tune Complete!", 0x88, true, true},
        {TestMode::PanelConfig, false, "Autotune Device[1]", "Tune Complete!", 0x88, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        RunFixture f;
        TForm1 &w = f.start(c.mode);
        w.ui.ChkEnableISP->setChecked(c.isp);
        w.WriteFWClick();

        EXPECT_TRUE(f.shows(0, true)) << f.form->log.lines().join('\n').toStdString();
        EXPECT_TRUE(f.memoHas(QLatin1String(c.title)));
        EXPECT_TRUE(f.memoHas(QLatin1String(c.last)));
        EXPECT_EQ(w.station.TestOpenDone, 1);
        auto &b = f.bridge(0);
        ASSERT_FALSE(b.controller().tuneStarts().isEmpty());
        EXPECT_EQ(b.controller().tuneStarts().last(), c.tuneCommand);
        // The configuration block holds the device copy (the tune fills bytes 128 on).
        EXPECT_EQ(b.flash(0x3E00, 128), bytesOf(BuildDeviceCopy(f.profile)).left(128));
        const QByteArray atZero = b.flash(0, 2048);
        EXPECT_EQ(atZero.mid(1028, 4), "SBIC");
        if (c.firmwareAtZero) {
            EXPECT_EQ(quint8(atZero[1025]), 0x21); // the touch firmware, not the autotune one
        }
        EXPECT_EQ(f.sbjFiles().size(), c.resultImage ? 1 : 0);
        EXPECT_TRUE(qvx::emu::hasMark(b.flash(0x4000, 512), qvx::emu::LoaderImageMark));
        for (QPushButton *button : {w.mainPage->ui.WriteFW, w.SlotControls[0].BtnAutotune})
            EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(w.SlotControls[0].ProgressBar->isHidden());
    }
}

TEST(ProductionRun, SelfTuningFirmwarePassesWithoutAReport)
{
    RunFixture f;
    f.start(TestMode::PanelConfig);
    f.profile.DeviceCfg.FWAutotune = 1;
    f.bridge(0).clearLog();
    f.form->WriteFWClick();
    EXPECT_TRUE(f.shows(0, true));
    EXPECT_EQ(f.station.TestOpenDone, 1);
    // Only the address command and the reset after the pass went out.
    for (const auto &r : f.bridge(0).log()) {
        if (r.toBridge) {
            EXPECT_TRUE(r.bytes[1] == 0x47 || r.bytes[1] == 'E' || r.bytes[1] == 0x84)
                << int(r.bytes[1]);
        }
    }
}

TEST(ProductionRun, NoModeRunsNothing)
{
    RunFixture f(1, /*operatorVariant=*/true);
    TForm1 &w = f.create();
    w.HidCtlDeviceChange();
    f.bridge(0).clearLog();
    w.WriteFWClick();
    EXPECT_TRUE(f.bridge(0).log().isEmpty());
    EXPECT_TRUE(f.blank(0));
    EXPECT_TRUE(f.memoHas(QStringLiteral("Select a test mode first")));
}

TEST(ProductionRun, OnlyThePresentSlotsRun)
{
    RunFixture f(0);
    TForm1 &w = f.start(TestMode::SensorTest);
    w.WriteFWClick();
    EXPECT_TRUE(f.memoHas(QStringLiteral("No Device exist")));

    for (int i = 0; i < 4; ++i)
        f.hid->plug();
    w.HidCtlDeviceChange();
    for (int slot = 0; slot < 3; ++slot)
        w.Devices.release(slot); // "Device 4" alone
    w.Button6Click();            // F1 on an empty slot
    EXPECT_TRUE(f.memoHas(QStringLiteral("Device 1 not exist")));
    w.WriteFWClick();
    EXPECT_TRUE(f.shows(3, true));
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(f.blank(slot)) << slot;
    EXPECT_TRUE(f.memoHas(QStringLiteral("Sensor Test Device[4]")));
    EXPECT_FALSE(f.memoHas(QStringLiteral("Sensor Test Device[1]")));
}

TEST(ProductionRun, HeaderMismatchRewritesOnceThenChecks)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::SensorTest);
    f.bridge(0).controller().tuneModel().setWrongHeaderTunes(1);
    w.WriteFWClick();
    EXPECT_TRUE(f.shows(0, true));
    const QStringList &lines = w.log.lines();
    EXPECT_EQ(lines.count(QStringLiteral("3-1: Re-Write ISP file")), 1);
    EXPECT_TRUE(lines.indexOf(QStringLiteral("3-4: Re-Read and check tune data")) <
                lines.indexOf(QStringLiteral("4: Check tune data")));

    // A mismatch that lasts fails the check.
    f.bridge(0).controller().tuneModel().setWrongHeaderTunes(5);
    w.WriteFWClick();
    EXPECT_TRUE(f.shows(0, false));
    EXPECT_EQ(w.station.TestOpenDone, 0);
}

TEST(ProductionRun, FirmwareVersionCheck)
{
    for (const char *profileVersion : {"1.2", "1.02"}) {
        RunFixture f;
        TForm1 &w = f.start(TestMode::ModuleTest);
        f.profile.DeviceCfg.CheckVersion = 1;
        f.profile.DeviceCfg.FwVersion = QLatin1String(profileVersion);
        f.bridge(0).controller().setReg(0x00, 0x12);
        // The freshly written firmware boots with its own information block.
        w.WriteFWClick();
        const bool match = QLatin1String(profileVersion) == QLatin1String("1.2");
        if (match) {
            EXPECT_TRUE(f.shows(0, true));
        } else {
            EXPECT_TRUE(f.shows(0, false));
            EXPECT_EQ(w.SlotControls[0].EdtErr->text(),
                      "Version not match, current: 1.2, profile: 1.02");
        }
    }
}

TEST(ProductionRun, NeverReadyControllerTimesOutAfterItsPolls)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::SensorTest);
    f.bridge(0).controller().scriptStatus(0x01);
    const qint64 before = f.clock.sleptMs();
    w.WriteFWClick();
    EXPECT_TRUE(f.shows(0, false));
    EXPECT_EQ(w.SlotControls[0].EdtErr->text(), "Get I2C ready status Time Out");
    // 1,001 polls with 10 ms after each, on the test clock.
    EXPECT_GE(f.clock.sleptMs() - before, 1001 * SlotRun::ReadyPauseMs);
}

TEST(ProductionRun, NoMutualSensingIsReported)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::PanelConfig);
    f.bridge(0).controller().tuneModel().setNoMutual(true);
    // A controller that is ready at once after its reset reports 0x32 to the
    // status read that follows the firmware write.
    f.bridge(0).controller().setBusyPolls(0);
    w.WriteFWClick();
    EXPECT_TRUE(f.shows(0, false));
    EXPECT_TRUE(f.prompts.messages.contains(
        "Device do not support Mutual-Sensing, please check firmware version"));
}

TEST(ProductionRun, CloseTest)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::FpcTest);
    w.BtnFPCTest2Click();
    EXPECT_EQ(f.prompts.messages, QStringList{"Do TEST Open First"});

    w.WriteFWClick();
    ASSERT_TRUE(f.shows(0, true));
    w.BtnFPCTest2Click();
    EXPECT_TRUE(f.shows(0, true));
    EXPECT_TRUE(f.memoHas(QStringLiteral("FPC Close Test Success!")));
    EXPECT_EQ(quint8(f.bridge(0).flash(0x3E00 + 54, 1)[0]) & 0x60, 0x40); // scan mode 2

    f.bridge(0).controller().tuneModel().channel(2).closedP1 = 6;
    w.BtnFPCTest2Click();
    EXPECT_TRUE(f.shows(0, false));
    EXPECT_TRUE(f.memoHas(QStringLiteral("FPC Close Test Fail!")));

    // A close test that fails before its check still shows its verdict.
    auto faults = f.bridge(0).faults();
    faults.silent = true;
    f.bridge(0).setFaults(faults);
    w.BtnFPCTest2Click();
    EXPECT_TRUE(f.shows(0, false));
}
