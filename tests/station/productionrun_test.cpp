// Production runs driven through the station with no window, read from
// their records and from the emulated module.
#include "emulator/imagesignatures.h"
#include "emulator/scenarios.h"
#include "profiles/configimage.h"
#include "tests/support/stationrun.h"

#include <QDir>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::station;

namespace {

QByteArray bytesOf(const DeviceConfig &c)
{
    return QByteArray(reinterpret_cast<const char *>(c.data()), int(c.size()));
}

RunRecord runOne(qvxtest::StationRun &s, const RunOptions &options)
{
    const auto records = s.station.RunEverySlot(options, s.view);
    EXPECT_EQ(records.size(), 1);
    return records.value(0);
}

bool memoHas(const qvxtest::StationRun &s, const QString &line)
{
    return s.station.log.lines().contains(line);
}

const QStringList IspPreamble = {"1: Write ISP file", "2: Write autotune.bin", "3: Write Config"};
const QStringList PanelSteps = {"1: Write Config", "2: Write Tune command", "3: Read tune data",
                                "4: Check tune data"};

} // namespace

// Per row: the whole step list, the tune command byte (none: no tune), the
// verdict, and where the touch firmware and the result image end up.
TEST(ProductionRun, EveryModeTakesItsSteps)
{
    using Tweak = std::function<void(DeviceCfg &)>;
    const Tweak asStored = [](DeviceCfg &) {};
    const Tweak noOpenShort = [](DeviceCfg &d) { d.STBrokenTest = d.BTBrokenTest = 0; };
    const struct {
        const char *name;
        TestMode mode;
        bool isp;
        Tweak tweak;
        const char *scenario; // of the emulated module
        bool tuneFailWrite;
        QStringList steps;
        int tuneCommand; // -1: no tune
        bool pass;
        bool firmwareAtZero;
        bool resultImage;
    } rows[] = {
        {"FPC Test", TestMode::FpcTest, true, asStored, "pass", false,
         IspPreamble + QStringList{"4: Read and check tune data", "Test Open Complete!"}, 0x88,
         true, false, false},
        {"FPC Test, I2C test only", TestMode::FpcTest, true, [](DeviceCfg &d) { d.FTI2CTest = 1; },
         "pass", false, IspPreamble + QStringList{"I2C Test Complete!"}, -1, true, false, false},
        {"Sensor Test", TestMode::SensorTest, true, asStored, "pass", false,
         PanelSteps + QStringList{"Sensor Test Complete!"}, 0x88, true, false, false},
        {"Sensor Test, no open/short", TestMode::SensorTest, true, noOpenShort, "pass", false,
         PanelSteps + QStringList{"Sensor Test Complete!"}, 0xC8, true, false, false},
        {"Sensor Test writing autotune", TestMode::SensorTest, true,
         [](DeviceCfg &d) { d.STWriteAutotune = 1; }, "pass", false,
         QStringList{"0-1: Write ISP file", "0-2: Write autotune.bin"} + PanelSteps +
             QStringList{"Sensor Test Complete!"},
         0x88, true, false, false},
        {"Bonding Test", TestMode::BondingTest, false, asStored, "pass", false,
         PanelSteps + QStringList{"Bonding Test Complete!"}, 0x88, true, false, false},
        {"Bonding Test, no open/short", TestMode::BondingTest, false, noOpenShort, "pass", false,
         PanelSteps + QStringList{"Bonding Test Complete!"}, 0xC8, true, false, false},
        {"Module Test", TestMode::ModuleTest, true, noOpenShort, "pass", false,
         PanelSteps +
             QStringList{"5: Jump to ISP", "6: Write touch_panel_T20.bin", "Module Test Complete!"},
         0x88, true, true, false},
        {"Panel Config.", TestMode::PanelConfig, true, asStored, "pass", false,
         IspPreamble + QStringList{"4: Read and check tune data", "5: Jump to ISP",
                                   "6: Write touch_panel_T20.bin", "Tune Complete!"},
         0x88, true, true, true},
        {"Panel Config. through the bridge", TestMode::PanelConfig, false, asStored, "pass", false,
         QStringList{"1: Write autotune.bin", "2: Write Config", "3: Read and check tune data",
                     "4: Write touch_panel_T20.bin", "Tune Complete!"},
         0x88, true, true, true},
        {"Panel Config., counts out of range", TestMode::PanelConfig, true, asStored,
         "counts-out-of-range", false, IspPreamble + QStringList{"4: Read and check tune data"},
         0x88, false, false, true},
        {"Panel Config., tune fail still write", TestMode::PanelConfig, true, asStored,
         "counts-out-of-range", true,
         IspPreamble + QStringList{"4: Read and check tune data", "5: Jump to ISP",
                                   "6: Write touch_panel_T20.bin", "Tune Complete!"},
         0x88, true, true, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        qvxtest::StationRun s;
        emulator::ModuleScenario::fromName(QString::fromLatin1(r.scenario))->setUp(s.bridge(0));
        r.tweak(s.station.profile.DeviceCfg);
        RunOptions options = s.options(r.mode);
        options.enableIsp = r.isp;
        options.tuneFailWrite = r.tuneFailWrite;
        const RunRecord record = runOne(s, options);

        EXPECT_EQ(record.steps, r.steps);
        EXPECT_EQ(record.passed(), r.pass) << record.messages.join('\n').toStdString();
        EXPECT_EQ(s.view.verdicts.at(0), r.pass);
        EXPECT_EQ(s.station.TestOpenDone, r.pass ? 1 : 0);
        auto &b = s.bridge(0);
        const auto &starts = b.controller().tuneStarts();
        if (r.tuneCommand < 0) {
            EXPECT_TRUE(starts.isEmpty());
        } else {
            ASSERT_FALSE(starts.isEmpty());
            EXPECT_EQ(starts.last(), r.tuneCommand);
        }
        // The configuration block holds the device copy (the tune fills bytes 128 on).
        EXPECT_EQ(b.flash(0x3E00, 128), bytesOf(BuildDeviceCopy(s.station.profile)).left(128));
        const QByteArray atZero = b.flash(0, 2048);
        EXPECT_EQ(atZero.mid(1028, 4), "SBIC");
        // The touch firmware, not the autotune one.
        EXPECT_EQ(quint8(atZero[1025]) == 0x21, r.firmwareAtZero);
        const QStringList images =
            QDir(s.station.paths.SbjDir).entryList({QStringLiteral("*.sbj")}, QDir::Files);
        EXPECT_EQ(images.size(), r.resultImage ? 1 : 0);
        EXPECT_EQ(record.resultImage.isEmpty(), !r.resultImage);
        EXPECT_TRUE(emulator::hasMark(b.flash(0x4000, 512), emulator::LoaderImageMark));
    }
}

TEST(ProductionRun, SelfTuningFirmwarePassesWithoutAReport)
{
    qvxtest::StationRun s;
    s.station.profile.DeviceCfg.FWAutotune = 1;
    s.bridge(0).clearLog();
    const RunRecord record = runOne(s, s.options(TestMode::PanelConfig));
    EXPECT_TRUE(record.passed());
    EXPECT_TRUE(record.steps.isEmpty());
    EXPECT_EQ(s.station.TestOpenDone, 1);
    // Only the address command and the reset after the pass went out.
    for (const auto &r : s.bridge(0).log()) {
        if (r.toBridge) {
            EXPECT_TRUE(r.bytes[1] == 0x47 || r.bytes[1] == 'E' || r.bytes[1] == 0x84)
                << int(r.bytes[1]);
        }
    }
}

TEST(ProductionRun, HeaderMismatchRewritesOnceThenChecks)
{
    qvxtest::StationRun s;
    s.bridge(0).controller().tuneModel().setWrongHeaderTunes(1);
    const RunRecord record = runOne(s, s.options(TestMode::SensorTest));
    EXPECT_TRUE(record.passed());
    EXPECT_EQ(record.steps,
              (QStringList{"1: Write Config", "2: Write Tune command", "3: Read tune data",
                           "3-1: Re-Write ISP file", "3-2: Re-Write autotune.bin",
                           "3-3: Re-Write Config", "3-4: Re-Read and check tune data",
                           "4: Check tune data", "Sensor Test Complete!"}));

    // A mismatch that lasts fails the check.
    s.bridge(0).controller().tuneModel().setWrongHeaderTunes(5);
    const RunRecord again = runOne(s, s.options(TestMode::SensorTest));
    EXPECT_FALSE(again.passed());
    EXPECT_EQ(again.tuneCheck, std::optional<bool>(false));
    EXPECT_EQ(s.station.TestOpenDone, 0);
}

TEST(ProductionRun, FirmwareVersionCheck)
{
    for (const char *profileVersion : {"1.2", "1.02"}) {
        qvxtest::StationRun s;
        s.station.profile.DeviceCfg.CheckVersion = 1;
        s.station.profile.DeviceCfg.FwVersion = QLatin1String(profileVersion);
        s.bridge(0).controller().setReg(0x00, 0x12);
        // The freshly written firmware boots with its own information block.
        const RunRecord record = runOne(s, s.options(TestMode::ModuleTest));
        const bool match = QLatin1String(profileVersion) == QLatin1String("1.2");
        EXPECT_EQ(record.passed(), match) << profileVersion;
        if (!match) {
            EXPECT_EQ(s.view.errors.at(0), "Version not match, current: 1.2, profile: 1.02");
        }
    }
}

TEST(ProductionRun, NeverReadyControllerTimesOutAfterItsPolls)
{
    qvxtest::StationRun s;
    s.bridge(0).controller().scriptStatus(0x01);
    const qint64 before = s.clock.sleptMs();
    EXPECT_FALSE(runOne(s, s.options(TestMode::SensorTest)).passed());
    EXPECT_EQ(s.view.errors.at(0), "Get I2C ready status Time Out");
    // 1,001 polls with 10 ms after each, on the test clock.
    EXPECT_GE(s.clock.sleptMs() - before, 1001 * SlotRun::ReadyPauseMs);
}

TEST(ProductionRun, NoMutualSensingIsReported)
{
    qvxtest::StationRun s;
    s.bridge(0).controller().tuneModel().setNoMutual(true);
    // A controller that is ready at once after its reset reports 0x32 to the
    // status read that follows the firmware write.
    s.bridge(0).controller().setBusyPolls(0);
    EXPECT_FALSE(runOne(s, s.options(TestMode::PanelConfig)).passed());
    EXPECT_TRUE(s.prompts.messages.contains(
        "Device do not support Mutual-Sensing, please check firmware version"));
}

// Module Test asks for mutual sensing once its firmware is written and the
// module reads as ready: a module that then says it has none is NG.
TEST(ProductionRun, ModuleTestChecksMutualSensingAfterItsFirmware)
{
    // The station's clock, with a look at every pause it takes.
    struct WatchedClock final : platform::Clock {
        QDateTime now() const override { return inner.now(); }
        qint64 monotonicMs() const override { return inner.monotonicMs(); }
        void sleepMs(int ms) override
        {
            inner.sleepMs(ms);
            if (onSleep)
                onSleep(ms);
        }
        platform::ManualClock inner;
        std::function<void(int)> onSleep;
    };
    const auto run = [](int statusFlipsAt, QStringList *messages) {
        WatchedClock clock;
        qvxtest::StationRun s(1, QStringLiteral(QVX_DEMO_PROFILES), &clock);
        // Ready at the first poll after every reset: one pause per ready wait.
        s.bridge(0).controller().setBusyPolls(0);
        int readyPauses = 0;
        clock.onSleep = [&](int ms) {
            if (ms == SlotRun::ReadyPauseMs && ++readyPauses == statusFlipsAt)
                s.bridge(0).controller().scriptStatus(0x32);
        };
        const RunRecord record = runOne(s, s.options(TestMode::ModuleTest));
        *messages = s.prompts.messages;
        return std::pair{record.passed(), readyPauses};
    };
    QStringList messages;
    const auto [passed, readyPauses] = run(0, &messages);
    ASSERT_TRUE(passed);
    ASSERT_GT(readyPauses, 0);
    // The last ready wait is the one after the firmware; from the read after
    // it on the module says it has no mutual sensing.
    EXPECT_FALSE(run(readyPauses, &messages).first);
    EXPECT_EQ(messages,
              QStringList{"Device do not support Mutual-Sensing, please check firmware version"});
}

TEST(ProductionRun, CloseTest)
{
    qvxtest::StationRun s;
    const RunOptions options = s.options(TestMode::FpcTest);
    ASSERT_TRUE(runOne(s, options).passed());
    auto close = [&] { return s.station.RunCloseTestEverySlot(options, s.view).value(0); };

    RunRecord record = close();
    EXPECT_TRUE(record.passed());
    EXPECT_EQ(record.closeCheck, std::optional<bool>(true));
    EXPECT_EQ(record.steps.last(), "FPC Close Test Success!");
    EXPECT_EQ(s.view.verdicts.at(0), true);
    EXPECT_EQ(s.bridge(0).controller().tuneStarts().last(), 0xC8);
    EXPECT_EQ(quint8(s.bridge(0).flash(0x3E00 + 54, 1)[0]) & 0x60, 0x40); // scan mode 2

    s.bridge(0).controller().tuneModel().channel(2).closedP1 = 6;
    record = close();
    EXPECT_FALSE(record.passed());
    EXPECT_EQ(record.closeCheck, std::optional<bool>(false));
    EXPECT_EQ(s.view.verdicts.at(0), false);
    EXPECT_TRUE(memoHas(s, QStringLiteral("FPC Close Test Fail!")));

    // A close test that fails before its check still shows its verdict.
    s.view.verdicts.clear();
    auto faults = s.bridge(0).faults();
    faults.silent = true;
    s.bridge(0).setFaults(faults);
    record = close();
    EXPECT_FALSE(record.passed());
    EXPECT_FALSE(record.closeCheck.has_value());
    EXPECT_EQ(s.view.verdicts.at(0), false);
}

TEST(ProductionRun, AFailureNobodyForesawStaysInsideItsSlot)
{
    // A record with more channels than a tune block holds (a profile the
    // load would refuse) makes the check fail on every module; each ends in
    // NG with the reason in the memo, and every module still runs.
    qvxtest::StationRun s(2);
    auto &cfg = s.station.profile.PanelCfg;
    cfg.setByte(CfgAt::XCh, 20);
    cfg.setByte(CfgAt::YCh, 12);
    cfg.setByte(CfgAt::KCh, 4);
    const auto records = s.station.RunEverySlot(s.options(TestMode::PanelConfig), s.view);
    ASSERT_EQ(records.size(), 2);
    for (const RunRecord &r : records) {
        EXPECT_EQ(r.verdict, Verdict::NG);
        EXPECT_EQ(s.view.verdicts.at(r.slot), false);
    }
    EXPECT_TRUE(memoHas(s, QStringLiteral("Autotune Device[2]")));
    EXPECT_EQ(s.station.log.lines().filter(QRegularExpression("^Device [12]: ")).size(), 2);
}

TEST(ProductionRun, ADeviceAnotherReaderHoldsIsLeftOut)
{
    // The module in slot 1 is read by the raw display: the run leaves it out
    // and says so, runs the other, and holds no device once it has ended.
    qvxtest::StationRun s(2);
    const auto held = s.station.Devices.device(0);
    ASSERT_EQ(held->claim("Raw data"), "");
    const auto records = s.station.RunEverySlot(s.options(TestMode::PanelConfig), s.view);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].slot, 1);
    EXPECT_EQ(records[0].verdict, Verdict::Pass);
    EXPECT_TRUE(memoHas(s, QStringLiteral("Device 1 is in use by Raw data")));
    EXPECT_FALSE(s.station.RunOneSlot(0, s.options(TestMode::PanelConfig), s.view).has_value());
    EXPECT_EQ(held->claimedBy(), "Raw data");
    EXPECT_EQ(s.station.Devices.device(1)->claimedBy(), "");
}
