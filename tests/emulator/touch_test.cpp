#include "data/demoimages.h"
#include "emulator/emulatedhidcontroller.h"
#include "emulator/imagesignatures.h"
#include "emulator/touchencoders.h"
#include "emulator/touchreporter.h"
#include "emulator/touchscript.h"
#include "tests/emulator/bench.h"
#include "tests/support/tempdir.h"

#include <QSize>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::emulator;
using namespace qvxtest;

namespace {

QList<TouchEvent> events(const char *script, int module = 0)
{
    const TouchScriptParse p = parseTouchScript(script);
    EXPECT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    return p.script.modules[size_t(module)];
}

QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper();
}

QByteArray hex(const Report9 &r)
{
    return hex(QByteArray(reinterpret_cast<const char *>(r.data()), 9));
}

// Reads every report that arrives within ms on the bench's clock.
QList<Report9> readFor(Bench &b, int ms)
{
    QList<Report9> got;
    const qint64 end = b.clock.monotonicMs() + ms;
    while (b.clock.monotonicMs() < end) {
        Report9 r{};
        if (b.bridge.read(r.data(), 9, int(end - b.clock.monotonicMs())) > 0)
            got << r;
    }
    return got;
}

} // namespace

TEST(TouchScript, ParsesEveryKindOfLineInTimeOrder)
{
    const TouchScriptParse p = parseTouchScript("# a comment\n"
                                                "\n"
                                                "2 100 move 1 300 200   # trailing comment\r\n"
                                                "2 0 down 1 100 200 40\n"
                                                "2 200 up 2 2047 0\n"
                                                "8 50 key 7 down\n"
                                                "8 60 key 0 up\n"
                                                "1 5 gesture 10");
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    const auto &m2 = p.script.modules[1];
    ASSERT_EQ(m2.size(), 3);
    EXPECT_EQ(m2[0], (TouchEvent{0, TouchEvent::Down, 0, 100, 200, 40}));
    EXPECT_EQ(m2[1], (TouchEvent{100, TouchEvent::Move, 0, 300, 200}));
    EXPECT_EQ(m2[2], (TouchEvent{200, TouchEvent::Up, 1, 2047, 0}));
    const auto &m8 = p.script.modules[7];
    ASSERT_EQ(m8.size(), 2);
    EXPECT_EQ(m8[0].kind, TouchEvent::KeyDown);
    EXPECT_EQ(m8[0].key, 7);
    EXPECT_EQ(m8[1].kind, TouchEvent::KeyUp);
    ASSERT_EQ(p.script.modules[0].size(), 1);
    EXPECT_EQ(p.script.modules[0][0].gesture, 10);
    EXPECT_EQ(p.script.repeatMs, 0);
}

TEST(TouchScript, RefusesAMalformedLineByItsNumber)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"1 0 down 1 10 10\n9 0 down 1 10 10", "line 2: the module must be a number from 1 to 8"},
        {"0 0 up 1 1 1", "line 1: the module must be"},
        {"1 -5 down 1 1 1", "line 1: the time must be"},
        {"1 0 down 3 1 1", "line 1: the finger must be a number from 1 to 2"},
        {"1 0 down 1 2048 1", "line 1: x must be a number from 0 to 2047, not \"2048\""},
        {"1 0 move 1 1 0x10", "line 1: y must be"},
        {"1 0 down 1 1 1 256", "line 1: the width must be"},
        {"1 0 down 1 1", "line 1: expected <module> <ms> down <finger 1|2> <x> <y> [width]"},
        {"\n\n1 0 key 8 down", "line 3: the key must be a number from 0 to 7"},
        {"1 0 key 1 pressed", "line 1: expected <module> <ms> key <0-7> down|up"},
        {"1 0 gesture 0", "line 1: the gesture code must be a number from 1 to 31"},
        {"1 0 gesture", "line 1: expected <module> <ms> gesture <code>"},
        {"1 0", "line 1: expected <module> <ms> down|move|up|key|gesture"},
        {"1 0 tap 1 1 1", "line 1: unknown event \"tap\""},
        {"1 99999999999999 up 1 1 1", "line 1: the time must be"},
    };
    for (const auto &c : cases) {
        const TouchScriptParse p = parseTouchScript(c.text);
        EXPECT_TRUE(p.error.startsWith(QLatin1String(c.error)))
            << c.text << " -> " << p.error.toStdString();
        for (const auto &m : p.script.modules)
            EXPECT_TRUE(m.isEmpty());
    }
}

TEST(TouchScript, DemoFigureCoversTheSensorAndPressesAKey)
{
    const auto figure = demoFigure(1280, 768);
    int minX = 9999, maxX = 0, minY = 9999, maxY = 0;
    bool twoFingers = false, key = false;
    for (const auto &e : figure) {
        if (e.kind == TouchEvent::KeyDown)
            key = true;
        if (e.kind > TouchEvent::Up)
            continue;
        twoFingers |= e.finger == 1;
        minX = std::min(minX, e.x);
        maxX = std::max(maxX, e.x);
        minY = std::min(minY, e.y);
        maxY = std::max(maxY, e.y);
        EXPECT_LT(e.ms, DemoFigureMs);
    }
    EXPECT_LE(minX, 1280 / 8);
    EXPECT_GE(maxX, 1280 * 7 / 8);
    EXPECT_LE(minY, 768 / 8);
    EXPECT_GE(maxY, 768 * 7 / 8);
    EXPECT_TRUE(twoFingers);
    EXPECT_TRUE(key);
    EXPECT_EQ(figure.back().kind, TouchEvent::KeyUp);
}

TEST(TouchEncoders, AbsoluteFrameCarriesGestureFingersKeysAndPoints)
{
    AbsoluteEncoder enc;
    TouchState s;
    s.fingers[0] = {true, 308, 598, 40};
    s.keys = 0x81;
    EXPECT_EQ(hex(enc.encode(s)), "01 81 92 34 56 28 00 00 00 00");
    s.fingers[1] = {true, 2047, 0, 7};
    s.gesture = 3;
    EXPECT_EQ(hex(enc.encode(s)), "1A 81 92 34 56 28 F0 FF 00 07");
    s.fingers[0].touching = false;
    s.fingers[1].touching = false;
    s.keys = 0;
    s.gesture = 0;
    EXPECT_EQ(hex(enc.encode(s)), "00 00 00 00 00 00 00 00 00 00");
}

TEST(TouchEncoders, Ps2PacketsCarryMovementInImagePixels)
{
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<const char *>(
                                 Ps2Encoder::packet(-251, 254, true, false, false).data()),
                             3)),
              "19 05 FE");
    EXPECT_EQ(Ps2Encoder::packet(0, -1, false, true, true)[0], 0x2E);

    // One sensor unit per pixel; a long move goes out over several packets.
    const SensorSize size{360, 225, 360, 225};
    Ps2Encoder remote(size, true, 10);
    TouchState s;
    s.fingers[0] = {true, 10, 10, 0};
    EXPECT_EQ(hex(remote.encode(s)), "FA 09 00 00 00 00 00 00 00 00");
    s.fingers[0].x = 350;
    s.fingers[0].y = 5;
    EXPECT_EQ(hex(remote.encode(s).left(4)), "FA 29 FF FB");
    EXPECT_EQ(hex(remote.encode(s).left(4)), "FA 09 55 00"); // the 85 pixels left over
    s.fingers[0].touching = false;
    EXPECT_EQ(hex(remote.encode(s).left(4)), "FA 08 00 00");

    Ps2Encoder stream(size, false, 8);
    s.keys = 0x04;
    EXPECT_EQ(hex(stream.encode(s).left(3)), "0A 00 00");
}

TEST(TouchEncoders, UartSendsOnePacketOverThreeFrames)
{
    UartEncoder enc({360, 225, 360, 225});
    TouchState s;
    QByteArray bytes;
    const auto step = [&] { bytes += enc.encode(s).left(1); };
    step(); // nothing yet
    s.fingers[0] = {true, 100, 100, 0};
    step(); // pressed: a packet with no movement
    s.fingers[0].x = 99;
    s.fingers[0].y = 101;
    step();
    step();
    step(); // the move, after the first packet is out
    step();
    step();
    step(); // nothing changed
    EXPECT_EQ(hex(bytes), "00 6F 00 00 6F 3F 01 00");
    // Key 3 (bit 2) has a bit of its own.
    s.keys = 0x04;
    EXPECT_EQ(quint8(enc.encode(s)[0]), 0x7F);
}

TEST(TouchEmulator, PollingAnswersTheFrameOfTheMomentAtRegister0x10)
{
    Bench b;
    b.bridge.setTouchScript(
        events("1 100 down 1 308 598 40\n1 200 move 1 309 600\n1 300 up 1 0 0"));
    // Reporting starts with the first frame read.
    b.clock.advanceMs(5000);
    EXPECT_EQ(hex(b.read(0x10, 10)), "00 00 00 00 00 00 00 00 00 00");
    b.clock.advanceMs(150);
    EXPECT_EQ(hex(b.read(0x10, 10)), "01 00 92 34 56 28 00 00 00 00");
    b.clock.advanceMs(100);
    EXPECT_EQ(hex(b.read(0x10, 10)), "01 00 92 35 58 28 00 00 00 00");
    b.clock.advanceMs(100);
    EXPECT_EQ(hex(b.read(0x10, 10)), "00 00 00 00 00 00 00 00 00 00");
    // The rest of the register file is untouched.
    EXPECT_EQ(b.read(0x00, 1).toHex(), "12");
}

TEST(TouchEmulator, InterruptReportsTwoReportsPerFrameUntilAReset)
{
    Bench b;
    b.bridge.setTouchPeriodMs(4);
    b.bridge.setTouchScript(events("1 10 down 1 308 598\n1 30 up 1 308 598"));
    b.send({0x72, 0x0A, 0x10, 0x01});
    EXPECT_EQ(b.bridge.pendingInput(), 0); // the start has no answer
    const auto got = readFor(b, 100);
    ASSERT_GE(got.size(), 8);
    ASSERT_EQ(got.size() % 2, 0);
    EXPECT_EQ(hex(got[0]), "00 01 01 00 92 34 56 00 00");
    EXPECT_EQ(hex(got[1]), "00 01 00 00 00 00 00 00 00");
    for (const auto &r : got)
        EXPECT_EQ(r[1], 0x01);
    EXPECT_EQ(got.back()[2], 0x00); // the last frames tell the lift
    // After the script it is silent.
    EXPECT_TRUE(readFor(b, 200).isEmpty());

    // A reset ends it: a new script brings nothing until a new start.
    b.bridge.setTouchScript(events("1 0 down 1 1 1"));
    b.send({0x72, 0x0A, 0x10, 0x01});
    EXPECT_FALSE(readFor(b, 20).isEmpty());
    b.send({0x45});
    b.drain();
    EXPECT_TRUE(readFor(b, 50).isEmpty());
}

namespace {

// A finger that moves a unit every millisecond for two seconds: every
// frame differs from the one before.
QList<TouchEvent> aMovingFinger()
{
    QList<TouchEvent> events{{0, TouchEvent::Down, 0, 10, 20, 30}};
    for (int ms = 1; ms < 2000; ++ms)
        events << TouchEvent{ms, TouchEvent::Move, 0, 10 + ms / 2, 20 + ms / 3};
    return events;
}

// The interrupt reports that arrive within ms, each with the bridge clock's
// millisecond it was found at by a reader that looks every millisecond.
QList<std::pair<qint64, Report9>> arrivals(Bench &b, int ms)
{
    QList<std::pair<qint64, Report9>> got;
    for (int i = 0; i < ms; ++i) {
        Report9 r{};
        while (b.bridge.read(r.data(), 9, 0) > 0)
            got.append({b.clock.monotonicMs(), r});
        b.clock.advanceMs(1);
    }
    return got;
}

} // namespace

// A frame's two reports arrive one report time apart by default, evenly
// spaced or as far apart as asked otherwise, and the next frame's first
// report a period after the first.
TEST(TouchEmulator, InterruptHalvesArriveAsFarApartAsTheBridgeSpacesThem)
{
    const struct {
        int reportUs;
        int periodUs;
        int gapUs;
        int apartMs; // from a frame's first report to its second
    } cases[] = {
        {1000, 4000, EmulatedBridge::OneReportTimeApart, 1},
        {3000, 10000, EmulatedBridge::OneReportTimeApart, 1}, // at most a millisecond
        {0, 4000, EmulatedBridge::OneReportTimeApart, 0},
        {1000, 4000, 2000, 2},
        {1000, 8000, EmulatedBridge::EvenlySpaced, 4},
        {0, 10000, EmulatedBridge::EvenlySpaced, 5},
    };
    for (const auto &c : cases) {
        Bench b;
        b.bridge.setReportDelayUs(c.reportUs);
        b.bridge.setTouchPeriodUs(c.periodUs);
        b.bridge.setFrameReportGapUs(c.gapUs);
        b.bridge.setTouchScript(aMovingFinger());
        b.send({0x72, 0x0A, 0x10, 0x01});
        const auto got = arrivals(b, 100);
        const std::string name = "gap " + std::to_string(c.gapUs) + " us, period " +
                                 std::to_string(c.periodUs) + " us, report " +
                                 std::to_string(c.reportUs) + " us";
        ASSERT_GE(got.size(), 6) << name;
        for (int k = 0; k + 1 < 6; k += 2) {
            EXPECT_EQ(got[k + 1].first - got[k].first, c.apartMs) << name << ", frame " << k / 2;
            EXPECT_EQ(got[k + 2].first - got[k].first, c.periodUs / 1000) << name;
        }
    }
}

// Frames nobody reads wait in a queue of 64 reports that keeps the oldest:
// the reader then finds the first 32 frames whole and in order, and after
// them only frames made since.
TEST(TouchEmulator, InterruptReportsWaitInAQueueOf64ThatDropsTheNewer)
{
    const auto start = [](Bench &b) {
        b.bridge.setTouchPeriodUs(4000);
        b.bridge.setTouchScript(aMovingFinger());
        b.send({0x72, 0x0A, 0x10, 0x01});
    };
    Bench prompt;
    start(prompt);
    const auto made = arrivals(prompt, 420);
    ASSERT_GE(made.size(), 2 * 101);

    Bench late;
    start(late);
    late.clock.advanceMs(400); // nobody reads: 100 frames come
    QList<Report9> kept{Report9{}};
    ASSERT_EQ(late.bridge.read(kept[0].data(), 9, 0), 9);
    EXPECT_EQ(late.bridge.pendingInput(), EmulatedBridge::InputQueueReports - 1);
    kept << late.drain();
    ASSERT_EQ(kept.size(), EmulatedBridge::InputQueueReports);
    for (int i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], made[i].second) << "report " << i;
    // The frames that found the queue full are gone: the next one is new.
    const auto next = arrivals(late, 5);
    ASSERT_EQ(next.size(), 2);
    EXPECT_EQ(next[0].second, made[2 * 100].second);
}

// "err@K" on an interrupt stream read as a reader waits for it, a
// millisecond at a time: reads that find nothing in their time are not
// counted, so the K-th report read is the error answer, whatever K.
TEST(TouchEmulator, AnErrorAtTheKthReadFiresOnAnInterruptStream)
{
    for (int k = 1; k <= 12; ++k) {
        Bench b;
        b.bridge.setReportDelayUs(1000);
        b.bridge.setTouchPeriodUs(4000);
        b.bridge.setTouchScript(aMovingFinger());
        b.bridge.setFaults({.errAtRead = k});
        b.send({0x72, 0x0A, 0x10, 0x01});
        QList<Report9> got;
        for (int look = 0; look < 100; ++look) {
            Report9 r{};
            if (b.bridge.read(r.data(), 9, 1) > 0)
                got << r;
        }
        ASSERT_GT(got.size(), k) << "K " << k;
        EXPECT_EQ(got.count(Err), 1) << "K " << k;
        EXPECT_EQ(got[k - 1], Err) << "K " << k;
    }
}

TEST(TouchEmulator, InterruptIsSilentWithNothingScripted)
{
    Bench b;
    b.send({0x72, 0x0A, 0x10, 0x01});
    Report9 r{};
    EXPECT_EQ(b.bridge.read(r.data(), 9, 300), 0);
    EXPECT_EQ(b.clock.sleptMs(), 300);
}

TEST(TouchEmulator, Ps2BridgeReportsPacketsInRemoteAndStreamMode)
{
    Bench b;
    b.bridge.setTouchPeriodMs(5);
    b.bridge.setTouchScript(events("1 0 down 1 0 0\n1 20 move 1 1280 768\n1 40 up 1 1280 768"));
    // Without the PS/2 mode commands, 0x38 is a loader status request.
    b.send({0x38});
    EXPECT_EQ(b.drain(), QList<Report9>{Err});
    b.send({0x78, 0xF5});
    b.send({0x78, 0xF0});
    b.send({0x38});
    EXPECT_EQ(b.bridge.pendingInput(), 0);
    const auto remote = readFor(b, 100);
    ASSERT_FALSE(remote.isEmpty());
    EXPECT_EQ(hex(remote[0]).left(14), "00 FA 09 00 00");
    bool moved = false;
    for (const auto &r : remote) {
        EXPECT_EQ(r[1], 0xFA);
        moved |= r[3] != 0;
    }
    EXPECT_TRUE(moved);

    b.send({0x45});
    b.send({0x78, 0xEA});
    b.send({0x78, 0xF4});
    b.send({0x39});
    const auto stream = readFor(b, 100);
    ASSERT_FALSE(stream.isEmpty());
    EXPECT_EQ(hex(stream[0]).left(11), "00 09 00 00");
}

TEST(TouchEmulator, TouchPadFirmwareChoosesTheOutput)
{
    Bench b;
    for (const auto &image : qvx::demo::demoImages()) {
        if (!image.name.startsWith("touch_pad_i2c_uart_m0"))
            continue;
        b.bridge.seedFlash(0, image.bytes);
    }
    b.send({0x45});
    EXPECT_EQ(b.bridge.controller().touch().output(), TouchOutput::Uart);
    b.bridge.setTouchScript(events("1 0 down 1 100 100"));
    EXPECT_EQ(quint8(b.read(0x10, 10)[0]), 0x6F);
}

TEST(TouchEmulator, DemoFigureFitsTheConfiguredSensor)
{
    Bench b;
    // 20 x 12 channels and 1000 x 600 resolution, as a run writes them.
    const QByteArray page = QByteArray::fromHex("000000140c0003e80258");
    b.bridge.seedFlash(ModuleMemory::ConfigBlock, page);
    const SensorSize size = b.bridge.controller().touch().sensorSize();
    EXPECT_EQ(size.width, 1000);
    EXPECT_EQ(size.height, 600);
    b.bridge.seedFlash(ModuleMemory::ConfigBlock + 6, QByteArray(4, '\0'));
    EXPECT_EQ(b.bridge.controller().touch().sensorSize().width, 640); // 20 x 32

    b.bridge.setTouchDemo();
    int touching = 0;
    for (int i = 0; i < 700; ++i) {
        b.clock.advanceMs(10);
        touching += b.read(0x10, 10)[0] & 7;
    }
    EXPECT_GT(touching, 100);
}

// Until a run configures it, a module reports on the panel it was given (the
// program gives the start profile's), or on its own default without one.
TEST(TouchEmulator, AnUnconfiguredModuleReportsOnTheGivenPanel)
{
    Bench b;
    const auto size = [&] {
        const SensorSize s = b.bridge.controller().touch().sensorSize();
        return QSize(s.width, s.height);
    };
    EXPECT_EQ(size(), QSize(1280, 768));
    // 12 x 8 channels, 384 x 256.
    b.bridge.setUnconfiguredPanel(QByteArray::fromHex("0000000c0804018001000000"));
    EXPECT_EQ(size(), QSize(384, 256));
    b.bridge.seedFlash(ModuleMemory::ConfigBlock, QByteArray::fromHex("000000140c0003e80258"));
    EXPECT_EQ(size(), QSize(1000, 600));
}

// A passing run that starts drawing shows PASS until the first stroke: the
// demo figure leaves the operator a few seconds to see it, and scripts keep
// their own times.
TEST(TouchEmulator, DemoFigureStartsAFewSecondsAfterReportingStarts)
{
    const auto touchingAt = [](Bench &b, qint64 fromMs, qint64 toMs) {
        int frames = 0;
        for (qint64 ms = fromMs; ms < toMs; ms += 10) {
            frames += (b.read(0x10, 10)[0] & 7) != 0;
            b.clock.advanceMs(10);
        }
        return frames;
    };
    Bench demo;
    demo.bridge.setTouchDemo();
    EXPECT_EQ(touchingAt(demo, 0, DemoStartMs), 0);
    EXPECT_GT(touchingAt(demo, DemoStartMs, DemoStartMs + 1000), 50);
    EXPECT_GE(DemoStartMs, 2000);

    Bench scripted;
    scripted.bridge.setTouchScript(events("1 0 down 1 100 100"));
    EXPECT_EQ(touchingAt(scripted, 0, 100), 10);
}

TEST(TouchEmulator, TheEnvironmentGivesEachModuleItsScriptOrRefusesIt)
{
    ManualClock clock;
    TempDir dir;
    dir.write("touch.txt", "# two modules\n2 0 down 1 5 6\n");
    qputenv("QUORVEX_EMULATE", "2");
    qputenv("QUORVEX_EMULATE_TOUCH", dir.file("touch.txt").toLocal8Bit());
    QString refused;
    auto hid = EmulatedHidController::fromEnvironment(clock, &refused);
    ASSERT_NE(hid, nullptr) << refused.toStdString();
    auto &second = *hid->bridges()[1];
    const Report9 poll{0, 0x72, 0x0A, 0x10};
    second.write(poll.data(), 9);
    Report9 r{};
    second.read(r.data(), 9, 10);
    second.read(r.data(), 9, 10);
    EXPECT_EQ(hex(r).left(17), "00 03 01 00 80 05");
    // Module 1 has no events: nothing touches it.
    auto &first = *hid->bridges()[0];
    first.write(poll.data(), 9);
    first.read(r.data(), 9, 10);
    first.read(r.data(), 9, 10);
    EXPECT_EQ(r[2], 0);

    dir.write("touch.txt", "2 0 down 1 5 6\n2 0 swipe\n");
    EXPECT_EQ(EmulatedHidController::fromEnvironment(clock, &refused), nullptr);
    EXPECT_TRUE(refused.startsWith("QUORVEX_EMULATE_TOUCH: ")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("line 2: ")) << refused.toStdString();

    qputenv("QUORVEX_EMULATE_TOUCH", dir.file("missing.txt").toLocal8Bit());
    EXPECT_EQ(EmulatedHidController::fromEnvironment(clock, &refused), nullptr);
    EXPECT_TRUE(refused.contains("cannot read")) << refused.toStdString();

    // No script: every module draws the demo figure.
    qunsetenv("QUORVEX_EMULATE_TOUCH");
    hid = EmulatedHidController::fromEnvironment(clock, &refused);
    ASSERT_NE(hid, nullptr);
    int touching = 0;
    for (int i = 0; i < 100 + DemoStartMs / 10; ++i) {
        clock.advanceMs(10);
        hid->bridges()[0]->write(poll.data(), 9);
        hid->bridges()[0]->read(r.data(), 9, 10);
        hid->bridges()[0]->read(r.data(), 9, 10);
        touching += r[2] & 7;
    }
    EXPECT_GT(touching, 10);
    qunsetenv("QUORVEX_EMULATE");
}
