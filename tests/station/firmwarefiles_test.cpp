/*
 * Checks how the station picks its autotune and touch firmware names from a profile's type,
 * interface, output and scan keys, and how it patches a firmware image's curve area, within bytes
 * 1040 to 1119, from the profile. chooseFirmwareFiles takes the profile and the previously chosen
 * touch name, which it hands back in the cases shown where no touch file fits. The last test
 * checks that the main window applies that choice each time a profile is activated, and that it
 * shows programming progress and errors in the slot controls.
 */
#include "profiles/profilekeys.h"
#include "station/firmwarefiles.h"
#include "tests/station/fixture.h"
#include "tests/support/profilexml.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;

namespace {
// Scan has no field of its own here, so it is set through its profile key.
PanelProfile profileWith(int type, int iface, int output, int scan)
{
    PanelProfile p;
    p.DeviceCfg.Type = type;
    p.DeviceCfg.Interface = iface;
    p.DeviceCfg.Output = output;
    findProfileKey(QStringLiteral("Scan"))->setNumber(p, scan);
    return p;
}
} // namespace

// Type 1 rows build the touch name from interface, output and scan, with output 3 returning the
// previous name; interface 1 gives mode 2 and PS/2 mode. Type 2 in scan 2 or 3 picks a
// scan-specific autotune and keeps the previous touch file.
TEST(FirmwareFiles, ChoiceByProfile)
{
    const struct {
        int type, iface, output, scan;
        const char *autotune, *touch;
        int interfaceMode;
        bool ps2;
    } cases[] = {
        {0, 0, 0, 3, "autotune.bin", "touch_panel_T20.bin", 0, false},
        {3, 1, 2, 0, "autotune.bin", "touch_panel_T25.bin", 0, false},
        {1, 0, 0, 0, "autotune.bin", "touch_pad_i2c_raw_m0.bin", 1, false},
        {1, 0, 1, 2, "autotune.bin", "touch_pad_i2c_ps2_m2.bin", 1, false},
        {1, 0, 2, 3, "autotune.bin", "touch_pad_i2c_uart_m3.bin", 1, false},
        {1, 0, 3, 1, "autotune.bin", "previous.bin", 1, false},
        {1, 1, 0, 1, "autotune.bin", "touch_pad_ps2_ps2_m1.bin", 2, true},
        {2, 0, 0, 0, "autotune.bin", "touch_key_m0.bin", 0, false},
        {2, 0, 0, 1, "autotune.bin", "touch_key_m1.bin", 0, false},
        {2, 0, 0, 2, "autotune_m2_QFN48.bin", "previous.bin", 0, false},
        {2, 0, 0, 3, "autotune_m3_QFN48.bin", "previous.bin", 0, false},
    };
    for (const auto &c : cases) {
        const auto got = chooseFirmwareFiles(profileWith(c.type, c.iface, c.output, c.scan),
                                             QStringLiteral("previous.bin"));
        EXPECT_EQ(got.AutotuneFile, QLatin1String(c.autotune)) << c.type << c.scan;
        EXPECT_EQ(got.TouchFile, QLatin1String(c.touch)) << c.type << c.scan;
        // An unset InterfaceMode counts as 0, the value expected for rows whose profile names no
        // mode.
        EXPECT_EQ(got.InterfaceMode ? int(*got.InterfaceMode) : 0, c.interfaceMode) << c.type;
        EXPECT_EQ(got.ps2ModeEnabled, c.ps2) << c.type;
    }
}

TEST(FirmwareFiles, AssignedNamesWin)
{
    // This profile would otherwise keep previous.bin and take autotune_m2_QFN48.bin; the assigned
    // names replace both.
    PanelProfile p = profileWith(2, 0, 0, 2);
    p.DeviceCfg.AssignFW = 1;
    p.DeviceCfg.FwName = QStringLiteral("mine.bin");
    p.DeviceCfg.AssignAutotune = 1;
    p.DeviceCfg.AutotuneName = QStringLiteral("tune.bin");
    const auto got = chooseFirmwareFiles(p, QStringLiteral("previous.bin"));
    EXPECT_EQ(got.TouchFile, "mine.bin");
    EXPECT_EQ(got.AutotuneFile, "tune.bin");
}

TEST(FirmwareFiles, DiamondCurveArea)
{
    PanelProfile p;
    // Exp values 0x100 + 2i carry a high byte that the patch drops, leaving 2i at 1040 + i.
    for (int i = 0; i < 16; ++i)
        p.DeviceCfg.Exp[size_t(i)] = 0x100 + 2 * i; // only the low byte goes in
    // Temperatures go in as big-endian pairs from 1056: 800 is 0x03 0x20, and index 31, value 831,
    // lands at 1118 and 1119.
    for (int i = 0; i < 32; ++i)
        p.DeviceCfg.Temperature[size_t(i)] = 800 + i;
    // The 0xAA fill shows the bytes the patch leaves alone: 1039 before the area and 1120 after
    // it.
    QByteArray image(2048, char(0xAA));
    patchCurveArea(image, p);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(uint8_t(image[1040 + i]), 2 * i);
    EXPECT_EQ(uint8_t(image[1056]), 0x03);
    EXPECT_EQ(uint8_t(image[1057]), 0x20);
    EXPECT_EQ(uint8_t(image[1118]), 0x03);
    EXPECT_EQ(uint8_t(image[1119]), 0x20 + 31);
    EXPECT_EQ(uint8_t(image[1039]), 0xAA);
    EXPECT_EQ(uint8_t(image[1120]), 0xAA);
}

TEST(FirmwareFiles, BarCurveArea)
{
    PanelProfile p;
    p.DeviceCfg.SensorType = 1;
    // Left and right are expected from BarBorderTable10 and bottom from BarBorderTable16, one
    // 16-byte row each from 1040, with top as a fourth row; byte 1104 stays untouched.
    p.PanelCfg.setByte(CfgAt::BorderOffsetX, 10);
    p.PanelCfg.setByte(CfgAt::BorderOffsetY, 16);
    p.DeviceCfg.BarBorderLeft = 6;
    p.DeviceCfg.BarBorderRight = 0;
    p.DeviceCfg.BarBorderBottom = 9;
    p.DeviceCfg.BarBorderTop = 4;
    QByteArray image(2048, char(0xAA));
    patchCurveArea(image, p);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(uint8_t(image[1040 + i]), BarBorderTable10[6][i]);
        EXPECT_EQ(uint8_t(image[1056 + i]), BarBorderTable10[0][i]);
        EXPECT_EQ(uint8_t(image[1072 + i]), BarBorderTable16[9][i]);
        EXPECT_EQ(uint8_t(image[1088 + i]), 2 * i); // row 4 is 2n
    }
    EXPECT_EQ(uint8_t(image[1104]), 0xAA);
    // A level the tables do not hold reads the nearest row, never past the table.
    p.DeviceCfg.BarBorderLeft = 12;
    // With level 12, the expected last byte of the left row comes from row 9.
    patchCurveArea(image, p);
    EXPECT_EQ(uint8_t(image[1040 + 15]), BarBorderTable10[9][15]);
}

TEST(FirmwareFiles, WindowTakesTheChoiceOfEachSelectedProfile)
{
    // There are three profiles, and the first is selected at start-up; the second shows the window
    // keeping the previous touch name and interface mode when a choice names neither.
    StationFixture f;
    f.writeProfiles(qvxtest::profilesXml({
        qvxtest::profileXml("a pad", {{"Type", "1"}, {"Interface", "1"}, {"Scan", "1"}}),
        qvxtest::profileXml("b keys", {{"Type", "2"}, {"Scan", "2"}}),
        qvxtest::profileXml("c pad", {{"Type", "1"}, {"Output", "2"}, {"Scan", "3"}}),
    }));
    TForm1 &w = f.create();
    ASSERT_EQ(w.ui.ProfileCB->currentText(), "a pad");
    EXPECT_EQ(w.station.AutotuneFile, "autotune.bin");
    EXPECT_EQ(w.station.TouchFile, "touch_pad_ps2_ps2_m1.bin");
    EXPECT_EQ(w.station.transport.InterfaceMode, Interface::Ps2);
    EXPECT_TRUE(w.ui.RadioPS2Mode->isEnabled());

    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a user's
    // pick would emit it.
    const auto pick = [&w](int index) {
        w.ui.ProfileCB->setCurrentIndex(index);
        emit w.ui.ProfileCB->activated(index);
    };
    pick(1); // a touch key in scan mode 2 names no touch firmware
    EXPECT_EQ(w.station.AutotuneFile, "autotune_m2_QFN48.bin");
    EXPECT_EQ(w.station.TouchFile, "touch_pad_ps2_ps2_m1.bin");
    EXPECT_EQ(w.station.transport.InterfaceMode, Interface::Ps2);
    // Profile "c pad" is an I2C pad, so the interface mode changes to I2C.
    pick(2);
    EXPECT_EQ(w.station.AutotuneFile, "autotune.bin");
    EXPECT_EQ(w.station.TouchFile, "touch_pad_i2c_uart_m3.bin");
    EXPECT_EQ(w.station.transport.InterfaceMode, Interface::I2C);
    EXPECT_TRUE(w.ui.RadioPS2Mode->isEnabled()); // nothing disables it again

    // Programming shows itself in the slot's bar and error box.
    w.station.flash.bars.position(2, 57);
    w.station.flash.bars.position(ProgressBars::ReadFlash, 12); // not on this window
    QCoreApplication::processEvents(); // bars move when the window handles its events
    EXPECT_EQ(w.SlotControls[2].ProgressBar->value(), 57);
    // ShowDeviceError takes the slot index as it stands: 1 fills the second slot's error box.
    w.ShowDeviceError(1, QStringLiteral("isp_jump.bin not found"));
    EXPECT_EQ(w.SlotControls[1].EdtErr->text(), "isp_jump.bin not found");
}
