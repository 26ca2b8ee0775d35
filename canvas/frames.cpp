/*
 * Turns raw touch-controller report frames of three layouts into calls on a FrameSink, carrying
 * per-point touching flags and finger state in a TouchState from one frame to the next.
 * protocolInfo gives, for a protocol index, the frame length, the register to read from and the
 * parser to use. Each parser decodes up to two points and compares each point's flag with the last
 * frame's to make a down, move or up event. It then steps the finger state, which may clear the
 * canvas. The same TouchState must be passed for every frame of one connection.
 */
#include "canvas/frames.h"

namespace qvx::canvas {

namespace {

constexpr quint8 PointValid = 0x80;
constexpr int HvnPointAt = 2;
constexpr int HvnPointSize = 3;
constexpr int HvnWidthAt = 8;
constexpr quint8 ZtIgnored = 0xFF;
constexpr quint8 ZtKeysValid = 0x10;
constexpr int ZtKeysAt = 9;
constexpr quint8 MtkGestureReport = 0x0A;
constexpr quint8 MtkTouchReport = 0x80;

// One step of the fingers drawn, from the points touching now. Going from
// one finger to two and from two to none starts a clean canvas.
void stepFingerState(int touching, TouchState &state, FrameSink &sink)
{
    // Example: one finger drawn and two touching now clears; two drawn and none touching clears
    // too. Two Line mode keeps the canvas in both cases.
    const bool clear =
        (state.FingerState == 1 && touching == 2) || (state.FingerState == 2 && touching == 0);
    if (clear && !state.TwoLineMode)
        sink.ClearCanvas();
    // Lifting one of two fingers keeps the state at 2, so the canvas clears only when the last
    // finger lifts.
    if (state.FingerState == 2 && touching == 1)
        return;
    state.FingerState = touching;
}

// Example: not touching before and touching now gives EventDown (2); touching before and not now
// gives EventUp (4).
int eventOf(bool before, bool now)
{
    if (now)
        return before ? EventMove : EventDown;
    return before ? EventUp : EventNone;
}

quint16 bigEndian(const quint8 *p)
{
    // Example: bytes 0x01 0x2C give 300.
    return quint16(p[0] << 8 | p[1]);
}

} // namespace

// Indexes 0 and 3, and any unlisted index, take the default case.
ProtocolInfo protocolInfo(int index)
{
    switch (Protocol(index)) {
    case Protocol::Zt:
        return {11, 0x00, ParseZtFrame};
    case Protocol::MtkCy:
        return {7, 0x00, ParseMtkCyFrame};
    default:
        return {10, 0x10, ParseHvnFrame};
    }
}

void ParseHvnFrame(const quint8 *frame, TouchState &state, FrameSink &sink)
{
    // Byte 0 holds the finger count in its low three bits and the gesture code in its upper five.
    const int fingers = frame[0] & 0x07;
    const int gesture = frame[0] >> 3;
    // MultiTouch stays set across frames until a frame reports no fingers.
    if (fingers > 1)
        state.MultiTouch = true;
    // A point's first byte holds the valid flag, then X's high three bits in bits 4 to 6 and Y's
    // high three bits in bits 0 to 2. Example: 0x92 0x2C 0x58 gives X = 1 << 8 | 0x2C = 300 and Y
    // = 2 << 8 | 0x58 = 600.
    auto x = [&](int i) {
        return (frame[HvnPointAt + HvnPointSize * i] >> 4 & 0x07) << 8 |
               frame[HvnPointAt + HvnPointSize * i + 1];
    };
    auto y = [&](int i) {
        return (frame[HvnPointAt + HvnPointSize * i] & 0x07) << 8 |
               frame[HvnPointAt + HvnPointSize * i + 2];
    };
    auto valid = [&](int i) { return (frame[HvnPointAt + HvnPointSize * i] & PointValid) != 0; };
    // Gestures without a touching point still carry point 1's bytes as sent.
    if (gesture != 0)
        sink.HandleGesture(gesture, x(0), y(0));
    sink.ShowKeys(frame[1]);
    // The finger state counts the valid flags of the two points, not the finger count in byte 0.
    stepFingerState(int(valid(0)) + int(valid(1)), state, sink);
    for (int i = 0; i < 2; ++i) {
        const bool now = valid(i);
        // The event compares against the flag from the last frame, so the flag is updated only at
        // the end of the loop body.
        const int event = eventOf(state.TouchingFlags[i], now);
        if (event != EventNone) {
            quint16 px = 0, py = 0, w = 0;
            if (now) {
                px = quint16(x(i));
                py = quint16(y(i));
                w = frame[HvnWidthAt + i];
                sink.ShowPoint(i, px, py, w);
            }
            // With multi-touch and Single Point both on, points are still shown but no longer
            // stored.
            if (!(state.MultiTouch && state.SinglePoint))
                sink.StoreTouchPoint(i, px, py, w, event);
        }
        state.TouchingFlags[i] = now;
    }
    // ClearOnRelease waits for byte 0 to report no fingers, then clears once.
    if (state.ClearOnRelease && fingers == 0) {
        sink.ClearCanvas();
        state.ClearOnRelease = false;
    }
    if (fingers == 0)
        state.MultiTouch = false;
}

void ParseZtFrame(const quint8 *frame, TouchState &state, FrameSink &sink)
{
    if (frame[0] == ZtIgnored)
        return;
    // The low two bits give 0 to 3 touching points; 3 is counted as 2 for the finger state, but
    // both points are still read.
    const int touching = frame[0] & 0x03;
    stepFingerState(std::min(touching, 2), state, sink);
    // Point 1 at bytes 1 to 4, point 2 at bytes 5 to 8: X then Y, big-endian.
    for (int i = 0; i < 2; ++i) {
        const bool now = i < touching;
        const int event = eventOf(state.TouchingFlags[i], now);
        // The flag is set before the skip so a frame with no event still records the state.
        state.TouchingFlags[i] = now;
        if (event == EventNone)
            continue;
        const quint16 x = bigEndian(frame + 1 + 4 * i);
        const quint16 y = bigEndian(frame + 3 + 4 * i);
        sink.ShowPoint(i, x, y, 0);
        sink.StoreTouchPoint(i, x, y, 0, event);
    }
    // The key bits are the high nibble of byte 9, read only when byte 0 marks them valid.
    if (frame[0] & ZtKeysValid)
        sink.ShowZtKeys(frame[ZtKeysAt] >> 4);
}

int mtkCyGesture(quint8 kind, quint8 direction)
{
    // The direction byte is signed: 0x01 is positive, while 0x00 and 0x80 (-128) are not.
    const bool positive = qint8(direction) > 0;
    switch (kind) {
    case 1:
    case 2:
    case 3:
        return positive ? 11 : 12;
    case 5:
        return positive ? 5 : 6;
    case 6:
        return positive ? 3 : 4;
    default:
        return 0;
    }
}

void ParseMtkCyFrame(const quint8 *frame, TouchState &state, FrameSink &sink)
{
    if (frame[0] == MtkGestureReport) {
        // Gesture reports whose bytes 1 and 2 differ from these values are dropped without any
        // call.
        if (frame[1] != 0x03 || frame[2] != 0x38)
            return;
        if (const int code = mtkCyGesture(frame[3], frame[4]))
            sink.HandleGesture(code, 0, 0);
        return;
    }
    if (!(frame[0] & MtkTouchReport))
        return;
    const bool now = frame[0] & 0x01;
    const int event = eventOf(state.TouchingFlags[0], now);
    // Frames that are not touching, following a frame that was not touching either, return before
    // the finger state is stepped.
    if (event == EventNone)
        return;
    // Only one point is read here, so the finger state becomes 0 or 1.
    stepFingerState(int(now), state, sink);
    quint16 x = 0, y = 0;
    if (now) {
        // Coordinates take four bits from one byte and seven from the next. Example: 0x02 0x2C
        // gives 2 << 7 | 0x2C = 300.
        x = quint16((frame[1] & 0x0F) << 7 | (frame[2] & 0x7F));
        y = quint16((frame[3] & 0x0F) << 7 | (frame[4] & 0x7F));
        sink.ShowPoint(0, x, y, 0);
    }
    // An up event is stored with zero coordinates and width.
    sink.StoreTouchPoint(0, x, y, 0, event);
    state.TouchingFlags[0] = now;
}

} // namespace qvx::canvas
