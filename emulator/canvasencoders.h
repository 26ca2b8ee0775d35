#pragma once

#include "emulator/touchencoders.h"

namespace qvx::emulator {

// The frames of the modules Marquill reads, one encoder per protocol of its
// "Cmd Protocol:" list.

// "HVN" and "Innolux CY", 10 bytes: gesture code (bits 7-3) and fingers
// touching (bits 2-0), key bits, then two 3-byte point groups: touching
// bit 7, X bits 10-8 in bits 6-4, Y bits 10-8 in bits 2-0; X low byte; Y
// low byte. The widths of points 1 and 2 follow in bytes 8 and 9.
class CanvasHvnEncoder final : public FrameEncoder {
public:
    static constexpr int FrameBytes = 10;
    QByteArray encode(const TouchState &state) override;
};

// "ZT", 11 bytes: the number of touching points (bits 1-0) and 0x10 for
// the key states; X and Y of each touching point, big-endian, point 1 at
// bytes 1 to 4 and point 2 at bytes 5 to 8; keys 0 to 3 in bits 4 to 7 of
// byte 9. No gestures.
class ZtEncoder final : public FrameEncoder {
public:
    static constexpr int FrameBytes = 11;
    QByteArray encode(const TouchState &state) override;
};

// "MTK CY", 7 bytes: for the gestures it knows, 0A 03 38, the gesture's kind
// and its direction as a signed byte; else finger 1: 0x80 | touching, X bits
// 10-7, X bits 6-0, Y bits 10-7, Y bits 6-0. No keys.
class MtkCyEncoder final : public FrameEncoder {
public:
    static constexpr int FrameBytes = 7;
    QByteArray encode(const TouchState &state) override;
};

} // namespace qvx::emulator
