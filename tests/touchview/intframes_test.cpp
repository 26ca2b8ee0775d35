#include "bridge/link.h"
#include "bridge/slots.h"
#include "bridge/transport.h"
#include "emulator/emulatedbridge.h"
#include "emulator/touchscript.h"
#include "platform/clock.h"
#include "qvx_config.h"
#include "tests/support/stallinghid.h"
#include "tests/support/waitfor.h"
#include "touchview/touchreader.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::touchview;

// A finger held still on a slot's module in "INT" mode while the slot's
// reader is held up for 250 ms right after the first report of every fifth
// frame: every frame it hands over is the module's whole frame, never the
// tail of one and the head of the next.
TEST(IntFrames, ASlotReaderHeldUpMidFrameKeepsItsFramesWhole)
{
    platform::SystemClock clock;
    bridge::DeviceSlots devices{clock, QVX_VENDOR_ID, QVX_PRODUCT_ID};
    bridge::Transport transport{devices};
    FrameCounter frames{0};
    auto module = std::make_shared<emulator::EmulatedBridge>(0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock);
    auto stalling = std::make_shared<qvxtest::MidPairStallDevice>(module, clock, 250, 5);
    auto link = std::make_shared<bridge::Link>(stalling, clock);
    using E = emulator::TouchEvent;
    module->setTouchScript({E{0, E::Down, 0, 300, 400, 20}, E{600000, E::Up, 0, 0, 0}});

    TouchReadController reader{0, transport, clock, frames};
    QList<QByteArray> got;
    QObject::connect(&reader, &TouchReadController::frame,
                     [&](int, const QByteArray &f, qint64) { got << f; });
    transport.ReadOption = bridge::ReadMode::Int;
    ReaderSettings settings;
    settings.intStart = true;
    ASSERT_EQ(reader.start(link, settings, QStringLiteral("Drawing")), "");
    const bool enough =
        qvxtest::waitFor([&] { return stalling->stalls() >= 3 && got.size() >= 30; }, 60000);
    reader.stop(100);
    ASSERT_TRUE(reader.waitEnded());
    ASSERT_TRUE(enough) << stalling->stalls() << " stalls, " << got.size() << " frames";
    for (qsizetype i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].toHex(), got[0].toHex()) << "frame " << i;
    // One finger, no key, point 1 touching.
    EXPECT_EQ(got[0][0] & 0x07, 1);
    EXPECT_EQ(got[0][1], 0);
}

namespace {

// Two fingers that move a unit a millisecond and give their width the same
// step, so that each half of a frame tells its moment: whole, finger 1's
// width (first report) and finger 2's (second report) match its position.
QList<emulator::TouchEvent> twoMovingFingers()
{
    using E = emulator::TouchEvent;
    QList<E> events{E{0, E::Down, 0, 100, 200, 0}, E{0, E::Down, 1, 1100, 300, 0}};
    for (int i = 1; i < 256; ++i)
        events << E{i, E::Move, 0, 100 + i, 200, i} << E{i, E::Move, 1, 1100 + i, 300, i};
    return events;
}

bool slotFrameWhole(const QByteArray &f)
{
    const auto b = [&](int i) { return int(quint8(f[i])); };
    const int x1 = ((b(2) >> 4) & 7) << 8 | b(3);
    return (b(0) & 7) == 2 && b(1) == 0 && b(5) == b(9) && b(5) == ((x1 - 100) & 0xFF);
}

// A slot reader on an emulated module whose reports take a millisecond
// each, as on a full-speed bridge, through a device that stalls or spoils
// the first report of every `every`-th frame.
struct FaultySlotReader {
    platform::SystemClock clock;
    bridge::DeviceSlots devices{clock, QVX_VENDOR_ID, QVX_PRODUCT_ID};
    bridge::Transport transport{devices};
    FrameCounter count{0};
    std::shared_ptr<emulator::EmulatedBridge> module =
        std::make_shared<emulator::EmulatedBridge>(0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock);
    std::shared_ptr<qvxtest::MidPairStallDevice> faulty;
    TouchReadController reader{0, transport, clock, count};
    QList<QByteArray> frames;

    FaultySlotReader(int stallMs, int every, bool errorInstead)
    {
        module->setReportDelayUs(1000);
        module->setTouchScript(twoMovingFingers(), 256);
        faulty = std::make_shared<qvxtest::MidPairStallDevice>(module, clock, stallMs, every,
                                                               errorInstead);
        QObject::connect(&reader, &TouchReadController::frame,
                         [this](int, const QByteArray &f, qint64) { frames << f; });
        transport.ReadOption = bridge::ReadMode::Int;
    }
    // Reads until `faults` faults have passed and `after` frames came after
    // the last; false when that took too long.
    bool readThrough(int faults, int after)
    {
        ReaderSettings settings;
        settings.intStart = true;
        EXPECT_EQ(reader.start(std::make_shared<bridge::Link>(faulty, clock), settings,
                               QStringLiteral("Drawing")),
                  "");
        qsizetype atLastFault = -1;
        const bool done = qvxtest::waitFor(
            [&] {
                if (faulty->stalls() < faults)
                    return false;
                if (atLastFault < 0)
                    atLastFault = frames.size();
                return frames.size() >= atLastFault + after;
            },
            120000);
        reader.stop(100);
        EXPECT_TRUE(reader.waitEnded());
        return done;
    }
};

} // namespace

// The error answer in place of the first report of every tenth frame: the
// frame is lost, its second half is never taken for the next frame's first,
// and the frames after it are read whole.
TEST(IntFrames, ASlotReaderStaysInStepAfterAnErrorInPlaceOfAFirstHalf)
{
    FaultySlotReader f(0, 10, true);
    ASSERT_TRUE(f.readThrough(4, 20)) << f.faulty->stalls() << " errors, " << f.frames.size()
                                      << " frames";
    for (qsizetype i = 0; i < f.frames.size(); ++i)
        ASSERT_TRUE(slotFrameWhole(f.frames[i])) << "frame " << i << ": "
                                             << f.frames[i].toHex(' ').toStdString();
}

// A reader held up for a second after the first report of every tenth
// frame, while the module's reports pile up in the bounded input queue and
// the newer ones are dropped: no frame joins the halves of two, and frames
// come again after each hold-up.
TEST(IntFrames, ASlotReaderHeldUpOverAFullQueueKeepsItsFramesWhole)
{
    FaultySlotReader f(1000, 10, false);
    ASSERT_TRUE(f.readThrough(3, 20)) << f.faulty->stalls() << " hold-ups, " << f.frames.size()
                                      << " frames";
    for (qsizetype i = 0; i < f.frames.size(); ++i)
        ASSERT_TRUE(slotFrameWhole(f.frames[i])) << "frame " << i << ": "
                                             << f.frames[i].toHex(' ').toStdString();
}
