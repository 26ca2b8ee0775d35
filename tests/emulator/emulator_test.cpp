/*
 * Tests the emulated bridge through Bench, one report at a time: which commands answer, how reads
 * split into an Ack and seven-byte pieces, register auto-increment, target address and power, the
 * status sequence, the page-two tune window, fault knobs, the log, and pacing on a ManualClock.
 * The later tests cover EmulatedHidController: its trace file, its device list and checkOut, the
 * grouped deviceChange signal, and fromEnvironment. fromEnvironment builds bridges from the
 * QUORVEX_EMULATE variables or refuses with one line. Timing checks read the ManualClock that the
 * bridge sleeps on, so the expected milliseconds are exact.
 */
#include "emulator/emulatedhidcontroller.h"
#include "emulator/tracefile.h"
#include "platform/clock.h"
#include "qvx_config.h"
#include "tests/emulator/bench.h"
#include "tests/support/emulatorenv.h"
#include "tests/support/tempdir.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::emulator;
using namespace qvxtest;

TEST(EmulatedBridge, WriteOnlyCommandsLeaveNoReply)
{
    Bench b;
    const std::initializer_list<quint8> writes[] = {{0x71, 0x00, 0x10},
                                                    {0x71, 0x01, 0x03, 0xFF},
                                                    {0x47, 0xAA},
                                                    {0x45},
                                                    {0x84},
                                                    {0x58, 0x00},
                                                    {0x58, 0x01},
                                                    {0x47, 0x20},
                                                    {0x71, 0x01, 0x02, 0x88}};
    // None of these writes may queue an answer; the list also moves the target to 0x20, so 0xAA is
    // set again before the final read.
    for (const auto &w : writes) {
        ASSERT_TRUE(b.send(w));
        EXPECT_EQ(b.bridge.pendingInput(), 0) << int(*w.begin());
    }
    b.send({0x47, 0xAA});
    b.send({0x72, 0x01, 0x00});
    // With the target back at 0xAA, a one-byte read queues two reports: the Ack and one piece.
    EXPECT_EQ(b.bridge.pendingInput(), 2);
}

TEST(EmulatedBridge, ReadAnswersAckThenSevenBytePieces)
{
    Bench b;
    // Registers 0x20..0x2F get 0xA0..0xAF, so each value shows which register it came from.
    for (int r = 0; r < 16; ++r)
        b.bridge.controller().setReg(quint8(0x20 + r), quint8(0xA0 + r));
    b.send({0x72, 0x08, 0x20});
    const auto replies = b.drain();
    ASSERT_EQ(replies.size(), 3);
    EXPECT_EQ(replies[0], Ack);
    EXPECT_EQ(replies[1], rep({0x03, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
    EXPECT_EQ(replies[2], rep({0x03, 0xA7})); // last piece padded with 0

    b.send({0x72, 0x00, 0x00}); // count 0 reads 256 bytes
    // 256 bytes need 37 pieces (36 × 7 = 252, plus 4), and the Ack makes 38.
    EXPECT_EQ(b.drain().size(), 1 + 37);
}

TEST(EmulatedBridge, RegistersWriteAndReadWithAutoIncrement)
{
    Bench b;
    // These 16 bytes are the reset contents that later tests rely on, such as 0x12 at 0x00 and
    // 0x14 at 0x07.
    EXPECT_EQ(b.read(0x00, 16).toHex(), "1200000a850000140000000020240615"); // information block
    b.send({0x71, 0x03, 0x07, 0x21, 0x22, 0x23});
    EXPECT_EQ(b.read(0x07, 3).toHex(), "212223");
    // Three bytes starting at 0x07 leave the pointer at 0x07 + 3 = 0x0A.
    EXPECT_EQ(b.bridge.controller().pointer(), 0x0A);
    b.send({0x71, 0x00, 0x40}); // n = 0 only moves the pointer
    EXPECT_EQ(b.bridge.controller().pointer(), 0x40);
    b.send({0x71, 0x06, 0x50, 1, 2, 3, 4, 5}); // six bytes do not fit one write
    // After report ID, command, count and register, a 9-byte report has room for five data bytes,
    // so a count of 6 is rejected and 0x50 stays 0.
    EXPECT_EQ(b.bridge.controller().reg(0x50), 0);
}

TEST(EmulatedBridge, TargetAndPowerDecideWhetherTheControllerAnswers)
{
    Bench b;
    b.send({0x47, 0x70}); // someone else's address
    b.send({0x72, 0x01, 0x07});
    EXPECT_EQ(b.drain(), QList<Report9>{Err});
    b.send({0x71, 0x01, 0x07, 0x33}); // lost
    b.send({0x47, 0x00});             // general call reaches it
    // 0x14 is the reset value at 0x07, which shows that the earlier 0x33 never arrived while the
    // bridge targeted 0x70.
    EXPECT_EQ(b.read(0x07, 1).toHex(), "14");
    b.send({0x47, 0xAA});
    b.send({0x58, 0x00});
    b.send({0x72, 0x01, 0x07});
    EXPECT_EQ(b.drain(), QList<Report9>{Err});
    b.send({0x58, 0x01}); // power comes back: the controller boots
    // Right after power returns, the status at 0x01 reads 01.
    EXPECT_EQ(b.read(0x01, 1).toHex(), "01");
}

TEST(EmulatedBridge, StatusMachine)
{
    Bench b;
    // Two busy polls: after the 0x45 command, the first two status reads give 01 and the third
    // gives 00.
    b.bridge.controller().setBusyPolls(2);
    b.send({0x45});
    EXPECT_EQ(b.read(0x01, 8).left(1).toHex(), "01");
    EXPECT_EQ(b.read(0x01, 8).left(1).toHex(), "01");
    EXPECT_EQ(b.read(0x01, 8).left(1).toHex(), "00");
    b.send({0x71, 0x01, 0x02, 0xC8});
    // Writing 0xC8 to register 0x02 is recorded as a tune start and brings the same two busy
    // polls.
    EXPECT_EQ(b.bridge.controller().tuneStarts(), QList<quint8>{0xC8});
    EXPECT_EQ(b.read(0x01, 1).toHex(), "01");
    EXPECT_EQ(b.read(0x01, 1).toHex(), "01");
    EXPECT_EQ(b.read(0x01, 1).toHex(), "00");
    b.send({0x71, 0x01, 0x02, 0x02}); // power down bit
    EXPECT_EQ(b.read(0x01, 1).toHex(), "05");
    // A scripted status replaces the computed one until it is cleared with nullopt.
    b.bridge.controller().scriptStatus(0x32);
    EXPECT_EQ(b.read(0x01, 1).toHex(), "32");
    b.bridge.controller().scriptStatus(std::nullopt);
    b.send({0x71, 0x01, 0x02, 0x00});
    EXPECT_EQ(b.read(0x01, 1).toHex(), "00");
}

TEST(EmulatedBridge, PageTwoWindowsTheTuneMemoryUntilReset)
{
    Bench b;
    for (int i = 0; i < ModuleMemory::TuneSize; ++i)
        b.bridge.memory().tune[size_t(i)] = quint8(i * 7);
    b.send({0x71, 0x01, 0xFF, 0x02});
    // The two bytes at 0x00 set the window address high byte first: 0x01, 0x00 gives 0x100.
    b.send({0x71, 0x02, 0x00, 0x01, 0x00}); // window at 0x100
    EXPECT_EQ(b.bridge.controller().windowAddress(), 0x100);
    const QByteArray got = b.read(0x00, 0);
    ASSERT_EQ(got.size(), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(quint8(got[i]), quint8((0x100 + i) * 7)) << i;
    b.send({0x84}); // into the loader: page back to 0
    EXPECT_EQ(b.bridge.controller().page(), 0);
    // Back on page 0, register 0x00 shows the information block's 0x12 again.
    EXPECT_EQ(b.read(0x00, 1).toHex(), "12");
}

TEST(EmulatedBridge, FaultKnobsShapeTheAnswer)
{
    Bench b;
    // d1 and d2 are the 8-byte read of 0x00 split into seven bytes and one, taken from the
    // information block.
    const Report9 d1 = rep({0x03, 0x12, 0, 0, 0x0A, 0x85, 0, 0});
    const Report9 d2 = rep({0x03, 0x14, 0, 0, 0, 0, 0, 0});
    const Report9 stray = rep({0x01});
    struct Case {
        Faults faults;
        QList<Report9> replies;
    } cases[] = {
        {{}, {Ack, d1, d2}},
        {{.strayBeforeAck = 2}, {stray, stray, Ack, d1, d2}},
        {{.errInsteadOfAck = true}, {Err}},
        {{.errAfterData = 0}, {Ack, Err}},
        {{.errAfterData = 1}, {Ack, d1, Err}},
        {{.errAfterData = 2}, {Ack, d1, d2, Err}},
        {{.secondAck = true}, {Ack, d1, Ack, d2}},
    };
    // setFaults replaces the previous case's knobs each time, so the cases do not add up.
    for (const auto &c : cases) {
        b.bridge.setFaults(c.faults);
        b.send({0x72, 0x08, 0x00});
        EXPECT_EQ(b.drain(), c.replies);
    }
}

TEST(EmulatedBridge, FailingSilentAndUnpluggedReportsEndInTime)
{
    Bench b;
    Report9 r{};
    // With failWriteAt 2, the first write succeeds and the second returns false without queuing an
    // answer.
    b.bridge.setFaults({.failWriteAt = 2});
    EXPECT_TRUE(b.send({0x47, 0xAA}));
    EXPECT_FALSE(b.send({0x72, 0x01, 0x00})); // the second write fails and has no effect
    EXPECT_EQ(b.bridge.pendingInput(), 0);
    b.bridge.setFaults({.failReadAt = 2});
    b.send({0x72, 0x08, 0x00});
    // An 8-byte read queues three reports; the failed second read takes none of them, so after the
    // third read one report is still pending.
    EXPECT_EQ(b.bridge.read(r.data(), 9, 50), 9);
    EXPECT_EQ(b.bridge.read(r.data(), 9, 50), -1); // the second read fails
    EXPECT_EQ(b.bridge.read(r.data(), 9, 50), 9);  // and loses nothing
    EXPECT_EQ(b.bridge.pendingInput(), 1);
    b.drain();

    b.bridge.setFaults({.silent = true});
    b.send({0x72, 0x01, 0x00});
    const qint64 before = b.clock.monotonicMs();
    // A silent bridge returns 0 only after the full 250 ms time-out has passed on the clock.
    EXPECT_EQ(b.bridge.read(r.data(), 9, 250), 0);
    EXPECT_EQ(b.clock.monotonicMs() - before, 250);

    b.bridge.setFaults({});
    b.bridge.unplug();
    // Once unplugged, reads return -1 and writes return false.
    EXPECT_EQ(b.bridge.read(r.data(), 9, 250), -1);
    EXPECT_FALSE(b.send({0x47, 0xAA}));
}

TEST(EmulatedBridge, LogsEveryReportBothWays)
{
    Bench b;
    b.send({0x47, 0xAA});
    b.send({0x72, 0x01, 0x07});
    b.drain();
    const auto log = b.bridge.log();
    // Two writes, the Ack and one piece make four entries, written and answered in that order.
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[0].toBridge);
    EXPECT_EQ(log[0].bytes, rep({0x47, 0xAA}));
    EXPECT_FALSE(log[2].toBridge);
    EXPECT_EQ(log[2].bytes, Ack);
    EXPECT_EQ(log[3].bytes, rep({0x03, 0x14}));
}

TEST(EmulatedBridge, EveryReportTakesItsDelayOnTheClock)
{
    Bench b;
    b.bridge.setReportDelayUs(1000);
    b.send({0x47, 0xAA});
    EXPECT_EQ(b.read(0x00, 16).size(), 16); // one write, the acknowledge and three pieces
    // Two writes, the Ack and three pieces for 16 bytes make six reports at 1 ms each.
    EXPECT_EQ(b.clock.sleptMs(), 6);
    EXPECT_EQ(b.bridge.log().size(), 6);

    // Parts of a millisecond add up across reports.
    b.bridge.setReportDelayUs(300);
    const qint64 before = b.clock.sleptMs();
    for (int i = 0; i < 10; ++i)
        b.send({0x47, 0xAA});
    // Ten reports at 300 µs add up to 3000 µs, counted as 3 ms instead of each rounding down to 0.
    EXPECT_EQ(b.clock.sleptMs() - before, 3);

    // A read with nothing to answer only waits its time-out.
    Report9 r{};
    b.bridge.setReportDelayUs(1000);
    const qint64 idle = b.clock.sleptMs();
    EXPECT_EQ(b.bridge.read(r.data(), 9, 40), 0);
    EXPECT_EQ(b.clock.sleptMs() - idle, 40);
}

// Time a report loses past its deadline, to a sleep that overshot or to the
// caller's own work, comes off the next ones; a caller idle past the gap
// starts afresh.
TEST(EmulatedBridge, ReportsKeepToRunningDeadlines)
{
    Bench b;
    b.bridge.setReportDelayUs(1000);
    // The clock is advanced 1 ms before 25 of the 100 reports, and those reports need no sleep, so
    // the total is 75 ms slept plus 25 ms advanced, or 100 ms.
    for (int i = 0; i < 100; ++i) {
        if (i % 4 == 1)
            b.clock.advanceMs(1); // the sleep before overshot by a whole report
        b.send({0x47, 0xAA});
    }
    EXPECT_EQ(b.clock.monotonicMs(), 100);
    EXPECT_EQ(b.clock.sleptMs(), 75);

    // Behind by less than the gap: the next reports go at once until due again.
    b.clock.advanceMs(10);
    qint64 slept = b.clock.sleptMs();
    for (int i = 0; i < 10; ++i)
        b.send({0x47, 0xAA});
    // Ten milliseconds behind, ten 1 ms reports go without sleeping, and the eleventh sleeps 1 ms.
    EXPECT_EQ(b.clock.sleptMs(), slept);
    b.send({0x47, 0xAA});
    EXPECT_EQ(b.clock.sleptMs(), slept + 1);

    // Idle past the gap: each report takes its time again from now.
    b.clock.advanceMs(EmulatedBridge::IdleGapMs + 10);
    slept = b.clock.sleptMs();
    for (int i = 0; i < 5; ++i)
        b.send({0x47, 0xAA});
    // After a gap longer than IdleGapMs, no lost time is carried forward, so each of the five
    // reports sleeps its full 1 ms.
    EXPECT_EQ(b.clock.sleptMs(), slept + 5);
}

TEST(EmulatedHidController, TraceFileFormat)
{
    qvxtest::TempDir dir;
    const QString path = dir.file("trace.txt");
    ManualClock clock;
    {
        EmulatedHidController hid(clock, 2, path);
        auto &second = *hid.bridges()[1];
        const Report9 target = rep({0x47, 0xAA});
        const Report9 read = rep({0x72, 0x01, 0x07});
        second.write(target.data(), 9);
        second.write(read.data(), 9);
        Report9 r{};
        // Reads with a 10 ms time-out until none is ready, so both answers go into the trace.
        while (second.read(r.data(), 9, 10) > 0) {
        }
        hid.bridges()[0]->write(target.data(), 9);
    }
    // Each line gives the bridge number, > for a report sent to it or < for one from it, and the
    // nine bytes in hex.
    EXPECT_EQ(QString::fromLatin1(dir.read("trace.txt")), "1 > 00 47 AA 00 00 00 00 00 00\n"
                                                          "1 > 00 72 01 07 00 00 00 00 00\n"
                                                          "1 < 00 55 AA 5A A5 33 66 99 AA\n"
                                                          "1 < 00 03 14 00 00 00 00 00 00\n"
                                                          "0 > 00 47 AA 00 00 00 00 00 00\n");
}

TEST(EmulatedHidController, ListsBridgesAndAForeignDevice)
{
    ManualClock clock;
    EmulatedHidController hid(clock, 2);
    const auto list = hid.enumerate();
    // The list holds a foreign device first, then the two bridges; checkOut takes an index into
    // this list, so 2 gives bridges()[1].
    ASSERT_EQ(list.size(), 3);
    EXPECT_NE(list[0].vendorId, QVX_VENDOR_ID);
    EXPECT_EQ(list[1].vendorId, QVX_VENDOR_ID);
    EXPECT_EQ(list[2].path, "emulated:1");
    QString error;
    EXPECT_EQ(hid.checkOut(2, &error), hid.bridges()[1]);
    hid.bridges()[0]->setFaults({.openFails = true});
    EXPECT_EQ(hid.checkOut(1, &error), nullptr);
    EXPECT_EQ(error, "Permission denied");
    // An index past the list gives nullptr.
    EXPECT_EQ(hid.checkOut(7, &error), nullptr);
}

TEST(EmulatedHidController, PlugAndUnplugRaiseOneChange)
{
    ManualClock clock;
    EmulatedHidController hid(clock, 1);
    QSignalSpy changes(&hid, &HidController::deviceChange);
    hid.start();
    QTest::qWait(1);
    EXPECT_EQ(changes.count(), 1);
    auto first = hid.bridges()[0];
    auto added = hid.plug();
    hid.unplug(first);
    // The plug and the unplug happen before the event loop runs, so together they raise one
    // further change.
    EXPECT_EQ(changes.count(), 1); // raised from the event loop, once for the burst
    QTest::qWait(1);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(first->plugged());
    EXPECT_EQ(added->number(), 1);
    // Number 1 went to the plug while 0 was taken; with the first bridge unplugged, the next plug
    // gets 0.
    EXPECT_EQ(hid.plug()->number(), 0); // the lowest free number
}

// What the programs' main() builds from the emulator's variables: the real
// devices, emulated bridges paced as asked, or one line that stops the
// program and names the valid values.
TEST(EmulatedHidController, TheEnvironmentBuildsTheBridgesOrStopsWithOneLine)
{
    const struct {
        const char *emulate, *reportUs, *frameUs, *halfUs;
        int bridges;         // 0: the real devices (or refused)
        int reportDelayUs;   // of the bridges built
        const char *refused; // the line's start; null: none
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
        {"0", "-5", "abc", "x", 0, 0, nullptr}, // the real devices take no emulator setting
        {"", nullptr, nullptr, nullptr, 0, 0, nullptr},
        {"1", nullptr, nullptr, nullptr, 1, 0, nullptr},
        {"8", "1000", "4000", "2000", 8, 1000, nullptr},
        {"2", "1000000", "1000000", "even", 2, 1000000, nullptr},
        {"2", "0", "1000", "999", 2, 0, nullptr},
        {"9", nullptr, nullptr, nullptr, 0, 0, "QUORVEX_EMULATE=\"9\" is not valid; valid: 0 "},
        {"abc", nullptr, nullptr, nullptr, 0, 0, "QUORVEX_EMULATE=\"abc\" is not valid"},
        {"-1", nullptr, nullptr, nullptr, 0, 0, "QUORVEX_EMULATE=\"-1\" is not valid"},
        {"2", "-5", nullptr, nullptr, 0, 0, "QUORVEX_EMULATE_REPORT_US=\"-5\" is not valid"},
        {"2", "1000001", nullptr, nullptr, 0, 0, "QUORVEX_EMULATE_REPORT_US=\"1000001\""},
        {"2", "fast", nullptr, nullptr, 0, 0, "QUORVEX_EMULATE_REPORT_US=\"fast\""},
        {"2", nullptr, "999", nullptr, 0, 0, "QUORVEX_EMULATE_FRAME_US=\"999\" is not valid"},
        {"2", nullptr, "4ms", nullptr, 0, 0, "QUORVEX_EMULATE_FRAME_US=\"4ms\""},
        {"2", nullptr, "4000", "4000", 0, 0, "QUORVEX_EMULATE_HALF_US=\"4000\" is not valid"},
        {"2", nullptr, nullptr, "-1", 0, 0, "QUORVEX_EMULATE_HALF_US=\"-1\""},
        {"2", nullptr, nullptr, "odd", 0, 0, "QUORVEX_EMULATE_HALF_US=\"odd\""},
    };
    ManualClock clock;
    // Each case sets all four variables; name labels the failures with the values, using unset or
    // - for null.
    for (const auto &c : cases) {
        const ScopedEnvironment env{{"QUORVEX_EMULATE", c.emulate},
                              {"QUORVEX_EMULATE_REPORT_US", c.reportUs},
                              {"QUORVEX_EMULATE_FRAME_US", c.frameUs},
                              {"QUORVEX_EMULATE_HALF_US", c.halfUs}};
        const std::string name = std::string(c.emulate ? c.emulate : "unset") + " " +
                                 (c.reportUs ? c.reportUs : "-") + " " +
                                 (c.frameUs ? c.frameUs : "-") + " " + (c.halfUs ? c.halfUs : "-");
        QString refused;
        const auto hid = EmulatedHidController::fromEnvironment(clock, &refused);
        // A refusal gives no controller and one line that starts with the variable and its value
        // and names the accepted values.
        if (c.refused) {
            EXPECT_EQ(hid, nullptr) << name;
            EXPECT_TRUE(refused.startsWith(QLatin1String(c.refused))) << refused.toStdString();
            // One line that names what would do.
            EXPECT_TRUE(refused.contains(QLatin1String("; valid: "))) << refused.toStdString();
            EXPECT_FALSE(refused.contains('\n')) << refused.toStdString();
            continue;
        }
        EXPECT_TRUE(refused.isEmpty()) << name << ": " << refused.toStdString();
        // Accepted cases with bridges 0, such as unset, empty or 0, leave the real devices, so no
        // controller is built.
        if (c.bridges == 0) {
            EXPECT_EQ(hid, nullptr) << name;
            continue;
        }
        ASSERT_NE(hid, nullptr) << name;
        EXPECT_EQ(hid->bridges().size(), c.bridges) << name;
        EXPECT_EQ(hid->bridges().back()->reportDelayUs(), c.reportDelayUs) << name;
        // A bridge plugged later must take the same report delay as those built at the start.
        EXPECT_EQ(hid->plug()->reportDelayUs(), c.reportDelayUs) << name << ", plugged later";
    }

    // More scenarios than modules: the line says what is taken.
    const ScopedEnvironment env{{"QUORVEX_EMULATE", "2"},
                          {"QUORVEX_EMULATE_SCENARIO", "pass,pass,pass"}};
    QString refused;
    EXPECT_EQ(EmulatedHidController::fromEnvironment(clock, &refused), nullptr);
    // Three scenario names for two modules are refused, and the line gives the counts.
    EXPECT_TRUE(refused.startsWith(
        "QUORVEX_EMULATE_SCENARIO: 3 scenarios for 2 emulated modules; valid: at most 2 names"))
        << refused.toStdString();
}

// The frame period and the spacing of a frame's reports reach every bridge,
// those plugged later too.
TEST(EmulatedHidController, TheEnvironmentSetsTheFramePeriodAndTheHalvesSpacing)
{
    ManualClock clock;
    const ScopedEnvironment env{{"QUORVEX_EMULATE", "1"},
                          {"QUORVEX_EMULATE_FRAME_US", "4000"},
                          {"QUORVEX_EMULATE_HALF_US", "2000"},
                          {"QUORVEX_EMULATE_TOUCH", nullptr}};
    const auto hid = EmulatedHidController::fromEnvironment(clock);
    ASSERT_NE(hid, nullptr);
    for (const auto &bridge : {hid->bridges()[0], hid->plug()}) {
        // Each bridge, the one built at the start and one plugged later, gets a single Down event
        // before polling starts.
        bridge->setTouchScript({TouchEvent{0, TouchEvent::Down, 0, 10, 20, 30}});
        const Report9 start = rep({0x72, 0x0A, 0x10, 0x01});
        ASSERT_TRUE(bridge->write(start.data(), 9));
        QList<qint64> at;
        // Polls once per millisecond for 16 ms with a zero time-out, noting the clock time of each
        // report that arrives.
        for (int ms = 0; ms < 16; ++ms) {
            Report9 r{};
            while (bridge->read(r.data(), 9, 0) > 0)
                at << clock.monotonicMs();
            clock.advanceMs(1);
        }
        const qint64 first = at.value(0);
        // The six reports arrive 2 ms apart, which matches the HALF_US value of 2000.
        EXPECT_EQ(at, (QList<qint64>{first, first + 2, first + 4, first + 6, first + 8, first + 10}))
            << bridge->number();
    }
}

// The program's bridges exchange reports for as long as it runs (a drawing
// module polls without end): they keep none of them in memory; only a test
// that asks for the log gets one, and the trace file is a file.
TEST(EmulatedHidController, TheProgramsBridgesKeepNoLogOfTheirReports)
{
    ManualClock clock;
    TempDir dir;
    // The variables are set only while the controller is built and are removed right after.
    qputenv("QUORVEX_EMULATE", "1");
    qputenv("QUORVEX_EMULATE_TRACE", dir.file("trace.txt").toLocal8Bit());
    auto hid = EmulatedHidController::fromEnvironment(clock);
    qunsetenv("QUORVEX_EMULATE");
    qunsetenv("QUORVEX_EMULATE_TRACE");
    ASSERT_NE(hid, nullptr);
    EmulatedBridge &bridge = *hid->bridges()[0];
    const Report9 poll = rep({0x72, 0x0A, 0x10});
    // Each frame advances the clock 4 ms, writes one poll and reads every pending answer.
    const auto exchange = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            clock.advanceMs(4);
            bridge.write(poll.data(), 9);
            Report9 r{};
            while (bridge.pendingInput() > 0)
                bridge.read(r.data(), 9, 10);
        }
    };
    // 10,000 frames leave no log entries on this bridge or on one plugged later.
    exchange(10000);
    EXPECT_TRUE(bridge.log().isEmpty());
    EXPECT_TRUE(hid->plug()->log().isEmpty());

    hid->keepLogs(true);
    exchange(2);
    // With logs on, each poll and its Ack give at least two entries per frame.
    EXPECT_GE(bridge.log().size(), 2 * 2); // each poll and its acknowledge at least
    hid->keepLogs(false);
    // Turning logs off also clears what was kept.
    EXPECT_TRUE(bridge.log().isEmpty());
    // Destroying the controller comes before the trace is read, and the trace must hold more than
    // two lines for each of the 10,000 polls.
    hid.reset();
    // The trace still has every report.
    EXPECT_GT(dir.read("trace.txt").count('\n'), 10000 * 2);
}
