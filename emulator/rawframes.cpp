#include "emulator/rawframes.h"

#include <algorithm>

namespace qvx::emulator {

quint16 RawFrames::value(int channel, int k) const
{
    const quint16 idle = m_script.idle[size_t(channel)];
    const quint32 bit = quint32(1) << channel;
    if (m_script.broken & bit)
        return idle;
    int drop = 0;
    for (const auto &t : m_script.touches) {
        if ((t.channels & bit) && k >= t.from && k < t.from + t.frames)
            drop = std::max(drop, t.drop);
    }
    return quint16(std::clamp(int(idle) - drop, 0, 0xFFFF));
}

QByteArray RawFrames::read(int count, Output output)
{
    const int k = m_frames++;
    QByteArray frame(FrameBytes, '\0');
    for (int c = 0; c < RawFrameScript::Channels; ++c) {
        const int raw = value(c, k);
        const int v = output == Output::Raw ? raw : std::max(0, m_script.idle[size_t(c)] - raw);
        frame[2 * c] = char(v >> 8);
        frame[2 * c + 1] = char(v);
    }
    QByteArray out(std::max(count, 0), '\0');
    std::copy_n(frame.constBegin(), std::min<qsizetype>(out.size(), FrameBytes), out.begin());
    return out;
}

} // namespace qvx::emulator
