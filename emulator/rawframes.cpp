/*
 * Produces the emulated sensor block from a RawFrameScript with no state beyond a frame counter.
 * value derives channel c in frame k from its idle value, the deepest active touch and hashed
 * noise. read numbers each call as the next frame and packs the 32 channels big-endian, as raw
 * values or as idle minus raw.
 */
#include "emulator/rawframes.h"

#include <algorithm>

namespace qvx::emulator {

namespace {
// A small integer hash: the noise of a channel in a frame without any state.
quint32 mix(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}
} // namespace

quint16 RawFrames::value(int channel, int k) const
{
    const quint16 idle = m_script.idle[size_t(channel)];
    const quint32 bit = quint32(1) << channel;
    // A broken channel gets neither drops nor noise.
    if (m_script.broken & bit)
        return idle;
    int drop = 0;
    for (const auto &t : m_script.touches) {
        if ((t.channels & bit) && k >= t.from && k < t.from + t.frames)
            drop = std::max(drop, t.drop);
    }
    int noise = 0;
    if (m_script.noise > 0) {
        // Because channel is below 32, k * 32 + channel differs for every frame and channel pair.
        const quint32 h = mix(m_script.noiseSeed ^ mix(quint32(k) * 32u + quint32(channel)));
        // With noise 4: h % 9 lies in 0 to 8, minus 4 gives -4 to +4.
        noise = int(h % quint32(2 * m_script.noise + 1)) - m_script.noise;
    }
    return quint16(std::clamp(int(idle) - drop + noise, 0, 0xFFFF));
}

QByteArray RawFrames::readOffPage(int count)
{
    QByteArray out(std::max(count, 0), '\0');
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(i % 2 == 0 ? WrongPageValue >> 8 : WrongPageValue & 0xFF);
    return out;
}

QByteArray RawFrames::read(int count, Output output)
{
    // The first read is frame 0, and a read of 0 bytes still uses up a frame.
    const int k = m_frames++;
    QByteArray frame(FrameBytes, '\0');
    for (int c = 0; c < RawFrameScript::Channels; ++c) {
        const int raw = value(c, k);
        // Idle 500 and raw 350 give a delta of 150; noise above idle gives 0.
        const int v = output == Output::Raw ? raw : std::max(0, m_script.idle[size_t(c)] - raw);
        frame[2 * c] = char(v >> 8);
        frame[2 * c + 1] = char(v);
    }
    QByteArray out(std::max(count, 0), '\0');
    // A shorter read cuts the frame off; a longer one keeps zeros past byte 63.
    std::copy_n(frame.constBegin(), std::min<qsizetype>(out.size(), FrameBytes), out.begin());
    return out;
}

} // namespace qvx::emulator
