/*
 * Turns one frame of a slot into calls on a TouchSink, chosen by the slot's output kind. Absolute
 * frames carry key bits, a gesture code and two point groups, while PS/2 packets and UART bytes
 * move point 1 relatively. Each slot's SlotTouchState keeps what spans frames: the previous
 * touching flags, the gesture skip, the pending release clear and a half-read UART packet.
 * ParseHvnFrame first copies the frame into a zero-filled buffer, so every parser reads a fixed
 * size.
 */
#include "touchview/touchframe.h"

#include <algorithm>

namespace qvx::touchview {

void SlotTouchState::ResetTouchPoints()
{
    touching.fill(false);
    for (int i = 0; i < Points; ++i) {
        TouchPoint &p = points[size_t(i)];
        p.x = p.y = p.prevX = p.prevY = 0;
        p.event = EventUp;
        p.colour = i == 0   ? Colour::Red
                   : i == 1 ? Colour::Blue
                   : i == 2 ? Colour::Green
                            : Colour::Black;
    }
}

void ShowKeys(quint8 bits, int slot, TouchSink &sink)
{
    // Bit k-1 is key k: bits 0x05 press keys 1 and 3 and release the rest, and each call reports
    // all eight keys.
    for (int k = 1; k <= 8; ++k)
        sink.SetKeyShapeColor(k, slot, bits & (1u << (k - 1)));
}

int Ps2Movement(quint8 byte, bool sign)
{
    // With the sign bit the byte's complement is negated: 0xFB gives 0xFA, inverted 0x05, so -5.
    // Without the sign bit the byte is taken as it is.
    return sign ? -int(quint8(~quint8(byte - 1))) : int(byte);
}

namespace {

constexpr int AbsoluteFrame = 10;
constexpr int GroupAt = 2, GroupSize = 4;

void parseAbsolute(const quint8 *f, SlotTouchState &s, TouchSink &sink)
{
    ShowKeys(f[1], s.slot, sink);
    // The first byte holds the finger count in its low three bits and a gesture code above them.
    const int fingers = f[0] & 7;
    if (fingers == 0)
        s.gestureSkip = false;
    if (const int code = f[0] >> 3; code != 0) {
        if (code == ClearGesture)
            s.clearOnRelease = true;
        sink.HandleGesture(code, s.slot);
        s.gestureSkip = true;
        return;
    }
    if (s.gestureSkip)
        return;
    for (int i = 0; i < 2; ++i) {
        const quint8 *g = f + GroupAt + GroupSize * i;
        const bool before = s.touching[size_t(i)];
        const bool now = g[0] & 0x80;
        // Down when the point starts touching, move while it stays, up when it stops; a point that
        // neither touched nor touches gives 0 and nothing is drawn.
        const int event = !before && now  ? EventDown
                          : before && now ? EventMove
                          : before        ? EventUp
                                          : 0;
        int x = 0, y = 0, width = 0;
        if (now) {
            // Bits 4-6 of the group's first byte are x's high bits and bits 0-2 are y's: a first
            // byte of 0x92 with bytes 0x10 and 0x20 gives x = 256 + 16 = 272 and y = 512 + 32 =
            // 544, and bit 7 says it touches.
            x = ((g[0] >> 4) & 7) * 256 + g[1];
            y = (g[0] & 7) * 256 + g[2];
            // The width of each point is its group's last byte.
            width = g[3];
            sink.ShowPointText(i, x, y, width);
        }
        if (event != 0) {
            TouchPoint &p = s.points[size_t(i)];
            p.active = 1;
            p.event = event;
            if (event != EventUp) {
                p.x = float(x);
                p.y = float(y);
                p.width = width;
            }
            sink.DrawTouchPoint(p, i, s.slot);
        }
        s.touching[size_t(i)] = now;
    }
    // Checked after the points, so their up events are drawn before the image is cleared.
    if (s.clearOnRelease && fingers == 0) {
        sink.ClearCanvas(s.slot);
        s.clearOnRelease = false;
    }
}

void parsePs2(const quint8 *packet, SlotTouchState &s, TouchSink &sink)
{
    s.gestureSkip = false;
    const quint8 b = packet[0];
    const int dx = Ps2Movement(packet[1], b & 0x10);
    const int dy = Ps2Movement(packet[2], b & 0x20);
    const bool left = b & 1, right = b & 2, middle = b & 4;
    sink.ApplyRelativeMove(s.points[0], dx, dy, left, s.slot);
    sink.SetKeyShapeColor(1, s.slot, left);
    sink.SetKeyShapeColor(2, s.slot, middle);
    sink.SetKeyShapeColor(3, s.slot, right);
}

// Six bits of two's complement.
int uartMovement(quint8 byte)
{
    const int v = byte & 0x3F;
    // Bit 5 is the sign: 0x3F gives -1 and 0x21 gives -31.
    return v & 0x20 ? v - 64 : v;
}

void parseUart(quint8 b, SlotTouchState &s, TouchSink &sink)
{
    if (s.uartState == 0) {
        // Only a byte with bits 0-3 and 6 set and bit 7 clear starts a packet; other bytes are
        // dropped until one does.
        if ((b & 0xCF) != 0x4F)
            return;
        s.uartPacket[0] = b;
        s.uartState = 1;
        return;
    }
    // One byte comes per frame, so a packet is gathered across three frames.
    s.uartPacket[size_t(s.uartState++)] = b;
    if (s.uartState < 3)
        return;
    s.uartState = 0;
    const bool left = s.uartPacket[0] & 0x20;
    const bool key3 = s.uartPacket[0] & 0x10;
    const int dx = uartMovement(s.uartPacket[1]);
    const int dy = uartMovement(s.uartPacket[2]);
    s.gestureSkip = false;
    sink.ApplyRelativeMove(s.points[0], dx, dy, left, s.slot);
    s.uartPacket = {0, 0, 0};
    sink.SetKeyShapeColor(1, s.slot, left);
    sink.SetKeyShapeColor(3, s.slot, key3);
}

} // namespace

void ParseHvnFrame(const quint8 *frame, int length, const FrameFormat &format,
                   SlotTouchState &state, TouchSink &sink)
{
    // A short frame reads as if the buffer behind it were zero, as the
    // reading thread's buffer is.
    std::array<quint8, AbsoluteFrame + 1> f{};
    std::copy_n(frame, std::clamp(length, 0, int(f.size())), f.begin());
    switch (format.output) {
    case Output::Raw:
        parseAbsolute(f.data(), state, sink);
        break;
    case Output::Ps2:
        parsePs2(f.data() + (format.ps2Remote ? 1 : 0), state, sink);
        break;
    case Output::Uart:
        parseUart(f[0], state, sink);
        break;
    default:
        break;
    }
}

} // namespace qvx::touchview
