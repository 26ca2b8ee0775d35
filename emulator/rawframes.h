#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <array>

namespace qvx::emulator {

// What the module's sensor channels do, frame by frame.
struct RawFrameScript {
    static constexpr int Channels = 32;
    static constexpr quint16 DefaultIdle = 500;
    static constexpr int DefaultDrop = 200;
    static constexpr quint32 AllChannels = 0xFFFFFFFF;

    // A finger on the panel: from frame `from` (counted from 0 over every
    // frame read) for `frames` frames, the raw value of every intact channel
    // in `channels` (bit c = channel c) lies `drop` below its idle value.
    struct Touch {
        int from = 0;
        int frames = 0;
        int drop = DefaultDrop;
        quint32 channels = AllChannels;
    };

    RawFrameScript() { idle.fill(DefaultIdle); }

    std::array<quint16, Channels> idle;
    quint32 broken = 0; // bit c: channel c is open or shorted and never drops
    QList<Touch> touches;
    // Every value of every frame moves by up to `noise` either way, the same
    // for the same seed, channel and frame.
    int noise = 0;
    quint32 noiseSeed = 0;
};

// The 64-byte value block behind register 0x40: one 16-bit big-endian value
// per channel, raw counts or deltas against the idle values. Every read is
// the next frame.
class RawFrames {
public:
    static constexpr quint8 Register = 0x40;
    static constexpr int FrameBytes = 2 * RawFrameScript::Channels;
    // What a read of the block gives while the controller is on another
    // report page: no sensor would ever read this.
    static constexpr quint16 WrongPageValue = 0xDEAD;

    enum class Output { Raw, Delta };

    void setScript(const RawFrameScript &script) { m_script = script; }
    const RawFrameScript &script() const { return m_script; }

    // count bytes of the next frame; bytes past the block read 0.
    QByteArray read(int count, Output output);
    // count bytes of WrongPageValue; no frame is used up.
    static QByteArray readOffPage(int count);
    // Frames read so far.
    int frames() const { return m_frames; }
    // Raw value of a channel in frame k.
    quint16 value(int channel, int k) const;

private:
    RawFrameScript m_script;
    int m_frames = 0;
};

} // namespace qvx::emulator
