/*
 * Tests ParseHvnFrame by feeding it hex frames for one slot at a time and comparing the calls it
 * makes on a sink that writes each draw, relative move, clear and gesture down as one line. The
 * sink also keeps the last key state of each of the 5 slots. Each slot has its own SlotTouchState,
 * so points, gesture skips and partial UART packets never cross between slots. The calls show
 * event 2 for a touch-down, 3 for a move and 4 for a lift.
 */
#include "touchview/touchframe.h"

#include <QByteArray>
#include <QStringList>
#include <gtest/gtest.h>

using namespace qvx::touchview;

namespace {

// Writes down what the parser asks for, one line a call.
struct RecordingSink final : TouchSink {
    QStringList calls;
    // Per slot, keys 1 to 8 are stored at indexes 0 to 7.
    std::array<std::array<bool, 8>, 5> keys{};

    void SetKeyShapeColor(int key, int slot, bool pressed) override
    {
        keys[size_t(slot)][size_t(key - 1)] = pressed;
    }
    void DrawTouchPoint(TouchPoint &p, int i, int slot) override
    {
        calls << QStringLiteral("slot %1 point %2 event %3 at %4,%5 width %6")
                     .arg(slot)
                     .arg(i + 1)
                     .arg(p.event)
                     .arg(p.x)
                     .arg(p.y)
                     .arg(p.width);
    }
    void ApplyRelativeMove(TouchPoint &, int dx, int dy, bool pressed, int slot) override
    {
        calls << QStringLiteral("slot %1 move %2,%3%4")
                     .arg(slot)
                     .arg(dx)
                     .arg(dy)
                     .arg(pressed ? QStringLiteral(" pressed") : QString());
    }
    void ClearCanvas(int slot) override { calls << QStringLiteral("slot %1 clear").arg(slot); }
    void HandleGesture(int code, int slot) override
    {
        calls << QStringLiteral("slot %1 gesture %2").arg(slot).arg(code);
    }
    void ShowPointText(int, int, int, int) override {}
    // Returns the calls logged since the last take() and empties the log, so each step is checked
    // on its own.
    QStringList take() { return std::exchange(calls, {}); }
};

struct Slots {
    std::array<SlotTouchState, 5> state;
    RecordingSink sink;
    // Each state is given its slot number and reset before any frame is parsed.
    Slots()
    {
        for (int s = 0; s < 5; ++s) {
            state[size_t(s)].slot = s;
            state[size_t(s)].ResetTouchPoints();
        }
    }
    // A default FrameFormat parses absolute frames.
    void frame(int slot, const char *hex, FrameFormat format = {})
    {
        const QByteArray f = QByteArray::fromHex(hex);
        ParseHvnFrame(reinterpret_cast<const quint8 *>(f.constData()), int(f.size()), format,
                      state[size_t(slot)], sink);
    }
};

} // namespace

// Point 1 comes from bytes 2 to 5: 0x9A gives x high bits 1 and y high bits 2, so x = 0x134 = 308
// and y = 0x256 = 598, and byte 5 is the width. Point 2 comes from bytes 6 to 9.
TEST(TouchFrame, AbsoluteFramesGiveDownMoveAndUpPerPoint)
{
    Slots s;
    const struct {
        const char *frame;
        QStringList calls;
    } steps[] = {
        {"01 00 9A 34 56 00 00 00 00 00", {"slot 0 point 1 event 2 at 308,598 width 0"}},
        {"02 00 9A 35 56 28 F0 FF 00 07",
         {"slot 0 point 1 event 3 at 309,598 width 40",
          "slot 0 point 2 event 2 at 2047,0 width 7"}},
        // Point 2 lifts at its last position; point 1 moves on.
        {"01 00 9A 36 56 28 00 00 00 00",
         {"slot 0 point 1 event 3 at 310,598 width 40",
          "slot 0 point 2 event 4 at 2047,0 width 7"}},
        {"00 00 00 00 00 00 00 00 00 00", {"slot 0 point 1 event 4 at 310,598 width 40"}},
        // Neither touching before nor now: nothing.
        {"00 00 00 00 00 00 00 00 00 00", {}},
    };
    for (const auto &step : steps) {
        s.frame(0, step.frame);
        EXPECT_EQ(s.sink.take(), step.calls) << step.frame;
    }
}

// 0x81 sets keys 1 and 8. 0x19 carries gesture 0x19 >> 3 = 3 with one finger, and the keys in byte
// 1 are still applied.
TEST(TouchFrame, KeysShowForEveryFrameAlsoDuringAGesture)
{
    Slots s;
    s.frame(1, "00 81");
    EXPECT_TRUE(s.sink.keys[1][0]);
    EXPECT_TRUE(s.sink.keys[1][7]);
    EXPECT_FALSE(s.sink.keys[1][1]);
    s.frame(1, "19 02"); // gesture 3
    EXPECT_FALSE(s.sink.keys[1][0]);
    EXPECT_TRUE(s.sink.keys[1][1]);
    EXPECT_FALSE(s.sink.keys[0][1]); // another slot's keys stay
}

// While a gesture is in progress on slot 0, its touching frames are not drawn. The frame without
// fingers ends the skip but draws nothing, so the next touch is a fresh touch-down.
TEST(TouchFrame, AGestureSkipsThePointsOfItsOwnSlotUntilAFrameWithoutFingers)
{
    Slots s;
    s.frame(0, "19 00"); // gesture 3, one finger
    EXPECT_EQ(s.sink.take(), QStringList{"slot 0 gesture 3"});
    s.frame(0, "01 00 9A 34 56 00");
    EXPECT_TRUE(s.sink.take().isEmpty());
    // The other slot goes on drawing.
    s.frame(2, "01 00 9A 34 56 00");
    EXPECT_EQ(s.sink.take(), QStringList{"slot 2 point 1 event 2 at 308,598 width 0"});
    // No finger ends the skip; the frame itself is parsed.
    s.frame(0, "00 00");
    EXPECT_TRUE(s.sink.take().isEmpty());
    s.frame(0, "01 00 9A 34 56 00");
    EXPECT_EQ(s.sink.take(), QStringList{"slot 0 point 1 event 2 at 308,598 width 0"});
}

// 0x52 is gesture 10 with two fingers. The clear comes only when slot 3 has no fingers, happens
// once, and is not triggered by slot 1's empty frame.
TEST(TouchFrame, GestureTenClearsItsSlotOnceAtTheRelease)
{
    Slots s;
    s.frame(3, "52 00"); // gesture 10, two fingers
    s.frame(1, "00 00");
    s.frame(3, "02 00");
    s.frame(3, "00 00");
    s.frame(3, "00 00");
    EXPECT_EQ(s.sink.take(), (QStringList{"slot 3 gesture 10", "slot 3 clear"}));
}

// 0x19 sets the left button and the X sign, so dx = 5 - 256 = -251, while y 0xFE has no sign and
// stays 254. Remote packets start with a 0xFA byte that is skipped. 0x0E sets only the middle and
// right buttons.
TEST(TouchFrame, Ps2PacketsMovePointOne)
{
    Slots s;
    const FrameFormat stream{Output::Ps2, false}, remote{Output::Ps2, true};
    s.frame(0, "19 05 FE", stream);
    s.frame(0, "FA 19 05 FE", remote);
    s.frame(0, "18 00 00", stream); // X sign with byte 0 moves by 0
    s.frame(0, "0E 01 02", stream);
    EXPECT_EQ(s.sink.take(),
              (QStringList{"slot 0 move -251,254 pressed", "slot 0 move -251,254 pressed",
                           "slot 0 move 0,0", "slot 0 move 1,2"}));
    EXPECT_FALSE(s.sink.keys[0][0]);
    EXPECT_TRUE(s.sink.keys[0][1]); // middle
    EXPECT_TRUE(s.sink.keys[0][2]); // right
    EXPECT_EQ(Ps2Movement(0x01, true), -255);
}

// The 00 does not start a packet, so 6F, 3F and then 01 make the first one. Slot 1's byte goes to
// slot 1's own buffer and does not complete slot 2's packet.
TEST(TouchFrame, UartBytesMakeOnePacketOverThreeFrames)
{
    Slots s;
    const FrameFormat uart{Output::Uart};
    for (const char *b : {"00", "6F", "3F"})
        s.frame(2, b, uart);
    EXPECT_TRUE(s.sink.take().isEmpty());
    s.frame(1, "01", uart); // another slot's byte does not complete this packet
    EXPECT_TRUE(s.sink.take().isEmpty());
    s.frame(2, "01", uart);
    EXPECT_EQ(s.sink.take(), QStringList{"slot 2 move -1,1 pressed"});
    EXPECT_TRUE(s.sink.keys[2][0]);
    EXPECT_FALSE(s.sink.keys[2][2]);
    for (const char *b : {"5F", "20", "1F"})
        s.frame(2, b, uart);
    EXPECT_EQ(s.sink.take(), QStringList{"slot 2 move -32,31"});
    EXPECT_TRUE(s.sink.keys[2][2]);
}

// Missing bytes read as 0, so x = 1 << 8 = 256 and y = 2 << 8 = 512. An empty frame has no
// fingers, so point 1 lifts at its last position.
TEST(TouchFrame, AShortFrameReadsAsZeros)
{
    Slots s;
    s.frame(0, "01 00 9A");
    EXPECT_EQ(s.sink.take(), QStringList{"slot 0 point 1 event 2 at 256,512 width 0"});
    s.frame(0, "");
    EXPECT_EQ(s.sink.take(), QStringList{"slot 0 point 1 event 4 at 256,512 width 0"});
}
