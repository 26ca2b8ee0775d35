/*
 * Tests ControllerBench against emulated controller bridges from BenchFixture: decoding the
 * 16-byte information block, status texts taken from registers, the read-modify-write commands,
 * the idle writes, and refusals when no device is present, another operation runs, or another
 * reader holds the device. Each test builds a fresh fixture, scripts the emulated controller's
 * registers or faults, and calls one bench method. It then checks the result, the reports the
 * bridge received, the station log or prompts, and the virtual clock's sleeps. f.sent() hands back
 * the reports so far and drains them, so each call sees only what came after the previous one.
 */
#include "benches/controllerbench.h"
#include "tests/benches/benchfixture.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::benches;
using emulator::TouchController;

TEST(DeviceInfoDecode, ShowsEachFieldOfTheInformationBlock)
{
    // Traced from the first row: 0x21 gives "2.1". Byte 3 gives "10". Byte 4 supplies the high
    // part of both coordinates: its low nibble 3 with byte 5 makes X 0x320 = 800, and its high
    // nibble 4 with byte 6 makes Y 0x458 = 1112. Byte 7 gives "20". Bytes 12 to 15, read
    // big-endian, give 0x102 = 258. Bytes 1, 2 and 8 to 11 are 9 in the second row and change
    // nothing.
    const struct {
        std::array<quint8, 16> block;
        DeviceInfo shown;
    } cases[] = {
        {{0x21, 0, 0, 10, 0x34, 0x20, 0x58, 20, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x02},
         {"2.1", "10", "800", "1112", "20", "258"}},
        // Both nibbles of the version in decimal; the revision is signed.
        {{0xAF, 9, 9, 255, 0xFF, 0xFF, 0xFF, 0, 9, 9, 9, 9, 0xFF, 0xFF, 0xFF, 0xFE},
         {"10.15", "255", "4095", "4095", "0", "-2"}},
        {{}, {"0.0", "0", "0", "0", "0", "0"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeDeviceInfo(c.block), c.shown) << c.shown.LVersion.toStdString();
}

TEST(DeviceInfoDecode, ReadsTheInformationBlockOfTheSlotsOwnModule)
{
    BenchFixture f(2);
    f.bridge(1).controller().setReg(0x00, 0x21);
    QStringList errors;
    const auto info =
        ControllerBench(f.station).ShowDeviceInfo(1, [&](const QString &text) { errors << text; });
    ASSERT_TRUE(info);
    // The emulated controller's block: X 2048, Y 1280, revision 0x20240615.
    EXPECT_EQ(*info, (DeviceInfo{"2.1", "10", "2048", "1280", "20", "539231765"}));
    EXPECT_TRUE(errors.isEmpty());
    // Only slot 1's bridge is addressed: slot 0 receives nothing, and slot 1's first report is the
    // target address.
    EXPECT_TRUE(f.sent(0).isEmpty());
    EXPECT_EQ(f.sent(1).first(), report({0x47, 0xAA}));

    emulator::Faults faults;
    faults.errInsteadOfAck = true;
    // When the bridge answers err instead of ack, the read returns empty and passes exactly one
    // text to the callback.
    f.bridge(1).setFaults(faults);
    EXPECT_FALSE(
        ControllerBench(f.station).ShowDeviceInfo(1, [&](const QString &text) { errors << text; }));
    EXPECT_EQ(errors, QStringList{"Read rigister fail"});
}

TEST(ControllerBench, StatusTexts)
{
    BenchFixture f;
    const struct {
        quint8 status;
        const char *text;
    } power[] = {
        {0x14, "Idle"}, {0x00, "Power On"}, {0x05, "Power Down"}, {0x03, "N/A"}, {0x31, "N/A"}};
    for (const auto &c : power) {
        f.bridge().controller().scriptStatus(c.status);
        EXPECT_EQ(ControllerBench(f.station).GetPowerStatus(), QString(c.text)) << int(c.status);
    }
    const struct {
        quint8 control;
        const char *text;
    } proximity[] = {{0x06, "On"}, {0x02, "Off"}, {0x04, "On"}, {0x00, "Off"}};
    for (const auto &c : proximity) {
        f.bridge().controller().setReg(TouchController::Control, c.control);
        // Drains the reports so far, so the next sent() holds only this status read.
        f.sent();
        EXPECT_EQ(ControllerBench(f.station).GetProximityStatus(), QString(c.text))
            << int(c.control);
        // The target address first, then the read of register 0x02.
        const auto sent = f.sent();
        ASSERT_GE(sent.size(), 3);
        EXPECT_EQ(sent[0], report({0x47, 0xAA}));
        EXPECT_EQ(sent.last(), report({0x72, 1, 0x02}));
    }
}

TEST(ControllerBench, FailedProximityReadLeavesTheBox)
{
    BenchFixture f;
    emulator::Faults faults;
    faults.errInsteadOfAck = true;
    f.bridge().setFaults(faults);
    // Here the failure goes to the station log, since this method takes no error callback.
    EXPECT_FALSE(ControllerBench(f.station).GetProximityStatus());
    EXPECT_TRUE(f.memoHas("Read register 0x02 fail"));
}

TEST(ControllerBench, CommandsRewriteOnlyTheirBitOfTheControlRegister)
{
    using Command = bool (ControllerBench::*)();
    // Each command changes one bit and keeps the rest. Power down sets 0x02 (0x10 to 0x12) and
    // power on clears it (0x16 to 0x14). Proximity on sets 0x04 (0x22 to 0x26) and proximity off
    // clears it (0x0F to 0x0B).
    const struct {
        const char *name;
        Command command;
        quint8 before;
        quint8 after;
    } cases[] = {
        {"power down", &ControllerBench::PowerDown, 0x10, 0x12},
        {"power on", &ControllerBench::PowerOn, 0x16, 0x14},
        {"proximity on", &ControllerBench::ProximityOn, 0x22, 0x26},
        {"proximity off", &ControllerBench::ProximityOff, 0x0F, 0x0B},
    };
    for (const auto &c : cases) {
        // A fresh fixture per row, so one command's register value and reports cannot leak into
        // the next row.
        BenchFixture f;
        f.bridge().controller().setReg(TouchController::Control, c.before);
        ControllerBench bench(f.station);
        EXPECT_TRUE((bench.*c.command)()) << c.name;
        EXPECT_EQ(f.bridge().controller().reg(TouchController::Control), c.after) << c.name;
        // Read, then one write of the whole register.
        const auto sent = f.sent();
        ASSERT_GE(sent.size(), 2) << c.name;
        EXPECT_EQ(sent[sent.size() - 2], report({0x72, 1, 0x02})) << c.name;
        EXPECT_EQ(sent.last(), report({0x71, 1, 0x02, c.after})) << c.name;
    }
}

TEST(ControllerBench, IdleWritesRegister3AndPauses)
{
    BenchFixture f;
    ControllerBench bench(f.station);
    EXPECT_TRUE(bench.EnableIdle());
    // Enable writes 0x00 to register 3 and disable writes 0xFF, each as a single report.
    EXPECT_EQ(f.sent(), QList{report({0x71, 1, 0x03, 0x00})});
    EXPECT_TRUE(bench.DisableIdle());
    EXPECT_EQ(f.sent(), QList{report({0x71, 1, 0x03, 0xFF})});
    // Each command pauses CommandPauseMs on the virtual clock, so two commands sleep twice that.
    EXPECT_EQ(f.clock.sleptMs(), 2 * ControllerBench::CommandPauseMs);
}

TEST(ControllerBench, WithoutDevice1NothingIsSent)
{
    BenchFixture f(0);
    ControllerBench bench(f.station);
    EXPECT_FALSE(bench.PowerOn());
    EXPECT_FALSE(bench.PowerDown());
    EXPECT_FALSE(bench.EnableIdle());
    EXPECT_FALSE(bench.DisableIdle());
    EXPECT_FALSE(bench.ProximityOn());
    EXPECT_FALSE(bench.ProximityOff());
    EXPECT_FALSE(bench.GetPowerStatus());
    EXPECT_FALSE(bench.GetProximityStatus());
    EXPECT_FALSE(bench.ShowDeviceInfo(2, {}));
    // Nine calls give nine identical lines; ShowDeviceInfo counts among them even though it asks
    // for slot 2.
    EXPECT_EQ(f.station.log.lines(), QStringList(9, "Device not found"));
    FlashDump dump;
    // ReadFlash refuses through a prompt naming device 1 instead of the log, and no call sleeps.
    EXPECT_FALSE(bench.ReadFlash(dump));
    EXPECT_EQ(f.prompts.messages, QStringList{"Device 1 not exist"});
    EXPECT_EQ(f.clock.sleptMs(), 0);
}

TEST(ControllerBench, NothingStartsWhileAnotherOperationRuns)
{
    BenchFixture f;
    // The guard returned by enter() keeps the station busy for the rest of the test, so PowerDown
    // is refused with no report and no log line.
    const auto running = f.station.busy.enter();
    EXPECT_FALSE(ControllerBench(f.station).PowerDown());
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_TRUE(f.station.log.lines().isEmpty());
}

TEST(ControllerBench, ADeviceAnotherReaderHoldsIsNotDumped)
{
    BenchFixture f;
    const auto dev = f.station.Devices.device(0);
    // claim returns an empty text on success; another reader takes device 0 before the dump tries.
    ASSERT_TRUE(dev->claim("the touch reader").isEmpty());
    FlashDump dump;
    EXPECT_FALSE(ControllerBench(f.station).ReadFlash(dump));
    EXPECT_TRUE(f.memoHas("Device 1 is read by the touch reader"));
    EXPECT_TRUE(f.sent().isEmpty());
    // The dump let go of nothing it did not hold.
    EXPECT_EQ(dev->claimedBy(), "the touch reader");
    dev->unclaim("the touch reader");
    // Once the device is free, the dump claims it itself and releases it when done, leaving no
    // claimant.
    EXPECT_TRUE(ControllerBench(f.station).ReadFlash(dump));
    EXPECT_TRUE(dev->claimedBy().isEmpty());
}
