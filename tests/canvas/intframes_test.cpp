#include "canvas/marquill.h"
#include "canvas/reader.h"
#include "emulator/emulatedhidcontroller.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/ui/inputinjector.h"
#include "tests/support/stallinghid.h"
#include "tests/support/waitfor.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::canvas;

// A finger held still in "INT" mode while the reader is held up for 250 ms
// right after the first report of every fifth frame: each frame it hands
// over is the module's whole frame, never halves of two.
TEST(IntFrames, AReaderHeldUpMidFrameKeepsItsFramesWhole)
{
    platform::SystemClock clock;
    emulator::EmulatedHidController hid(clock, 1);
    hid.bridges()[0]->controller().setAddress(0x38);
    qvxtest::MidPairStallHid stalling(hid, clock, 250, 5);
    platform::RecordingInjector injector;
    platform::ScriptedPrompts prompts;
    Marquill marquill(clock, &stalling, injector, prompts);
    using E = emulator::TouchEvent;
    hid.bridges()[0]->setTouchScript({E{0, E::Down, 0, 300, 400, 20}, E{600000, E::Up, 0, 0, 0}});

    marquill.RGReadOptionClick(0);
    marquill.HidCtlDeviceChange();
    marquill.Button1Click(QStringLiteral("0x38"));
    ASSERT_TRUE(marquill.reading());
    QList<QByteArray> frames;
    QObject::connect(marquill.reader(), &TTouchRead::frameRead, &marquill,
                     [&](const QByteArray &f) { frames << f; });
    const bool enough = qvxtest::waitFor(
        [&] { return stalling.stalls() >= 3 && frames.size() >= 30; }, 60000);
    const std::array<int, 3> text = marquill.canvas().pointText(0);
    marquill.FormClose();
    ASSERT_TRUE(enough) << stalling.stalls() << " stalls, " << frames.size() << " frames";
    for (qsizetype i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].toHex(), frames[0].toHex()) << "frame " << i;
    // One finger at 300, 400, and no key.
    EXPECT_EQ(text[0], 300);
    EXPECT_EQ(text[1], 400);
    for (int k = 0; k < 8; ++k)
        EXPECT_NE(marquill.canvas().key(k).colour, Colour::Lime) << "key " << k;
}
