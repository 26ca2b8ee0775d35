/*
 * Chooses firmware file names for a panel profile and writes profile-derived bytes into a touch
 * firmware image's curve area. chooseFirmwareFiles starts from the default autotune name and the
 * caller's previous touch name, lets the product type pick new names and interface settings, then
 * applies the profile's explicit overrides. patchCurveArea writes either the sensor tables or four
 * rows taken from one of two fixed ten-row tables.
 */
#include "station/firmwarefiles.h"

#include <algorithm>
using namespace qvx::profiles;

namespace qvx::station {

const uint8_t BarBorderTable16[10][16] = {
    {1, 6, 9, 12, 14, 16, 18, 20, 21, 23, 24, 26, 27, 28, 30, 31},
    {1, 5, 8, 10, 12, 14, 16, 18, 20, 22, 23, 25, 26, 28, 29, 31},
    {0, 4, 6, 9, 11, 13, 15, 17, 19, 20, 22, 24, 26, 27, 29, 31},
    {0, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 30},
    {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
    {0, 1, 3, 4, 6, 8, 10, 12, 14, 16, 18, 21, 23, 25, 27, 30},
    {0, 1, 2, 3, 5, 6, 8, 10, 12, 14, 17, 19, 22, 24, 27, 29},
    {0, 0, 1, 2, 4, 5, 7, 9, 11, 13, 15, 18, 20, 23, 26, 29},
    {0, 0, 1, 2, 3, 4, 6, 7, 9, 12, 14, 17, 19, 22, 25, 29},
    {0, 0, 1, 1, 2, 3, 5, 6, 8, 10, 13, 15, 18, 21, 25, 28},
};

const uint8_t BarBorderTable10[10][16] = {
    {1, 5, 8, 10, 11, 13, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25},
    {1, 4, 6, 8, 10, 12, 13, 15, 16, 17, 19, 20, 21, 23, 24, 25},
    {0, 3, 5, 7, 9, 10, 12, 14, 15, 17, 18, 19, 21, 22, 23, 25},
    {0, 2, 4, 6, 8, 9, 11, 12, 14, 16, 17, 19, 20, 22, 23, 25},
    {0, 2, 3, 5, 7, 8, 10, 12, 13, 15, 16, 18, 20, 21, 23, 25},
    {0, 1, 2, 4, 5, 7, 8, 10, 11, 13, 15, 17, 19, 20, 22, 24},
    {0, 1, 1, 3, 4, 5, 7, 8, 10, 12, 14, 16, 18, 20, 22, 24},
    {0, 0, 1, 2, 3, 4, 6, 7, 9, 11, 12, 14, 17, 19, 21, 24},
    {0, 0, 1, 1, 2, 3, 5, 6, 8, 9, 11, 13, 16, 18, 21, 23},
    {0, 0, 0, 1, 2, 3, 4, 5, 7, 8, 10, 12, 15, 17, 20, 23},
};

FirmwareChoice chooseFirmwareFiles(const PanelProfile &profile, const QString &previousTouchFile)
{
    const auto &dev = profile.DeviceCfg;
    const unsigned scan = profile.PanelCfg.Scan();
    FirmwareChoice c;
    c.AutotuneFile = QStringLiteral("autotune.bin");
    c.TouchFile = previousTouchFile;

    switch (dev.Type) {
    case ProductType::PanelT20:
        c.TouchFile = QStringLiteral("touch_panel_T20.bin");
        break;
    case ProductType::TouchPad:
        if (dev.Interface == 0) {
            static const char *outputs[] = {"raw", "ps2", "uart"};
            // An I2C touch pad with an output outside 0..2 keeps the previous touch name but still
            // switches the interface to I2C; for example, output 1 with scan 2 gives
            // "touch_pad_i2c_ps2_m2.bin".
            if (dev.Output >= 0 && dev.Output <= 2)
                c.TouchFile = QStringLiteral("touch_pad_i2c_%1_m%2.bin")
                                  .arg(QLatin1String(outputs[dev.Output]))
                                  .arg(scan);
            c.InterfaceMode = bridge::Interface::I2C;
        } else if (dev.Interface == 1) {
            c.TouchFile = QStringLiteral("touch_pad_ps2_ps2_m%1.bin").arg(scan);
            c.ps2ModeEnabled = true;
            c.InterfaceMode = bridge::Interface::Ps2;
        }
        break;
    case ProductType::TouchKey:
        // Scan 0 or 1 picks "touch_key_m0.bin" or "touch_key_m1.bin"; higher scans change only the
        // autotune name, for example scan 3 gives "autotune_m3_QFN48.bin".
        if (scan <= 1)
            c.TouchFile = QStringLiteral("touch_key_m%1.bin").arg(scan);
        else
            c.AutotuneFile = QStringLiteral("autotune_m%1_QFN48.bin").arg(scan);
        break;
    case ProductType::PanelT25:
        c.TouchFile = QStringLiteral("touch_panel_T25.bin");
        break;
    default:
        break;
    }
    // The explicit assignments come after the switch, so they override whatever the product type
    // chose, including for types the switch ignores.
    if (dev.AssignFW == 1)
        c.TouchFile = dev.FwName;
    if (dev.AssignAutotune == 1)
        c.AutotuneFile = dev.AutotuneName;
    return c;
}

void patchCurveArea(QByteArray &image, const PanelProfile &profile)
{
    Q_ASSERT(image.size() >= CurveAreaEnd);
    const auto &dev = profile.DeviceCfg;
    auto put = [&image](int at, uint8_t v) { image[at] = char(v); };
    if (dev.SensorType == 0) {
        // Only the low byte of each exponent is kept, in bytes 1040..1055.
        for (int i = 0; i < 16; ++i)
            put(1040 + i, uint8_t(dev.Exp[size_t(i)] & 0xff));
        for (int i = 0; i < 32; ++i) {
            // Each temperature goes in as two bytes, high byte first, filling 1056..1119; a value
            // of -1 becomes 0xFF 0xFF through the 16-bit cast.
            const auto t = uint16_t(dev.Temperature[size_t(i)]);
            put(1056 + 2 * i, uint8_t(t >> 8));
            put(1057 + 2 * i, uint8_t(t & 0xff));
        }
        return;
    }
    const auto &cfg = profile.PanelCfg;
    // Any border offset other than 16, not only 10, selects the 10 table.
    const auto &xTable = cfg.byte(CfgAt::BorderOffsetX) == 16 ? BarBorderTable16 : BarBorderTable10;
    const auto &yTable = cfg.byte(CfgAt::BorderOffsetY) == 16 ? BarBorderTable16 : BarBorderTable10;
    // Levels outside 0..9 are clamped: the tables have ten rows.
    auto row = [](int32_t level) { return size_t(std::clamp(level, 0, 9)); };
    const struct {
        int at;
        const uint8_t (*table)[16];
        int32_t level;
    } rows[] = {
        {1040, xTable, dev.BarBorderLeft},
        {1056, xTable, dev.BarBorderRight},
        {1072, yTable, dev.BarBorderBottom},
        {1088, yTable, dev.BarBorderTop},
    };
    // Left and right rows come from the X table and bottom and top from the Y table, 16 bytes
    // each, filling 1040..1103; a level of 12 uses row 9 and -3 uses row 0.
    for (const auto &r : rows)
        for (int i = 0; i < 16; ++i)
            put(r.at + i, r.table[row(r.level)][i]);
}

} // namespace qvx::station
