/*
 * Builds the tune memory a finished self-tune leaves. finish() copies the configuration header
 * from flash, writes the per-channel and per-crossing results from the tables into blocks A and B,
 * stores both blocks back in flash, then copies them into tune memory. The constructor fills the
 * tables with default values, which tests may change through channel() and crossing() before
 * calling finish().
 */
#include "emulator/tunemodel.h"

#include <algorithm>

namespace qvx::emulator {

namespace {
// Places in block A besides those of the configuration page.
constexpr int ModeBitsAt = 54, P1At = 0x80, P2At = 0xA0, P3At = 0xC0, M3At = 0x100;
// Places in block B.
constexpr int M1At = 0x000, M2At = 0x100;
constexpr int ScanShift = 5;
constexpr quint8 ScanMask = 0x03;
constexpr quint8 M2ChannelBit = 0x20;
} // namespace

TuneChannel TuneModel::defaultChannel(int c)
{
    // Channel 3, for example, gets count 19, offset 0x73 and baseline 495; the count cycles
    // through 16-19.
    return {quint8(16 + c % 4), quint8(0x70 + c), quint16(492 + c)};
}

TuneCrossing TuneModel::defaultCrossing(int i)
{
    return {quint8(i % 32), quint8(0x40 + i % 64), quint8(150 + i % 32)};
}

TuneModel::TuneModel()
{
    for (int c = 0; c < Channels; ++c)
        m_channels[size_t(c)] = defaultChannel(c);
    for (int i = 0; i < Crossings; ++i)
        m_crossings[size_t(i)] = defaultCrossing(i);
}

void TuneModel::finish(ModuleMemory &memory)
{
    std::array<quint8, BlockSize> a{};
    std::array<quint8, BlockSize> b{};
    const auto config = memory.flash.begin() + ModuleMemory::ConfigBlock;
    std::copy_n(config, HeaderSize, a.begin());

    // Only the channels and crossings the configuration names are tuned.
    const int xch = a[XChAt], ych = a[YChAt], kch = a[KChAt];
    // Counts are capped at the table sizes so no index leaves them; 20 X and 20 Y channels give
    // 400 crossings, cut to 256.
    const int channels = std::min(xch + ych + kch, int(Channels));
    const int crossings = std::min(xch * ych, int(Crossings));
    // Scan mode sits in bits 5-6 of the mode byte; mode 2 makes every channel report its closedP1
    // count.
    const bool scanTwo = ((a[ModeBitsAt] >> ScanShift) & ScanMask) == 2;
    for (int c = 0; c < channels; ++c) {
        const TuneChannel &ch = m_channels[size_t(c)];
        if (m_m2Channels.test(size_t(c)))
            a[size_t(ChannelBytesAt + c)] |= M2ChannelBit;
        a[size_t(P1At + c)] = scanTwo ? ch.closedP1 : ch.p1;
        a[size_t(P2At + c)] = ch.p2;
        // Baselines are stored big-endian, two bytes per channel.
        a[size_t(P3At + 2 * c)] = quint8(ch.p3 >> 8);
        a[size_t(P3At + 2 * c + 1)] = quint8(ch.p3);
    }
    for (int i = 0; i < crossings; ++i) {
        const TuneCrossing &x = m_crossings[size_t(i)];
        a[size_t(M3At + i)] = x.m3;
        b[size_t(M1At + i)] = x.m1;
        b[size_t(M2At + i)] = x.m2;
    }

    std::copy(a.begin(), a.end(), config);
    std::copy(b.begin(), b.end(), memory.flash.begin() + ModuleMemory::TuneBlockB);
    if (m_wrongHeaders > 0) {
        --m_wrongHeaders;
        ++a[XChAt];
    }
    std::copy(a.begin(), a.end(), memory.tune.begin());
    std::copy(b.begin(), b.end(), memory.tune.begin() + BlockSize);
    ++m_finished;
}

} // namespace qvx::emulator
