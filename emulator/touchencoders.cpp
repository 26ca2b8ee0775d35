/*
 * Turns touch states into the bytes each frame reports. The absolute format packs both fingers
 * directly. The PS/2 and UART formats share RelativeMotion, which adds up finger-1 movement in
 * image pixels and hands it out clamped to what one packet holds, keeping the remainder for later
 * frames. Because relative encoders keep state, each one must see every frame in order.
 * makeEncoder creates a fresh encoder per output.
 */
#include "emulator/touchencoders.h"

#include <algorithm>

namespace qvx::emulator {

namespace {
constexpr int Ps2Limit = 255;
constexpr int UartLimit = 31; // 6-bit two's complement, kept symmetric
constexpr quint8 Ps2Ack = 0xFA;
constexpr quint8 Ps2AlwaysOne = 0x08;
constexpr quint8 UartMarker = 0x4F;
} // namespace

QByteArray AbsoluteEncoder::encode(const TouchState &state)
{
    QByteArray f(FrameBytes, '\0');
    // Gesture 2 with one finger down gives (2 << 3) | 1 = 0x11.
    f[0] = char((std::clamp(state.gesture, 0, 31) << 3) | state.touching());
    f[1] = char(state.keys);
    for (int i = 0; i < 2; ++i) {
        const auto &p = state.fingers[size_t(i)];
        // A lifted finger leaves its four bytes zero, so its touching bit is clear.
        if (!p.touching)
            continue;
        // X 1500 (0x5DC) gives 0x50 in the high nibble of the group's first byte and 0xDC as the
        // low byte.
        const int x = std::clamp(p.x, 0, 2047);
        const int y = std::clamp(p.y, 0, 2047);
        const int at = 2 + 4 * i;
        f[at] = char(0x80 | ((x >> 8) << 4) | (y >> 8));
        f[at + 1] = char(x & 0xFF);
        f[at + 2] = char(y & 0xFF);
        f[at + 3] = char(std::clamp(p.width, 0, 255));
    }
    return f;
}

void RelativeMotion::follow(const TouchState &state)
{
    const auto &now = state.fingers[0];
    // Movement counts only while the finger stays down across two frames, so touching down again
    // elsewhere never reports a jump.
    if (now.touching && m_last.touching) {
        // Each position is scaled to pixels before subtracting. With width 1280 and image width
        // 360, x 100 maps to 28 and x 110 maps to 30, a move of 2.
        m_dx += px(now.x) - px(m_last.x);
        m_dy += py(now.y) - py(m_last.y);
    }
    m_last = now;
}

std::pair<int, int> RelativeMotion::take(int limit)
{
    // A sum of 300 with limit 255 gives 255 now and leaves 45 for the next packet.
    const int dx = std::clamp(m_dx, -limit, limit);
    const int dy = std::clamp(m_dy, -limit, limit);
    m_dx -= dx;
    m_dy -= dy;
    return {dx, dy};
}

std::array<quint8, 3> Ps2Encoder::packet(int dx, int dy, bool left, bool middle, bool right)
{
    // The movement bytes are the low 8 bits in two's complement; for example -5 gives 0xFB and
    // sets sign bit 4.
    quint8 b0 = Ps2AlwaysOne | quint8(left) | quint8(right) << 1 | quint8(middle) << 2;
    if (dx < 0)
        b0 |= 0x10;
    if (dy < 0)
        b0 |= 0x20;
    return {b0, quint8(dx & 0xFF), quint8(dy & 0xFF)};
}

QByteArray Ps2Encoder::encode(const TouchState &state)
{
    m_motion.follow(state);
    const auto [dx, dy] = m_motion.take(Ps2Limit);
    const auto p = packet(dx, dy, state.fingers[0].touching || (state.keys & 1), state.keys & 2,
                          state.keys & 4);
    QByteArray f(m_frameBytes, '\0');
    int at = 0;
    // Packet bytes that do not fit after the acknowledge are dropped.
    if (m_remote)
        f[at++] = char(Ps2Ack);
    for (quint8 b : p) {
        if (at < f.size())
            f[at++] = char(b);
    }
    return f;
}

QByteArray UartEncoder::encode(const TouchState &state)
{
    m_motion.follow(state);
    QByteArray f(FrameBytes, '\0');
    // A new packet is built only once all three bytes of the last one are out; motion keeps adding
    // up in the meantime.
    if (m_sent == 3) {
        const int buttons =
            int(state.fingers[0].touching || (state.keys & 1)) | int(bool(state.keys & 4)) << 1;
        const auto [dx, dy] = m_motion.take(UartLimit);
        // When there is nothing new, the byte is 0 and m_sent stays at 3.
        if (dx == 0 && dy == 0 && buttons == m_buttons)
            return f;
        m_buttons = buttons;
        m_packet = {quint8(UartMarker | (buttons & 1) << 5 | (buttons >> 1) << 4),
                    quint8(dx & 0x3F), quint8(dy & 0x3F)};
        m_sent = 0;
    }
    f[0] = char(m_packet[size_t(m_sent++)]);
    return f;
}

std::unique_ptr<FrameEncoder> makeEncoder(TouchOutput output, const SensorSize &size)
{
    switch (output) {
    case TouchOutput::Absolute:
        break;
    case TouchOutput::Ps2:
        return std::make_unique<Ps2Encoder>(size, true, AbsoluteEncoder::FrameBytes);
    case TouchOutput::Uart:
        return std::make_unique<UartEncoder>(size);
    case TouchOutput::Ps2Remote:
        return std::make_unique<Ps2Encoder>(size, true, 8);
    case TouchOutput::Ps2Stream:
        return std::make_unique<Ps2Encoder>(size, false, 8);
    }
    // Absolute, and any value not listed above, gives the absolute encoder.
    return std::make_unique<AbsoluteEncoder>();
}

} // namespace qvx::emulator
