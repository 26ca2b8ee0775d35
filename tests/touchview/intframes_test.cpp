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
