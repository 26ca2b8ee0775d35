/*
 * Checks three touch encoders against fixed expected frames. The inputs are two touching fingers
 * with keys and a gesture, an empty TouchState, or a state where only a finger other than the
 * first touches.
 */
#include "emulator/canvasencoders.h"

#include <gtest/gtest.h>

using namespace qvx::emulator;

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

TouchState twoFingers()
{
    TouchState s;
    s.fingers[0] = {true, 0x5A3, 0x2C1, 200};
    s.fingers[1] = {true, 0x123, 0x7FF, 9};
    s.keys = 0x0A;
    s.gesture = 10;
    return s;
}
} // namespace

TEST(CanvasEncoders, HvnHasThreeBytePointGroupsAndWidthsAtEightAndNine)
{
    CanvasHvnEncoder e;
    EXPECT_EQ(e.encode(twoFingers()), hex("520ad2a3c19723ffc809"));
    // An empty state still gives a full ten-byte frame, all zero.
    EXPECT_EQ(e.encode(TouchState{}), QByteArray(10, '\0'));
    TouchState second;
    second.fingers[1] = {true, 4000, -5, 300};
    EXPECT_EQ(e.encode(second), hex("0100000000f0ff0000ff"));
}

TEST(CanvasEncoders, ZtPutsTouchingPointsInOrderWithKeysInTheHighNibble)
{
    ZtEncoder e;
    // The first byte runs 0x12, 0x11 and 0x10 for two, one and no touching fingers; with only the
    // second finger down, its 0x0102 and 0x0304 come straight after that byte.
    EXPECT_EQ(e.encode(twoFingers()), hex("1205a302c1012307ffa000"));
    TouchState second;
    second.fingers[1] = {true, 0x102, 0x304, 0};
    EXPECT_EQ(e.encode(second), hex("1101020304000000000000"));
    EXPECT_EQ(e.encode(TouchState{}), hex("1000000000000000000000"));
}

TEST(CanvasEncoders, MtkCyReportsItsGesturesOrFingerOne)
{
    MtkCyEncoder e;
    // fromHex skips the space inside each frame, so every expected frame is seven bytes; gesture
    // 10, which twoFingers already carries, gives a frame in the 0x81 form, next to the empty
    // state's 0x80, instead of one starting with 0a.
    struct {
        int gesture;
        const char *frame;
    } cases[] = {{11, "0a03380101 0000"}, {12, "0a033801ff 0000"}, {5, "0a03380501 0000"},
                 {6, "0a033805ff 0000"},  {3, "0a03380601 0000"},  {4, "0a033806ff 0000"},
                 {10, "810b230541 0000"}};
    for (const auto &c : cases) {
        TouchState s = twoFingers();
        s.gesture = c.gesture;
        EXPECT_EQ(e.encode(s), hex(c.frame)) << c.gesture;
    }
    EXPECT_EQ(e.encode(TouchState{}), hex("80000000000000"));
}
