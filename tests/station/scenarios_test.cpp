// Emulated modules set up by scenario name, run through the station.
#include "emulator/scenarios.h"
#include "profiles/panelprofile.h"
#include "tests/support/stationrun.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::station;

namespace {

// Modules as the program makes them from QUORVEX_EMULATE_SCENARIO: the loader
// the fixture puts in is taken out again, so each scenario alone decides it.
void setUpScenarios(qvxtest::StationRun &f, const char *names)
{
    const auto choice =
        emulator::parseScenarios(QString::fromLatin1(names), int(f.hid->bridges().size()));
    ASSERT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
    for (int i = 0; i < int(choice.modules.size()); ++i) {
        f.bridge(i).seedFlash(emulator::ModuleMemory::LoaderRegion, QByteArray(512, '\xFF'));
        choice.modules[i].setUp(f.bridge(i));
    }
}

// A text in the memo, the slot's error box or a message box.
bool seen(const qvxtest::StationRun &f, int slot, const QString &text)
{
    const auto error = f.view.errors.find(slot);
    return f.station.log.lines().contains(text) ||
           (error != f.view.errors.end() && error->second == text) ||
           f.prompts.messages.contains(text);
}

} // namespace

TEST(ScenarioRuns, PanelConfigPassesOneModuleAndFailsTheOneWithCountsOutOfRange)
{
    qvxtest::StationRun f(2);
    setUpScenarios(f, "pass,counts-out-of-range");
    const auto records = f.station.RunEverySlot(f.options(TestMode::PanelConfig), f.view); // F9
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0].passed());
    EXPECT_FALSE(records[1].passed());
    const QStringList &lines = f.station.log.lines();
    const qsizetype second = lines.indexOf(QStringLiteral("Autotune Device[2]"));
    ASSERT_GT(second, 0);
    const QStringList check = lines.mid(second);
    EXPECT_TRUE(check.contains(QStringLiteral("invalid X[0]_p1 = 0x03")));
    EXPECT_TRUE(check.contains(QStringLiteral("invalid X[1]_p1 = 0x1f")));
    EXPECT_TRUE(check.contains(QStringLiteral("Some counts are invalid")));
    EXPECT_FALSE(lines.mid(0, second).contains(QStringLiteral("Some counts are invalid")));
}

// What each scenario shows after F9 on one module.
TEST(ScenarioRuns, WhatEachShows)
{
    const struct {
        const char *name;
        TestMode mode;
        bool pass;
        const char *shows;
    } cases[] = {
        {"pass", TestMode::PanelConfig, true, "Tune Complete!"},
        {"pass", TestMode::ModuleTest, false, "Write touch_panel_T20.bin fail"},
        {"configured", TestMode::PanelConfig, true, "Tune Complete!"},
        {"configured", TestMode::ModuleTest, true, "Module Test Complete!"},
        {"counts-out-of-range", TestMode::PanelConfig, false, "invalid X[1]_p1 = 0x1f"},
        {"counts-out-of-range", TestMode::SensorTest, false, "Some counts are invalid"},
        {"no-mutual", TestMode::PanelConfig, false,
         "Device do not support Mutual-Sensing, please check firmware version"},
        {"never-ready", TestMode::PanelConfig, false, "Get I2C ready status Time Out"},
        {"header-mismatch-once", TestMode::PanelConfig, false, "Data Error, FW not correct"},
        {"header-mismatch-once", TestMode::SensorTest, true, "3-4: Re-Read and check tune data"},
        {"header-mismatch-once", TestMode::BondingTest, true, "3-1: Re-Write ISP file"},
        {"header-mismatch-once", TestMode::ModuleTest, true, "Module Test Complete!"},
        {"unplug@1", TestMode::PanelConfig, false, "Panel may connect fail"},
        {"unplug@200", TestMode::PanelConfig, false, "Write config to buffer fail"},
        {"err@1", TestMode::PanelConfig, false, "Panel may connect fail"},
        {"err@200", TestMode::PanelConfig, false, "Write config to buffer fail"},
        {"silent@1", TestMode::PanelConfig, false, "USB Read Time out"},
        {"silent@200", TestMode::SensorTest, false, "Read tune data fail, process stop"},
        // The README's K ranges for "Panel Config." on the first demo profile.
        {"unplug@50", TestMode::PanelConfig, false, "USB Read fail"},
        {"unplug@100", TestMode::PanelConfig, false, "Write isp_i2c.bin fail"},
        {"unplug@250", TestMode::PanelConfig, false, "Read tune data fail, process stop"},
        {"err@30", TestMode::PanelConfig, false, "Readback verify fail"},
        {"err@205", TestMode::PanelConfig, true, "76 Read 58 Error"},
        {"err@557", TestMode::PanelConfig, true, "Tune Complete!"}, // past the run's last read
        {"err@250", TestMode::PanelConfig, false, "Read tune data fail, process stop"},
        {"silent@40", TestMode::PanelConfig, false, "USB Read Time out"},
        {"silent@205", TestMode::PanelConfig, false, "Get I2C ready status Time Out"},
        {"silent@250", TestMode::PanelConfig, false, "Read tune data Time Out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " in mode " << int(c.mode));
        qvxtest::StationRun f;
        setUpScenarios(f, c.name);
        const auto records = f.station.RunEverySlot(f.options(c.mode), f.view);
        const QString memo = f.station.log.lines().join('\n');
        EXPECT_EQ(records.value(0).passed(), c.pass) << memo.toStdString();
        EXPECT_TRUE(seen(f, 0, QLatin1String(c.shows))) << memo.toStdString();
    }
}

// A touch pad on a fresh module is programmed through the loader whatever it
// reports in; the loader is asked for its status by a command the bridge knows.
TEST(ScenarioRuns, TouchPadOfEveryOutputIsProgrammedThroughTheLoader)
{
    using profiles::OutputKind::Ps2;
    using profiles::OutputKind::Raw;
    using profiles::OutputKind::Uart;
    constexpr int I2C = 0, Ps2Interface = 1;
    const struct {
        int interface, output;
        const char *firmware; // scan mode 3, the profile's default
        quint8 request;       // of the loader's status
    } cases[] = {
        {I2C, Raw, "touch_pad_i2c_raw_m3.bin", '1'},
        {I2C, Ps2, "touch_pad_i2c_ps2_m3.bin", '8'},
        {I2C, Uart, "touch_pad_i2c_uart_m3.bin", '1'},
        {Ps2Interface, Ps2, "touch_pad_ps2_ps2_m3.bin", '8'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firmware);
        qvxtest::StationRun f;
        setUpScenarios(f, "pass");
        auto &dev = f.station.profile.DeviceCfg;
        dev.Type = profiles::ProductType::TouchPad;
        dev.Interface = c.interface;
        dev.Output = c.output;
        ASSERT_EQ(f.station.profile.PanelCfg.Scan(), 3u);
        const auto records = f.station.RunEverySlot(f.options(TestMode::PanelConfig), f.view);
        const QString memo = f.station.log.lines().join('\n');
        EXPECT_TRUE(records.value(0).passed()) << memo.toStdString();
        EXPECT_TRUE(seen(f, 0, QStringLiteral("Tune Complete!"))) << memo.toStdString();
        EXPECT_TRUE(seen(f, 0, QStringLiteral("6: Write %1").arg(QLatin1String(c.firmware))))
            << memo.toStdString();
        // Every command the station sent is one the bridge knows; the
        // loader's status requests are the one for this module.
        int unknown = 0, requests = 0, otherRequests = 0;
        for (const auto &r : f.bridge(0).log()) {
            const quint8 command = r.bytes[1];
            if (!r.toBridge)
                continue;
            unknown += command == 0x00;
            requests += command == c.request;
            otherRequests += (command == '1' || command == '8') && command != c.request;
        }
        EXPECT_EQ(unknown, 0);
        EXPECT_EQ(otherRequests, 0);
        EXPECT_GT(requests, 0);
    }

    // "Mode 2" is the close test's scan: the module tunes it like a closed FPC.
    qvxtest::StationRun f;
    setUpScenarios(f, "pass");
    f.station.profile.DeviceCfg.Type = profiles::ProductType::TouchPad;
    f.station.profile.PanelCfg.setBits(profiles::CfgAt::ModeBits, profiles::CfgBit::Scan, 2, 2);
    ASSERT_EQ(f.station.profile.PanelCfg.Scan(), 2u);
    const auto records = f.station.RunEverySlot(f.options(TestMode::PanelConfig), f.view);
    EXPECT_FALSE(records.value(0).passed());
    EXPECT_TRUE(seen(f, 0, QStringLiteral("Some counts are invalid")));
}
