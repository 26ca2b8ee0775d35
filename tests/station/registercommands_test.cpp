/*
 * Runs the Registers commands through a LinkFixture, whose emulated bridge records every report
 * sent, holds controller registers and tune memory, and can be told to fail. Each case builds a
 * fresh fixture, so register 0x02, the fault plan, the memo list and the manual clock all start
 * over. The checks cover the exact report bytes, register 0x02 afterwards, memo lines, answers
 * left unread, stray-report limits, which step a failure names, and what goes to the run log
 * rather than the memo. Table-driven tests stream the case name into each expectation, so a
 * failure shows which row broke.
 */
#include "tests/station/linkfixture.h"
#include "tests/support/tempdir.h"

#include <functional>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::station;
using emulator::Report9;

namespace {
// Builds a Report9 from the listed leading bytes through LinkFixture::rep, so the case tables can
// spell each expected report as a brace list.
Report9 rep(std::initializer_list<quint8> bytes)
{
    return LinkFixture::rep(bytes);
}
} // namespace

TEST(RegisterCommands, ExactReportBytes)
{
    // One row per command. The lambda runs the command and returns its success, and sent is every
    // report it must write, in order. controlAfter is what register 0x02 must hold afterwards,
    // which shows the read-modify-write commands keeping the bits they do not own.
    struct Case {
        const char *name;
        quint8 control; // register 0x02 before the command
        std::function<bool(LinkFixture &)> run;
        QList<Report9> sent;
        quint8 controlAfter;
    } cases[] = {
        {"SetI2CAddress 85",
         0,
         [](LinkFixture &f) { return f.regs.SetI2CAddress(&f.link); },
         {rep({0x47, 0xAA})},
         0},
        {"SetI2CAddressTo 0x38",
         0,
         [](LinkFixture &f) { return f.regs.SetI2CAddressTo(&f.link, 0x38); },
         {rep({0x47, 0x70})},
         0},
        {"SetI2CReadAddress",
         0,
         [](LinkFixture &f) {
             // SetI2CReadAddress's result is not checked. The lambda returns true itself, so the
             // row is judged only on the single 0x71 pointer report.
             f.regs.SetI2CReadAddress(&f.link, 0x10);
             return true;
         },
         {rep({0x71, 0x00, 0x10})},
         0},
        {"ReadRegister 16",
         0,
         [](LinkFixture &f) {
             // A read is two reports: 0x71 00 sets the register pointer, then 0x72 carries the
             // byte count. So 16 bytes at 0x00 gives 71 00 00 followed by 72 10 00.
             quint8 b[16];
             return f.regs.ReadRegister(&f.link, b, 16, 0x00);
         },
         {rep({0x71, 0x00, 0x00}), rep({0x72, 0x10, 0x00})},
         0},
        {"ReadRegister 256",
         0,
         [](LinkFixture &f) {
             // A count of 256 does not fit the one count byte and goes out as 0x00, as in 72 00
             // 40. The pointer report carries the start address 0x40.
             quint8 b[256];
             return f.regs.ReadRegister(&f.link, b, 256, 0x40);
         },
         {rep({0x71, 0x00, 0x40}), rep({0x72, 0x00, 0x40})},
         0},
        {"ReadTuneStatus",
         0,
         [](LinkFixture &f) { return f.regs.ReadTuneStatus(&f.link) == TuneStatus::Ready; },
         {rep({0x71, 0x00, 0x01}), rep({0x72, 0x08, 0x01})},
         0},
        {"ResetDevice",
         0,
         [](LinkFixture &f) { return f.regs.ResetDevice(&f.link); },
         {rep({0x45})},
         0},
        {"SendIspReset",
         0,
         [](LinkFixture &f) { return f.regs.SendIspReset(&f.link); },
         {rep({0x84})},
         0},
        {"SetReportPage 2",
         0,
         [](LinkFixture &f) { return f.regs.SetReportPage(&f.link, 2); },
         {rep({0x71, 0x01, 0xFF, 0x02})},
         0},
        {"SetDataOutput delta",
         0x13,
         [](LinkFixture &f) { return f.regs.SetDataOutput(&f.link, 1, 2); },
         {rep({0x71, 0x00, 0x02}), rep({0x72, 0x01, 0x02}), rep({0x71, 0x01, 0x02, 0x23})},
         0x23},
        {"SetDataOutput raw",
         0x23,
         [](LinkFixture &f) { return f.regs.SetDataOutput(&f.link, 1, 1); },
         {rep({0x71, 0x00, 0x02}), rep({0x72, 0x01, 0x02}), rep({0x71, 0x01, 0x02, 0x13})},
         0x13},
        {"SetDataOutput off",
         0x23,
         [](LinkFixture &f) { return f.regs.SetDataOutput(&f.link, 0, 0); },
         {rep({0x71, 0x00, 0x02}), rep({0x72, 0x01, 0x02}), rep({0x71, 0x01, 0x02, 0x03})},
         0x03},
        {"WriteBeginTuneCommand 1",
         0,
         [](LinkFixture &f) { return f.regs.WriteBeginTuneCommand(&f.link, 1); },
         {rep({0x71, 0x01, 0x02, 0x88})},
         0x88},
        {"WriteBeginTuneCommand 0",
         0,
         [](LinkFixture &f) { return f.regs.WriteBeginTuneCommand(&f.link, 0); },
         {rep({0x71, 0x01, 0x02, 0xC8})},
         0xC8},
        {"power down",
         0x10,
         [](LinkFixture &f) { return f.regs.WritePowerCommand(&f.link, 1); },
         {rep({0x71, 0x00, 0x02}), rep({0x72, 0x01, 0x02}), rep({0x71, 0x01, 0x02, 0x12})},
         0x12},
        {"power on",
         0x12,
         [](LinkFixture &f) { return f.regs.WritePowerCommand(&f.link, 0); },
         {rep({0x71, 0x00, 0x02}), rep({0x72, 0x01, 0x02}), rep({0x71, 0x01, 0x02, 0x10})},
         0x10},
        {"proximity on",
         0x10,
         [](LinkFixture &f) { return f.regs.WriteProximityCommand(&f.link, 1); },
         {rep({0x71, 0x00, 0x02}), rep({0x72, 0x01, 0x02}), rep({0x71, 0x01, 0x02, 0x14})},
         0x14},
        {"proximity off",
         0x16,
         [](LinkFixture &f) { return f.regs.WriteProximityCommand(&f.link, 0); },
         {rep({0x71, 0x00, 0x02}), rep({0x72, 0x01, 0x02}), rep({0x71, 0x01, 0x02, 0x12})},
         0x12},
        {"stay active",
         0,
         [](LinkFixture &f) { return f.regs.WriteIdleCommand(&f.link, 0); },
         {rep({0x71, 0x01, 0x03, 0xFF})},
         0},
        {"allow idle",
         0,
         [](LinkFixture &f) { return f.regs.WriteIdleCommand(&f.link, 1); },
         {rep({0x71, 0x01, 0x03, 0x00})},
         0},
        {"bridge power on",
         0,
         [](LinkFixture &f) { return f.regs.SetBridgePower(&f.link, 1); },
         {rep({0x58, 0x01})},
         0},
        {"bridge power off",
         0,
         [](LinkFixture &f) { return f.regs.SetBridgePower(&f.link, 0); },
         {rep({0x58, 0x00})},
         0},
        {"ReadDataBlock",
         0,
         [](LinkFixture &f) {
             quint8 b[256];
             // Sets register 0xFF to 2, the value SetReportPage 2 writes with 71 01 FF 02. It is
             // set directly in the emulator, so no page report appears in the recorded list.
             f.bridge->controller().setReg(0xFF, 2);
             // The block address is sent as two bytes after 71 02 00, so 0x0123 becomes 01 23.
             // Then 72 00 00 asks for 256 bytes.
             return f.regs.ReadDataBlock(&f.link, b, 0x0123, 256);
         },
         {rep({0x71, 0x02, 0x00, 0x01, 0x23}), rep({0x72, 0x00, 0x00})},
         0},
    };
    for (const auto &c : cases) {
        LinkFixture f;
        // With address 85 in the panel config, SetI2CAddress sends it shifted left one bit: 85 × 2
        // = 170 = 0xAA. SetI2CAddressTo 0x38 likewise sends 0x70.
        f.profile.PanelCfg.setByte(CfgAt::I2CAddr, 85);
        // Rows that read register 0x02 first start from this value. For example, 0x13 with
        // SetDataOutput(1, 2) keeps the low nibble 3 and puts 2 above it, writing 0x23. Power sets
        // or clears 0x02 and proximity sets or clears 0x04 the same way. WriteBeginTuneCommand
        // writes 0x88 or 0xC8 without reading first.
        f.bridge->controller().setReg(0x02, c.control);
        EXPECT_TRUE(c.run(f)) << c.name;
        EXPECT_EQ(f.sent(), c.sent) << c.name;
        EXPECT_EQ(f.bridge->controller().reg(0x02), c.controlAfter) << c.name;
        EXPECT_EQ(f.bridge->pendingInput(), 0) << c.name; // every answer read whole
        // A successful command leaves no memo line; if one appears, the joined lines are printed
        // with the case name.
        EXPECT_TRUE(f.log.lines().isEmpty())
            << c.name << ": " << f.log.lines().join('|').toStdString();
    }
}

TEST(RegisterCommands, ReadsCollectTheAnswer)
{
    LinkFixture f;
    quint8 info[17] = {};
    // info has 17 bytes but only 16 are requested, so info[16] staying 0 shows the read stops at
    // the count.
    ASSERT_TRUE(f.regs.ReadRegister(&f.link, info, 16, 0x00));
    EXPECT_EQ(f.received(), 1 + 3); // three data reports, two bytes of the third kept
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(info), 16).toHex(),
              "1200000a850000140000000020240615");
    EXPECT_EQ(info[16], 0);

    // Each tune byte is its own address XOR 0x5A, so a block taken from the wrong offset shows up
    // at once.
    for (int i = 0; i < 1024; ++i)
        f.bridge->memory().tune[size_t(i)] = quint8(i ^ 0x5A);
    f.sent();
    ASSERT_TRUE(f.regs.SetReportPage(&f.link, 2));
    // SetReportPage sleeps 10 ms on the fixture's manual clock after its write.
    EXPECT_EQ(f.clock.sleptMs(), 10);
    quint8 block[256] = {};
    ASSERT_TRUE(f.regs.ReadDataBlock(&f.link, block, 0x300, 256));
    EXPECT_EQ(f.received(), 1 + 37);
    // The block read at 0x300 must match tune memory from offset 0x300, so the address given to
    // ReadDataBlock picks the start within the 1024-byte tune area.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(block[i], quint8((0x300 + i) ^ 0x5A)) << i;
}

TEST(RegisterCommands, ReadTuneStatusMapping)
{
    // From this table, 0x00, 0x20 and 0x30 read as Ready, and 0x32 reads as NoMutual. The other
    // scripted bytes, 0xFF included, read as Busy. Only an ERR reply gives Error.
    const struct {
        int status; // scripted status byte; -1: the bridge answers ERR
        TuneStatus result;
    } cases[] = {{0x00, TuneStatus::Ready}, {0x20, TuneStatus::Ready}, {0x30, TuneStatus::Ready},
                 {0x01, TuneStatus::Busy},  {0x03, TuneStatus::Busy},  {0x12, TuneStatus::Busy},
                 {0x04, TuneStatus::Busy},  {0x05, TuneStatus::Busy},  {0x32, TuneStatus::NoMutual},
                 {0xFF, TuneStatus::Busy},  {-1, TuneStatus::Error}};
    for (const auto &c : cases) {
        LinkFixture f;
        if (c.status < 0)
            f.bridge->setFaults({.errInsteadOfAck = true});
        else
            f.bridge->controller().scriptStatus(quint8(c.status));
        EXPECT_EQ(f.regs.ReadTuneStatus(&f.link), c.result) << c.status;
        // Only the ERR reply leaves a memo; every scripted status byte maps without logging
        // anything.
        EXPECT_EQ(f.log.lines(), c.status < 0 ? QStringList{"76 Read 58 Error"} : QStringList{})
            << c.status;
    }
}

TEST(RegisterCommands, StrayLimitsOfEachReadAtTheirBoundaries)
{
    // Each read tolerates a fixed number of stray reports before its acknowledgement, and the rows
    // sit one on each side of that limit. For the tune status and the data block, 1001 passes and
    // 1002 times out. For ReadRegister, 2000 passes and 2001 times out.
    struct Case {
        const char *name;
        int strays;
        std::function<bool(LinkFixture &)> run; // true: the read succeeded
        QStringList memo;
    } cases[] = {
        {"tune status 1001",
         1001,
         [](LinkFixture &f) { return f.regs.ReadTuneStatus(&f.link) == TuneStatus::Ready; },
         {}},
        {"tune status 1002",
         1002,
         [](LinkFixture &f) { return f.regs.ReadTuneStatus(&f.link) != TuneStatus::TimeOut; },
         {"Read response time out"}},
        {"register 2000",
         2000,
         [](LinkFixture &f) {
             quint8 b;
             return f.regs.ReadRegister(&f.link, &b, 1, 7);
         },
         {}},
        {"register 2001",
         2001,
         [](LinkFixture &f) {
             quint8 b;
             return f.regs.ReadRegister(&f.link, &b, 1, 7);
         },
         {"ReadRegister: Read data time out"}},
        {"data block 1001",
         1001,
         [](LinkFixture &f) {
             quint8 b[7];
             return f.regs.ReadDataBlock(&f.link, b, 0, 7);
         },
         {}},
        {"data block 1002",
         1002,
         [](LinkFixture &f) {
             quint8 b[7];
             return f.regs.ReadDataBlock(&f.link, b, 0, 7);
         },
         {"Read tune data Time Out"}},
    };
    for (const auto &c : cases) {
        LinkFixture f;
        f.bridge->setFaults({.strayBeforeAck = c.strays});
        // Success is expected exactly when no memo is expected. The 1002 status row returns false
        // only on TimeOut, so that row passes only if the status is TimeOut.
        EXPECT_EQ(c.run(f), c.memo.isEmpty()) << c.name;
        EXPECT_EQ(f.log.lines(), c.memo) << c.name;
    }
}

TEST(RegisterCommands, FailuresNameTheirStep)
{
    // One buffer is shared by every lambda through [&]; eight bytes covers the largest count any
    // row asks for.
    quint8 b[8];
    // failWriteAt and failReadAt count the command's own writes and reads from 1. For
    // ReadRegister, write 1 is the 0x71 pointer and write 2 is the 0x72 read. For ReadDataBlock,
    // write 1 is the address and write 2 is the 0x72. For the read-modify-write commands, write 3
    // is the final 0x71 write after register 0x02 is read.
    struct Case {
        const char *name;
        emulator::Faults faults;
        std::function<bool(LinkFixture &)> run; // the command's result
        QStringList memo;
    } cases[] = {
        {"register: write",
         {.failWriteAt = 2},
         [&](LinkFixture &f) { return f.regs.ReadRegister(&f.link, b, 1, 0); },
         {"ReadRegister: Write read command fail"}},
        {"register: pointer write fails, read goes on",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.ReadRegister(&f.link, b, 1, 0); },
         {"Set I2C read address fail"}},
        {"register: read",
         {.failReadAt = 1},
         [&](LinkFixture &f) { return f.regs.ReadRegister(&f.link, b, 1, 0); },
         {"ReadRegister: Read file fail"}},
        {"register: error after data",
         {.errAfterData = 1},
         [&](LinkFixture &f) { return f.regs.ReadRegister(&f.link, b, 8, 0); },
         {"76 Read 58 Error"}},
        {"tune status: write",
         {.failWriteAt = 2},
         [&](LinkFixture &f) { return f.regs.ReadTuneStatus(&f.link) != TuneStatus::Error; },
         {"Write read command fail"}},
        {"tune status: read",
         {.failReadAt = 1},
         [&](LinkFixture &f) { return f.regs.ReadTuneStatus(&f.link) != TuneStatus::Error; },
         {"Read file fail"}},
        {"tune status: silent",
         {.silent = true},
         [&](LinkFixture &f) { return f.regs.ReadTuneStatus(&f.link) != TuneStatus::TimeOut; },
         {"Read response time out"}},
        {"register: silent",
         {.silent = true},
         [&](LinkFixture &f) { return f.regs.ReadRegister(&f.link, b, 1, 0); },
         {"ReadRegister: Read data time out"}},
        {"register: pulled out mid-answer",
         {.unplugAtRead = 2},
         [&](LinkFixture &f) { return f.regs.ReadRegister(&f.link, b, 8, 0); },
         {"ReadRegister: Read file fail"}},
        {"data block: address",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.ReadDataBlock(&f.link, b, 0, 8); },
         {"Write Set Config Page Address Fail"}},
        {"data block: read command",
         {.failWriteAt = 2},
         [&](LinkFixture &f) { return f.regs.ReadDataBlock(&f.link, b, 0, 8); },
         {"Write 0x72(Read) fail"}},
        {"data block: read",
         {.failReadAt = 2},
         [&](LinkFixture &f) { return f.regs.ReadDataBlock(&f.link, b, 0, 8); },
         {"Read tune data fail"}},
        {"data block: silent",
         {.silent = true},
         [&](LinkFixture &f) { return f.regs.ReadDataBlock(&f.link, b, 0, 8); },
         {"Read tune data Time Out"}},
        {"target",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.SetI2CAddress(&f.link); },
         {"Set I2C address fail"}},
        {"reset",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.ResetDevice(&f.link); },
         {"Reset 5840 Fail"}},
        {"isp reset",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.SendIspReset(&f.link); },
         {"ISP reset 58 fail"}},
        {"report page",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.SetReportPage(&f.link, 0); },
         {"Write Set Report Page Fail"}},
        {"data output: read",
         {.failReadAt = 1},
         [&](LinkFixture &f) { return f.regs.SetDataOutput(&f.link, 1, 1); },
         {"ReadRegister: Read file fail", "Read register 0x02 fail"}},
        {"data output: write",
         {.failWriteAt = 3},
         [&](LinkFixture &f) { return f.regs.SetDataOutput(&f.link, 1, 1); },
         {"Write write command fail"}},
        {"begin tune",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.WriteBeginTuneCommand(&f.link, 1); },
         {"Write begin tune command fail"}},
        {"power down",
         {.failWriteAt = 3},
         [&](LinkFixture &f) { return f.regs.WritePowerCommand(&f.link, 1); },
         {"Write Power down command fail"}},
        {"power on",
         {.failWriteAt = 3},
         [&](LinkFixture &f) { return f.regs.WritePowerCommand(&f.link, 0); },
         {"Write Power on command fail"}},
        {"proximity on",
         {.failWriteAt = 3},
         [&](LinkFixture &f) { return f.regs.WriteProximityCommand(&f.link, 1); },
         {"Write Proximity On command fail"}},
        {"proximity off",
         {.failWriteAt = 3},
         [&](LinkFixture &f) { return f.regs.WriteProximityCommand(&f.link, 0); },
         {"Write Proximity Off command fail"}},
        {"idle",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.WriteIdleCommand(&f.link, 1); },
         {"Write idle command fail"}},
        {"not idle",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.WriteIdleCommand(&f.link, 0); },
         {"Write not idle command fail"}},
        {"bridge power on",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.SetBridgePower(&f.link, 1); },
         {"Set Power on fail"}},
        {"bridge power off",
         {.failWriteAt = 1},
         [&](LinkFixture &f) { return f.regs.SetBridgePower(&f.link, 0); },
         {"Set Power off fail"}},
    };
    for (const auto &c : cases) {
        LinkFixture f;
        f.profile.PanelCfg.setByte(CfgAt::I2CAddr, 85);
        f.bridge->setFaults(c.faults);
        const bool ok = c.run(f);
        // Only the pointer-write failure lets ReadRegister go on and succeed while still logging
        // its memo. Every other fault must make the command fail.
        EXPECT_EQ(ok, c.memo == QStringList{"Set I2C read address fail"}) << c.name;
        // A failed inner read can log twice, as SetDataOutput's read row shows: ReadRegister's own
        // line first, then the caller's.
        EXPECT_EQ(f.log.lines(), c.memo) << c.name;
        // Every wait is bounded: even a silent bridge costs one report time-out.
        EXPECT_LE(f.clock.monotonicMs(), WaitLimits::DefaultTimeoutMs) << c.name;
    }
}

TEST(RegisterCommands, RefusesWhatTheBridgeCannotCarry)
{
    LinkFixture f;
    quint8 b[300];
    // 200 is outside 0 to 127, so SetI2CAddress refuses before writing anything. 128 is refused
    // too, while 127 goes out as 127 × 2 = 254 = 0xFE, the only report sent in this test.
    f.profile.PanelCfg.setByte(CfgAt::I2CAddr, 200);
    EXPECT_FALSE(f.regs.SetI2CAddress(&f.link));
    EXPECT_FALSE(f.regs.SetI2CAddressTo(&f.link, 128));
    EXPECT_TRUE(f.regs.SetI2CAddressTo(&f.link, 127));
    // Counts 0 and 257 are refused without any report. ReadDataBlock refuses 257 too but adds no
    // memo line, which is why the expected list has four entries.
    EXPECT_FALSE(f.regs.ReadRegister(&f.link, b, 0, 0));
    EXPECT_FALSE(f.regs.ReadRegister(&f.link, b, 257, 0));
    EXPECT_FALSE(f.regs.ReadDataBlock(&f.link, b, 0, 257));
    EXPECT_EQ(f.sent(), QList<Report9>{rep({0x47, 0xFE})});
    EXPECT_EQ(f.log.lines(), (QStringList{"Set I2C address fail: I2C address 200 is not 0 to 127",
                                          "Set I2C address fail: I2C address 128 is not 0 to 127",
                                          "ReadRegister: count 0 is not 1 to 256",
                                          "ReadRegister: count 257 is not 1 to 256"}));
}

TEST(RegisterCommands, NoDevice)
{
    LinkFixture f;
    quint8 b[8];
    // Each call gets a null link and must fail without a device; the four memo lines are compared
    // in call order.
    EXPECT_FALSE(f.regs.SetI2CAddress(nullptr));
    EXPECT_FALSE(f.regs.ReadRegister(nullptr, b, 1, 0));
    EXPECT_EQ(f.regs.ReadTuneStatus(nullptr), TuneStatus::Error);
    EXPECT_FALSE(f.regs.ReadPowerStatus(nullptr));
    EXPECT_EQ(f.log.lines(),
              (QStringList{"ReadRegister: Device not found", "Device not found",
                           "ReadRegister: Device not found", "Read status register fail"}));
}

TEST(RegisterCommands, PowerStatusText)
{
    // The same status byte reads differently here than in ReadTuneStatus. 0x04 and 0x05, both Busy
    // there, name Idle and Power Down here. 0x00 and 0x10 both read Power On, and 0x01 and 0x32
    // give N/A.
    const struct {
        quint8 status;
        const char *text;
    } cases[] = {{0x04, "Idle"},     {0x05, "Power Down"}, {0x00, "Power On"},
                 {0x10, "Power On"}, {0x01, "N/A"},        {0x32, "N/A"}};
    for (const auto &c : cases) {
        LinkFixture f;
        f.bridge->controller().scriptStatus(c.status);
        EXPECT_EQ(f.regs.ReadPowerStatus(&f.link), QString(c.text)) << int(c.status);
    }
}

TEST(RegisterCommands, RunLogGetsWhatBelongsThere)
{
    qvxtest::TempDir dir;
    LinkFixture f;
    // The run log is written to the directory set here, so it must be set before OpenLogFile.
    f.log.setDebugDir(dir.path());
    ASSERT_TRUE(f.log.OpenLogFile());
    f.bridge->setFaults({.failWriteAt = 1});
    f.regs.SetI2CAddress(&f.link); // memo only
    f.bridge->setFaults({});
    f.regs.SetReportPage(&f.link, 2);
    f.regs.WriteBeginTuneCommand(&f.link, 1);
    f.bridge->setFaults({.errInsteadOfAck = true});
    f.regs.ReadTuneStatus(&f.link);
    f.log.CloseLogFile();
    const QStringList lines = QString::fromLatin1(dir.read("log.txt")).split("\r\n");
    // The file is split on CRLF. Entries 2 to 4 must hold the three commands after the failed
    // address write, in call order.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[2].endsWith("] Write Set Report Page Success"));
    EXPECT_TRUE(lines[3].endsWith("] Write begin tune command success"));
    EXPECT_TRUE(lines[4].endsWith("] 76 Read 58 Error"));
    // Successes go only to the log file. The memo keeps just the two failures, and the ERR reply
    // appears in both.
    EXPECT_EQ(f.log.lines(), (QStringList{"Set I2C address fail", "76 Read 58 Error"}));
}
