#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <memory>

namespace qvx::emulator {

// What touches the module at one moment, in sensor units.
struct TouchState {
    struct Finger {
        bool touching = false;
        int x = 0;
        int y = 0;
        int width = 0;
        bool operator==(const Finger &) const = default;
    };
    std::array<Finger, 2> fingers;
    quint8 keys = 0; // bit k: key k pressed
    int gesture = 0; // a gesture the next frame reports; 0 none

    int touching() const { return int(fingers[0].touching) + int(fingers[1].touching); }
    bool operator==(const TouchState &) const = default;
};

// Turns the touch state of each frame into the bytes the module reports for
// it, in one output format. Called once per frame, in order, so that
// relative formats can report the movement since the frame before.
class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    virtual QByteArray encode(const TouchState &state) = 0;
};

// The sensor's size in its own units, and the image that relative formats
// move on (their movement is in image pixels).
struct SensorSize {
    int width = 1280;
    int height = 768;
    int imageWidth = 360;
    int imageHeight = 225;
};

// 10 bytes: gesture code (bits 7-3) and finger count (bits 2-0), key bits,
// then two 4-byte point groups: touching bit 7, X bits 10-8 in bits 6-4, Y
// bits 10-8 in bits 2-0; X low byte; Y low byte; width.
class AbsoluteEncoder final : public FrameEncoder {
public:
    static constexpr int FrameBytes = 10;
    QByteArray encode(const TouchState &state) override;
};

// Movement of finger 1 between frames while it stays down, in image pixels,
// carried over to later frames where it exceeds what one packet holds.
class RelativeMotion {
public:
    explicit RelativeMotion(const SensorSize &size) : m_size(size) {}
    void follow(const TouchState &state);
    // Up to `limit` pixels of what is still to be reported, each way.
    std::pair<int, int> take(int limit);

private:
    int px(int x) const { return x * m_size.imageWidth / std::max(m_size.width, 1); }
    int py(int y) const { return y * m_size.imageHeight / std::max(m_size.height, 1); }

    SensorSize m_size;
    TouchState::Finger m_last;
    int m_dx = 0;
    int m_dy = 0;
};

// A PS/2 mouse packet: buttons (left = finger 1 down or key 0, right = key 2,
// middle = key 1), bit 3 set, X and Y signs in bits 4 and 5; X and Y
// movement. Y grows downward, as the sensor's does. In remote mode the
// packet follows the device's 0xFA acknowledge.
class Ps2Encoder final : public FrameEncoder {
public:
    Ps2Encoder(const SensorSize &size, bool remote, int frameBytes)
        : m_motion(size), m_remote(remote), m_frameBytes(frameBytes)
    {
    }
    QByteArray encode(const TouchState &state) override;
    // The three packet bytes for a movement and buttons.
    static std::array<quint8, 3> packet(int dx, int dy, bool left, bool middle, bool right);

private:
    RelativeMotion m_motion;
    bool m_remote;
    int m_frameBytes;
};

// The UART output: one byte per frame (byte 0 of a 10-byte frame), a packet
// of three bytes: 0x4F | left << 5 | key 3 << 4, then 6-bit X and Y
// movement. A packet goes out when finger 1 moved or a button changed;
// between packets the byte is 0.
class UartEncoder final : public FrameEncoder {
public:
    static constexpr int FrameBytes = 10;
    explicit UartEncoder(const SensorSize &size) : m_motion(size) {}
    QByteArray encode(const TouchState &state) override;

private:
    RelativeMotion m_motion;
    std::array<quint8, 3> m_packet{};
    int m_sent = 3; // packet bytes already out
    int m_buttons = 0;
};

// The outputs an emulated module has.
enum class TouchOutput {
    Absolute,  // the 10-byte frame at register 0x10
    Ps2,       // PS/2 packets in the 10-byte frame (remote layout)
    Uart,      // one UART byte per 10-byte frame
    Ps2Remote, // a PS/2 device behind the bridge, remote mode: 0xFA, packet
    Ps2Stream, // the same in stream mode: the packet alone
};

std::unique_ptr<FrameEncoder> makeEncoder(TouchOutput output, const SensorSize &size);

} // namespace qvx::emulator
