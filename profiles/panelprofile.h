/*
 * Describes a station profile. PanelCfg is the 512-byte configuration image, CfgAt gives its byte
 * offsets and CfgBit the bit places in its mode byte. DeviceCfg is the station-side record, and
 * PanelProfile holds both together with the current profile name. PanelGeometry keeps widened
 * copies of the channel counts and resolutions, filled by refresh. Each record compares field by
 * field through a defaulted ==.
 */
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace qvx::profiles {

// Byte places of the configuration image.
namespace CfgAt {
// Offsets are byte indices into PanelCfg. A 16-bit field takes two bytes, so the next offset skips
// one: XRev=6 then YRev=8, and Range1Sq=75 then Range2Sq=77. ChannelMap spans bytes 10 to 41 for
// its 32 entries and ends just before F1=42.
constexpr int CId = 2, XCh = 3, YCh = 4, KCh = 5, XRev = 6, YRev = 8, ChannelMap = 10, F1 = 42,
              F2 = 43, Gain = 44, Wfr = 45, Dfr = 46, Dfor = 47, Irfr = 48, UartCal = 49,
              UartCal16 = 52, ModeBits = 54, I2CAddr = 55, FrameRate = 56, DataThShift = 57,
              DataThOffset = 58, PointThShift = 59, PointThOffset = 60, QuickWakeUp = 63,
              DataThShiftY = 64, DataThOffsetY = 65, DataThShiftK = 66, DataThOffsetK = 67,
              PeakShiftX = 68, PeakOffsetX = 69, PeakShiftY = 70, PeakOffsetY = 71,
              MutualShift = 72, MutualOffset = 73, Rate = 74, Range1Sq = 75, Range2Sq = 77,
              BarXRaw = 79, BarXRaw2Peak = 80, BarXDelta = 81, BarYDelta2Peak = 82,
              BorderOffsetX = 84, BorderOffsetY = 85, NormalBaselineThldPercent = 86,
              NormalBaselineThldStddev = 87, UnsureRange = 88, UnsureShare = 89, UnsureBounce = 90,
              CountThreshold = 92, OffsetThreshold = 94, CountMin = 96, CountMax = 98,
              OffsetMin = 100, OffsetMax = 102, FirstTapDebounce = 104;
// The number of channel-map entries that clearChannelMap zeroes.
constexpr int ChannelCount = 32;
} // namespace CfgAt

// Bits of byte 54.
namespace CfgBit {
// Scan is two bits wide at shift 5, so it covers bits 5 and 6; EnableProximity therefore sits at
// bit 7.
constexpr int Wp = 0, Key = 1, Border = 2, XYExchange = 3, Package = 4, Scan = 5,
              EnableProximity = 7;
} // namespace CfgBit

// The 512-byte configuration image. 16-bit fields are little-endian here and
// turned big-endian only in device copies.
class PanelCfg {
public:
    static constexpr int Size = 512;

    // at() throws std::out_of_range for an index outside 0 to 511. This includes u16 or setU16 at
    // 511, whose second byte would be 512.
    uint8_t byte(int at) const { return m_bytes.at(size_t(at)); }
    void setByte(int at, uint8_t v) { m_bytes.at(size_t(at)) = v; }
    // Little-endian: bytes 0x34 then 0x12 read as 0x1234.
    uint16_t u16(int at) const { return uint16_t(byte(at) | (byte(at + 1) << 8)); }
    void setU16(int at, uint16_t v)
    {
        setByte(at, uint8_t(v & 0xff));
        setByte(at + 1, uint8_t(v >> 8));
    }
    // A field of `width` bits at bit `shift` of byte `at`.
    unsigned bits(int at, int shift, int width = 1) const
    {
        // For a byte of 0b01100000 with shift 5 and width 2, the result is 3. The width must stay
        // below 32 for the shift to be defined.
        return (byte(at) >> shift) & ((1u << width) - 1);
    }
    void setBits(int at, int shift, int width, unsigned v)
    {
        // The mask keeps the other bits of the byte and cuts v to the field's width, so
        // setBits(54, 5, 2, 7) stores 3.
        const unsigned mask = ((1u << width) - 1) << shift;
        setByte(at, uint8_t((byte(at) & ~mask) | ((v << shift) & mask)));
    }

    uint8_t XCh() const { return byte(CfgAt::XCh); }
    uint8_t YCh() const { return byte(CfgAt::YCh); }
    uint8_t KCh() const { return byte(CfgAt::KCh); }
    uint16_t XRev() const { return u16(CfgAt::XRev); }
    uint16_t YRev() const { return u16(CfgAt::YRev); }
    uint8_t I2CAddr() const { return byte(CfgAt::I2CAddr); }
    unsigned Scan() const { return bits(CfgAt::ModeBits, CfgBit::Scan, 2); }
    // The index is not limited to ChannelCount; only the 512-byte bound throws, so an index past
    // 31 reads other fields.
    uint8_t channel(int i) const { return byte(CfgAt::ChannelMap + i); }
    void setChannel(int i, uint8_t v) { setByte(CfgAt::ChannelMap + i, v); }
    void clearChannelMap()
    {
        for (int i = 0; i < CfgAt::ChannelCount; ++i)
            setChannel(i, 0);
    }

    const std::array<uint8_t, Size> &bytes() const { return m_bytes; }
    bool operator==(const PanelCfg &) const = default;

private:
    // Value-initialized, so a new image is all zero.
    std::array<uint8_t, Size> m_bytes{};
};

// The station-side record; field names are the profile keys.
struct DeviceCfg {
    int32_t Type = 0;
    int32_t Interface = 0;
    int32_t Protocol = 0;
    int32_t Output = 0;
    uint8_t AssignFW = 0;
    QString FwName;
    uint8_t FWAutotune = 0;
    QString FwVersion;
    int32_t CountVerify = 0;
    QString CountFileName;
    int32_t STCountVerify = 0;
    QString STCountFileName;
    int32_t FTCountVerify = 0;
    QString FTCountFileName;
    int32_t BTCountVerify = 0;
    QString BTCountFileName;
    int32_t MTCountVerify = 0;
    QString MTCountFileName;
    int32_t Diameter = 0;
    int32_t Capacity = 0;
    uint8_t AssignAutotune = 0;
    QString AutotuneName;
    uint8_t CheckVersion = 0;
    float Range1 = 0.0f;
    float Range2 = 0.0f;
    uint8_t WriteAutotuneOnly = 0;
    uint8_t WriteSBJ = 0;
    uint8_t WriteTuneLog = 0;
    uint8_t STBrokenTest = 0;
    int32_t HVN = 0;
    int32_t STY = 0;
    int32_t STK = 0;
    uint8_t FTI2CTest = 0;
    uint8_t FTOpenTest = 0;
    uint8_t FTCloseTest = 0;
    uint8_t BTBrokenTest = 0;
    int32_t BTX = 0;
    int32_t BTY = 0;
    int32_t BTK = 0;
    uint8_t MTBrokenTest = 0;
    uint8_t MTDrawTest = 0;
    int32_t MTX = 0;
    int32_t MTY = 0;
    int32_t MTK = 0;
    QString Memo;
    uint8_t KeyOnFPC = 0;
    int32_t LotNumber = 0;
    int32_t BarBorderLeft = 0;
    int32_t BarBorderRight = 0;
    int32_t BarBorderTop = 0;
    int32_t BarBorderBottom = 0;
    int32_t DiamondBorder = 0;
    int32_t SensorType = 0;
    uint8_t STWriteAutotune = 0;
    uint8_t BTWriteAutotune = 0;
    uint8_t MTWriteAutotune = 0;
    uint8_t SelfDefineBaseline = 0;
    int32_t Baseline = 0;
    uint8_t SelfDefineExp = 0;
    // Both arrays start zeroed, and the defaulted == compares every element.
    std::array<int32_t, 16> Exp{};
    int32_t BrokenTestSensor = 0;
    std::array<int32_t, 32> Temperature{};

    bool operator==(const DeviceCfg &) const = default;
};

// Product types and outputs as the profile stores them.
namespace ProductType {
constexpr int PanelT20 = 0, TouchPad = 1, TouchKey = 2, PanelT25 = 3;
}
namespace OutputKind {
constexpr int Raw = 0, Ps2 = 1, Uart = 2;
}

// The one profile of the running station. Starts all zero; a load replaces
// only the fields its stored profile holds.
struct PanelProfile {
    ::qvx::profiles::PanelCfg PanelCfg;
    ::qvx::profiles::DeviceCfg DeviceCfg;
    QString CurrentProfileName;

    bool operator==(const PanelProfile &) const = default;
};

// Copies of channel counts and resolutions, widened without sign.
struct PanelGeometry {
    // Fields are int32, so an unsigned 16-bit resolution up to 65535 stays positive.
    int32_t XCh = 0;
    int32_t YCh = 0;
    int32_t KCh = 0;
    int32_t XRes = 0;
    int32_t YRes = 0;

    // These are copies, so refresh must run again after the profile's PanelCfg changes.
    void refresh(const PanelProfile &profile);
    bool operator==(const PanelGeometry &) const = default;
};

// Channel c of a panel: "x" + c for the X channels, then "y" + n, then "k" + n.
QString channelName(int c, int xch, int ych);

} // namespace qvx::profiles
