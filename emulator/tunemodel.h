#pragma once

#include "emulator/modulememory.h"

#include <QtGlobal>
#include <array>
#include <bitset>

namespace qvx::emulator {

// Self-capacitance results of one channel.
struct TuneChannel {
    quint8 p1;           // count in the low five bits
    quint8 p2;           // offset
    quint16 p3;          // baseline
    quint8 closedP1 = 5; // count when tuned in scan mode 2 (a closed FPC)
};

// Mutual results of one crossing of an X and a Y channel.
struct TuneCrossing {
    quint8 m1; // count
    quint8 m2; // offset
    quint8 m3; // baseline / 4
};

// What the controller's self-tune leaves behind. Tune memory holds block A
// (0x000-0x1FF) then block B (0x200-0x3FF); block A starts with the
// configuration page from flash, so its header echoes what the station wrote.
// Values come from per-channel and per-crossing tables that tests may change.
class TuneModel {
public:
    static constexpr int Channels = 32;
    static constexpr int Crossings = 256;
    static constexpr int BlockSize = 512;
    static constexpr int HeaderSize = 128;
    // Places in the configuration page: channel counts, then one byte per channel.
    static constexpr int XChAt = 3, YChAt = 4, KChAt = 5, ChannelBytesAt = 0x0A;
    // A configuration tuned in scan mode 2 (the FPC close test) counts 5 everywhere.
    static constexpr quint8 NoMutualStatus = 0x32;

    // Values that pass the station's fixed limits: counts 16-19, offsets
    // 0x70-0x8F, baselines 492-523 around the usual reference 512, mutual
    // baselines 600-724.
    static TuneChannel defaultChannel(int c);
    static TuneCrossing defaultCrossing(int i);

    TuneModel();

    // Checked: c below 32, i below 256.
    TuneChannel &channel(int c) { return m_channels.at(size_t(c)); }
    const TuneChannel &channel(int c) const { return m_channels.at(size_t(c)); }
    TuneCrossing &crossing(int i) { return m_crossings.at(size_t(i)); }
    const TuneCrossing &crossing(int i) const { return m_crossings.at(size_t(i)); }

    // Channel c's channel byte in block A gets bit 0x20 (an m2-kind channel)
    // whatever the configuration says.
    void setM2Channel(int c, bool m2 = true) { m_m2Channels.set(size_t(c), m2); }

    // The next k tunes report a header whose X channel count is one too many.
    // Only the tune memory carries it; flash keeps the configuration as written.
    void setWrongHeaderTunes(int k) { m_wrongHeaders = k; }
    // Firmware without mutual sensing: every touch firmware's status reads
    // 0x32 where it would read ready, from its boot on; the autotune firmware
    // reads ready.
    void setNoMutual(bool on) { m_noMutual = on; }
    bool noMutual() const { return m_noMutual; }
    // A started tune never ends: the status stays busy.
    void setNeverReady(bool on) { m_neverReady = on; }
    bool neverReady() const { return m_neverReady; }

    // One finished tune: fills the tune memory and stores block A at flash
    // 0x3E00 and block B at 0x3C00.
    void finish(ModuleMemory &memory);
    int tunesFinished() const { return m_finished; }

private:
    std::array<TuneChannel, Channels> m_channels;
    std::array<TuneCrossing, Crossings> m_crossings;
    std::bitset<Channels> m_m2Channels;
    int m_wrongHeaders = 0;
    bool m_noMutual = false;
    bool m_neverReady = false;
    int m_finished = 0;
};

} // namespace qvx::emulator
