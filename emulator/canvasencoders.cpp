/*
 * Packs a TouchState into the fixed-size frames of three protocols. Each coordinate is clamped to
 * 0..0x7FF, 11 bits, before it is split into fields, and any byte no field fills stays zero.
 */
#include "emulator/canvasencoders.h"

#include <algorithm>

namespace qvx::emulator {

namespace {

constexpr int MaxCoordinate = 0x7FF;

int clamped(int v)
{
    return std::clamp(v, 0, MaxCoordinate);
}

} // namespace

QByteArray CanvasHvnEncoder::encode(const TouchState &state)
{
    QByteArray f(FrameBytes, '\0');
    f[0] = char((state.gesture & 0x1F) << 3 | state.touching());
    f[1] = char(state.keys);
    // Only the first two fingers get point groups. A finger that is not touching leaves its group
    // and width byte zero.
    for (int i = 0; i < 2; ++i) {
        const TouchState::Finger &finger = state.fingers[size_t(i)];
        if (!finger.touching)
            continue;
        const int x = clamped(finger.x), y = clamped(finger.y);
        // E.g. x 0x345 and y 0x1A2 give 0x80 | 3 << 4 | 1 = 0xB1, then 0x45 and 0xA2.
        f[2 + 3 * i] = char(0x80 | (x >> 8) << 4 | y >> 8);
        f[3 + 3 * i] = char(x & 0xFF);
        f[4 + 3 * i] = char(y & 0xFF);
        f[8 + i] = char(std::clamp(finger.width, 0, 255));
    }
    return f;
}

QByteArray ZtEncoder::encode(const TouchState &state)
{
    QByteArray f(FrameBytes, '\0');
    int n = 0;
    for (const TouchState::Finger &finger : state.fingers) {
        if (!finger.touching)
            continue;
        const int x = clamped(finger.x), y = clamped(finger.y);
        // Touching fingers are packed from point 1 on, whatever their slot, and n counts them.
        const int at = 1 + 4 * n++;
        f[at] = char(x >> 8);
        f[at + 1] = char(x & 0xFF);
        f[at + 2] = char(y >> 8);
        f[at + 3] = char(y & 0xFF);
    }
    f[0] = char(0x10 | n);
    f[9] = char((state.keys & 0x0F) << 4);
    return f;
}

QByteArray MtkCyEncoder::encode(const TouchState &state)
{
    QByteArray f(FrameBytes, '\0');
    // Kind and direction of the gestures the controller reports.
    struct Report {
        int code;
        quint8 kind, direction;
    };
    static constexpr Report gestures[] = {{11, 1, 0x01}, {12, 1, 0xFF}, {5, 5, 0x01},
                                          {6, 5, 0xFF},  {3, 6, 0x01},  {4, 6, 0xFF}};
    for (const Report &g : gestures) {
        // A known gesture code replaces the point frame entirely.
        if (g.code == state.gesture) {
            f[0] = 0x0A;
            f[1] = 0x03;
            f[2] = 0x38;
            f[3] = char(g.kind);
            f[4] = char(g.direction);
            return f;
        }
    }
    const TouchState::Finger &finger = state.fingers[0];
    const int x = clamped(finger.x), y = clamped(finger.y);
    f[0] = char(0x80 | (finger.touching ? 1 : 0));
    if (finger.touching) {
        // E.g. x 0x345 splits into 0x345 >> 7 = 6 and 0x345 & 0x7F = 0x45.
        f[1] = char(x >> 7);
        f[2] = char(x & 0x7F);
        f[3] = char(y >> 7);
        f[4] = char(y & 0x7F);
    }
    return f;
}

} // namespace qvx::emulator
