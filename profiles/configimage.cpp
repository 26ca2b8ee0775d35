/*
 * Builds the byte image of a profile's panel configuration and writes it to panel.cfg.
 * BuildDeviceCopy starts from the stored PanelCfg bytes and rewrites the listed 16-bit fields high
 * byte first. It replaces the two range squares, sets byte 1, and for Touch Key products remaps
 * the channel map through MapKeyChannel. WriteConfigToFile only serializes that result.
 */
#include "profiles/configimage.h"

#include "platform/datafile.h"

#include <cmath>
using namespace qvx::platform;

namespace qvx::profiles {
namespace {

void putBigEndian(DeviceConfig &image, int at, uint16_t v)
{
    image[size_t(at)] = uint8_t(v >> 8);
    image[size_t(at) + 1] = uint8_t(v & 0xff);
}

} // namespace

uint8_t MapKeyChannel(uint8_t cid, uint8_t v)
{
    static constexpr uint8_t keys8[] = {7, 8, 9, 12, 14, 15, 17, 18};
    switch (cid) {
    case 0:
        // For chip id 0, v = 3 gives keys8[3] = 12, and any v of 8 or more passes through
        // unchanged.
        return v < 8 ? keys8[v] : v;
    case 1:
    case 2:
        return uint8_t(v + 3);
    default:
        return v;
    }
}

uint16_t truncLow16(double v)
{
    if (!std::isfinite(v))
        return 0;
    double m = std::fmod(std::trunc(v), 65536.0);
    // fmod keeps the sign of its argument: -1.5 truncates to -1, and adding 65536 gives 65535.
    if (m < 0)
        m += 65536.0;
    return uint16_t(m);
}

DeviceConfig BuildDeviceCopy(const PanelProfile &profile)
{
    const PanelCfg &cfg = profile.PanelCfg;
    DeviceConfig image = cfg.bytes();
    for (int at : {CfgAt::XRev, CfgAt::YRev, CfgAt::BarYDelta2Peak, CfgAt::UnsureBounce,
                   CfgAt::CountThreshold, CfgAt::OffsetThreshold, CfgAt::CountMin, CfgAt::CountMax,
                   CfgAt::OffsetMin, CfgAt::OffsetMax})
        putBigEndian(image, at, cfg.u16(at));
    // Both factors are 32-bit reals: their product is exact in a double.
    const double r1 = profile.DeviceCfg.Range1, r2 = profile.DeviceCfg.Range2;
    putBigEndian(image, CfgAt::Range1Sq, truncLow16(r1 * r1));
    putBigEndian(image, CfgAt::Range2Sq, truncLow16(r2 * r2));
    image[1] = 1;
    if (profile.DeviceCfg.Type == ProductType::TouchKey) {
        const uint8_t cid = cfg.byte(CfgAt::CId);
        // Stops at ChannelCount even when KCh is larger; map entries at or past KCh keep their
        // stored byte.
        for (int i = 0; i < CfgAt::ChannelCount && i < cfg.KCh(); ++i)
            image[size_t(CfgAt::ChannelMap + i)] = MapKeyChannel(cid, cfg.channel(i));
    }
    return image;
}

bool WriteConfigToFile(const PanelProfile &profile, const QString &debugDir)
{
    const DeviceConfig image = BuildDeviceCopy(profile);
    return writeWholeFile(
               debugDir + QStringLiteral("/panel.cfg"),
               QByteArray(reinterpret_cast<const char *>(image.data()), qsizetype(image.size())))
        .isEmpty();
}

} // namespace qvx::profiles
