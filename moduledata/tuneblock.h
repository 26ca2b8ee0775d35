#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>

namespace qvx::moduledata {

// Byte places of tune block A.
namespace TuneAt {
constexpr int XCh = 3, YCh = 4, KCh = 5, ChannelBytes = 0x0A, P1 = 0x80, P2 = 0xA0, P3 = 0xC0,
              M3 = 0x100;
// Block B.
constexpr int M1 = 0x000, M2 = 0x100;
} // namespace TuneAt

// A channel whose channel byte has bit 0x20 set counts in the m2 group, else in
// the m1 group. (Not the mutual tables m1 and m2 of block B.)
enum class ChannelKind { M1, M2 };
constexpr uint8_t M2ChannelBit = 0x20;
constexpr ChannelKind channelKind(uint8_t channelByte)
{
    return (channelByte & M2ChannelBit) ? ChannelKind::M2 : ChannelKind::M1;
}

// The bytes of one 512-byte tune block. Every access is checked: a place
// outside the block, a channel beyond 31 or a crossing beyond 255 throws
// std::out_of_range instead of reading a neighbouring field.
class TuneBlockBytes {
public:
    static constexpr int Size = 512;
    static constexpr int Channels = 32;   // per-channel tables
    static constexpr int Crossings = 256; // mutual tables

    uint8_t byte(int at) const { return m_bytes.at(index(at)); }
    void setByte(int at, uint8_t v) { m_bytes.at(index(at)) = v; }
    // Copies `data` to `at` onwards; the whole of it must fit.
    void assign(int at, QByteArrayView data);
    QByteArray toByteArray() const;
    const std::array<uint8_t, Size> &bytes() const { return m_bytes; }
    void clear() { m_bytes.fill(0); }

protected:
    static int channelAt(int table, int c);
    static int crossingAt(int table, int i);

private:
    static size_t index(int at);
    std::array<uint8_t, Size> m_bytes{};
};

// Block A: the controller's configuration page (first 128 bytes) and the
// self-capacitance results. Flash 0x3E00; result image offset 15872.
class TuneBlockA : public TuneBlockBytes {
public:
    uint8_t XCh() const { return byte(TuneAt::XCh); }
    uint8_t YCh() const { return byte(TuneAt::YCh); }
    uint8_t KCh() const { return byte(TuneAt::KCh); }

    uint8_t channelByte(int c) const { return byte(channelAt(TuneAt::ChannelBytes, c)); }
    void setChannelByte(int c, uint8_t v) { setByte(channelAt(TuneAt::ChannelBytes, c), v); }
    ChannelKind kind(int c) const { return channelKind(channelByte(c)); }

    // The count is the low five bits of p1's byte.
    uint8_t p1(int c) const { return p1Byte(c) & 0x1f; }
    uint8_t p1Byte(int c) const { return byte(channelAt(TuneAt::P1, c)); }
    void setP1Byte(int c, uint8_t v) { setByte(channelAt(TuneAt::P1, c), v); }
    // Offset.
    uint8_t p2(int c) const { return byte(channelAt(TuneAt::P2, c)); }
    void setP2(int c, uint8_t v) { setByte(channelAt(TuneAt::P2, c), v); }
    // Baseline, 16-bit big-endian.
    uint16_t p3(int c) const;
    void setP3(int c, uint16_t v);
    // Mutual baseline of crossing i divided by 4; crossing of X channel x and
    // Y channel y is x * YCh + y.
    uint8_t m3(int i) const { return byte(crossingAt(TuneAt::M3, i)); }
    void setM3(int i, uint8_t v) { setByte(crossingAt(TuneAt::M3, i), v); }
};

// Block B: the mutual counts and offsets. Flash 0x3C00; result image offset 15360.
class TuneBlockB : public TuneBlockBytes {
public:
    uint8_t m1(int i) const { return byte(crossingAt(TuneAt::M1, i)); }
    void setM1(int i, uint8_t v) { setByte(crossingAt(TuneAt::M1, i), v); }
    uint8_t m2(int i) const { return byte(crossingAt(TuneAt::M2, i)); }
    void setM2(int i, uint8_t v) { setByte(crossingAt(TuneAt::M2, i), v); }
};

} // namespace qvx::moduledata
