#include "bridge/link.h"
#include "bridge/slots.h"
#include "bridge/transport.h"
#include "emulator/emulatedbridge.h"
#include "emulator/touchscript.h"
#include "platform/clock.h"
#include "profiles/panelprofile.h"
#include "qvx_config.h"
#include "tests/support/waitfor.h"
#include "touchview/touchview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using qvxtest::waitFor;

using namespace qvx;
using namespace qvx::touchview;
using emulator::EmulatedBridge;
using emulator::Report9;

namespace {

Report9 rep(std::initializer_list<quint8> bytes)
{
    Report9 r{};
    std::copy(bytes.begin(), bytes.end(), r.begin() + 1);
    return r;
}

// Emulated bridges behind links, read by one controller per slot.
struct Readers {
    platform::SystemClock clock;
    bridge::DeviceSlots devices{clock, QVX_VENDOR_ID, QVX_PRODUCT_ID};
    bridge::Transport transport{devices};
    FrameCounter frames{0};
    std::shared_ptr<EmulatedBridge> bridge =
        std::make_shared<EmulatedBridge>(0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock);
    std::shared_ptr<bridge::Link> link = std::make_shared<bridge::Link>(bridge, clock);
    TouchReadController reader{0, transport, clock, frames};
    QList<QByteArray> got;
    bool ended = false;

    Readers()
    {
        bridge->keepLog(true);
        QObject::connect(&reader, &TouchReadController::frame,
                         [this](int, const QByteArray &f, qint64) { got << f; });
        QObject::connect(&reader, &TouchReadController::endedByItself, [this] { ended = true; });
    }
    QList<QByteArray> sent() const
    {
        QList<QByteArray> out;
        for (const auto &r : bridge->log()) {
            if (r.toBridge)
                out << QByteArray(reinterpret_cast<const char *>(r.bytes.data()), 9).toHex(' ');
        }
        return out;
    }
};

} // namespace

TEST(TouchReader, InterruptStartIsSentTwiceAndPollingSendsNone)
{
    for (const bool intStart : {true, false}) {
        Readers r;
        r.transport.ReadOption = intStart ? bridge::ReadMode::Int : bridge::ReadMode::Polling;
        ReaderSettings settings;
        settings.intStart = intStart;
        ASSERT_EQ(r.reader.start(r.link, settings, "Drawing"), "");
        // INT mode asks for nothing after its start; polling for frame after frame.
        ASSERT_TRUE(waitFor([&] { return r.sent().size() >= (intStart ? 3 : 4); }));
        if (intStart)
            QThread::msleep(100);
        r.reader.stop(100);
        ASSERT_TRUE(r.reader.waitEnded());
        const QList<QByteArray> sent = r.sent();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent[0], "00 71 00 10 00 00 00 00 00"); // the frame register first
        const auto starts = std::count(sent.begin(), sent.end(), "00 72 0a 10 01 00 00 00 00");
        EXPECT_EQ(starts, intStart ? 2 : 0);
        if (intStart)
            EXPECT_EQ(sent.size(), 3); // nothing is requested after the start
        else
            EXPECT_EQ(sent[1], "00 72 0a 10 00 00 00 00 00");
    }
}

// A stray report between two frames leaves the reader unsure which report
// comes next: the frame after it is read once a quiet shows where it starts.
TEST(TouchReader, TwoInterruptReportsMakeOneFrameAndAStrayOneNone)
{
    Readers r;
    r.transport.ReadOption = bridge::ReadMode::Int;
    ASSERT_EQ(r.reader.start(r.link, {}, "Drawing"), "");
    QThread::msleep(100); // the module is quiet when reading starts
    for (const Report9 &report :
         {rep({0x01, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}), rep({0x01, 0xA7, 0xA8, 0xA9}),
          rep({0x03, 0xEE, 0xEE})})
        r.bridge->queueInput(report);
    ASSERT_TRUE(waitFor([&] { return r.got.size() >= 1; }));
    QThread::msleep(100);
    for (const Report9 &report :
         {rep({0x01, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6}), rep({0x01, 0xB7, 0xB8, 0xB9})})
        r.bridge->queueInput(report);
    ASSERT_TRUE(waitFor([&] { return r.got.size() >= 2; }));
    // Nothing more comes: the reader waits in bounded reads.
    QThread::msleep(250);
    QCoreApplication::processEvents();
    r.reader.stop(100);
    ASSERT_EQ(r.got.size(), 2);
    EXPECT_EQ(r.got[0].toHex(), "a0a1a2a3a4a5a6a7a8a9");
    EXPECT_EQ(r.got[1].toHex(), "b0b1b2b3b4b5b6b7b8b9");
    EXPECT_EQ(r.frames.load(), 2u);
}

TEST(TouchReader, AStopWhileTheModuleIsSilentEndsInTimeAndDrawsNothingAfter)
{
    Readers r;
    r.transport.ReadOption = bridge::ReadMode::Int;
    r.bridge->setFaults({.silent = true});
    ASSERT_EQ(r.reader.start(r.link, {}, "Drawing"), "");
    QThread::msleep(50);
    r.reader.stop(0);
    EXPECT_FALSE(r.reader.running());
    // What arrives now is read by nobody, or at most by the last read, and dropped.
    r.bridge->setFaults({});
    r.bridge->queueInput(rep({0x01, 0xA0}));
    r.bridge->queueInput(rep({0x01, 0xA7}));
    EXPECT_TRUE(r.reader.waitEnded());
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.got.isEmpty());
    EXPECT_FALSE(r.ended); // stopped, not ended by itself
    EXPECT_EQ(r.link->claimedBy(), "");
}

TEST(TouchReader, AReaderEndsByItselfWhenItsDeviceGoes)
{
    Readers r;
    ASSERT_EQ(r.reader.start(r.link, {}, "Drawing"), "");
    r.bridge->unplug();
    EXPECT_TRUE(waitFor([&] { return r.ended; }));
    EXPECT_FALSE(r.reader.running());
    EXPECT_EQ(r.link->claimedBy(), "");
}

TEST(TouchReader, ADeviceReadBySomebodyElseIsRefused)
{
    Readers r;
    EXPECT_EQ(r.link->claim("Raw data"), "");
    EXPECT_EQ(r.reader.start(r.link, {}, "Drawing on Device 1"),
              "Raw data is reading the device; stop it first");
    EXPECT_FALSE(r.reader.running());
    r.link->unclaim("Raw data");
    ASSERT_EQ(r.reader.start(r.link, {}, "Drawing on Device 1"), "");
    EXPECT_EQ(r.link->claimedBy(), "Drawing on Device 1");
    EXPECT_EQ(r.link->claim("Raw data"), "Drawing on Device 1");
    // Started again, the reader waits for the one before it.
    ASSERT_EQ(r.reader.start(r.link, {}, "Drawing on Device 1"), "");
    r.reader.stop(100);
    EXPECT_TRUE(r.reader.waitEnded());
    EXPECT_EQ(r.link->claimedBy(), "");
    EXPECT_EQ(r.reader.start(nullptr, {}, "Drawing"), "Device 1 not exist");
}

TEST(TouchReader, ScriptedStrokesReachTheSlotImage)
{
    Readers r;
    profiles::PanelProfile profile;
    profiles::PanelGeometry geometry{20, 12, 0, 720, 450};
    TouchView view(r.transport, r.clock, profile, geometry);
    view.drawing.setBrush(1, Colour::White);
    view.drawing.ClearCanvas(1);
    const auto script = emulator::parseTouchScript("1 0 down 1 100 100 40\n"
                                                   "1 30 move 1 300 100\n"
                                                   "1 60 up 1 300 100\n");
    // The script runs on a clock of its own, moved on only once the reader
    // has read two frames since: a reader held up by a busy machine misses
    // no event of it.
    platform::ManualClock scriptClock;
    auto module = std::make_shared<EmulatedBridge>(0, QVX_VENDOR_ID, QVX_PRODUCT_ID, scriptClock);
    module->setTouchScript(script.script.modules[0]);
    ASSERT_EQ(view.StartReader(1, std::make_shared<bridge::Link>(module, r.clock), {},
                               "Drawing on Device 2"),
              "");
    quint32 seen = 0;
    EXPECT_TRUE(waitFor([&] {
        if (view.drawing.image(1).pixelColor(100, 50) == Qt::red)
            return true;
        if (view.FrameCount.load() >= seen + 2) {
            seen = view.FrameCount.load();
            scriptClock.advanceMs(5);
        }
        return false;
    })) << "the stroke's middle";
    EXPECT_EQ(view.drawing.image(1).pixelColor(50, 50), QColor(Qt::red)); // its start
    view.StopReader(1);
    EXPECT_TRUE(view.WaitReaderEnded(1));
    EXPECT_GT(view.FrameCount.load(), 0u);
}

TEST(TouchReader, TheCanvasFitFollowsTheChannelCounts)
{
    profiles::PanelProfile profile;
    const struct {
        int x, y;
        QRect want;
    } cases[] = {
        {20, 12, {10, 113, 540, 324}}, {16, 16, {15, 10, 530, 530}}, {0, 0, {10, 10, 540, 530}}};
    for (const auto &c : cases) {
        profiles::PanelGeometry geometry{c.x, c.y, 0, 0, 0};
        EXPECT_EQ(CanvasFit(profile, geometry), c.want) << c.x << " x " << c.y;
    }
}

TEST(TouchReader, AReaderWaitsForAWindowThreadThatFallsBehind)
{
    Readers r;
    ASSERT_EQ(r.reader.start(r.link, {}, "Drawing"), "");
    // Nobody takes the frames: the reader hands over no more than its limit.
    QElapsedTimer t;
    t.start();
    while (r.frames.load() < quint32(TTouchRead::MaxInFlight) && t.elapsed() < qvxtest::GiveUpMs)
        QThread::msleep(1);
    QThread::msleep(50);
    EXPECT_EQ(r.frames.load(), quint32(TTouchRead::MaxInFlight));
    EXPECT_TRUE(waitFor([&] { return r.got.size() > TTouchRead::MaxInFlight; }));
    r.reader.stop(100);
}
