/*
 * Checks how BuildDeviceCopy turns a PanelProfile into the device image, and how WriteConfigToFile
 * stores that image as panel.cfg. The profile's PanelCfg record holds 16-bit fields little-endian,
 * and DeviceCfg holds floats such as the two ranges. The image carries each range squared and cut
 * to 16 bits, and turns the 16-bit fields big-endian. Single bytes and the UART calibration bytes
 * are copied as they are, and touch key channels are remapped by chip id. truncLow16 and
 * MapKeyChannel are checked directly as well.
 */
#include "profiles/configimage.h"
#include "profiles/profilekeys.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;

namespace {
// Reads the image bytes at at and at+1 as one value with the first byte high, so the bytes 0x5F,
// 0x90 give 0x5F90.
uint16_t bigEndianAt(const DeviceConfig &image, int at)
{
    return uint16_t(image[size_t(at)] << 8 | image[size_t(at) + 1]);
}
} // namespace

TEST(DeviceCopy, ZeroRecordIsZeroButByteOne)
{
    // A default profile yields an image of zeros, save byte 1, which holds 1 even when every field
    // is zero.
    const DeviceConfig image = BuildDeviceCopy(PanelProfile{});
    for (size_t i = 0; i < image.size(); ++i)
        EXPECT_EQ(image[i], i == 1 ? 1 : 0) << i;
}

TEST(DeviceCopy, RangesAreSquaredTruncatedAndBigEndian)
{
    // Each range is squared and cut to 16 bits: 8.5 gives 72.25 and so 72, and -8.5 squares to the
    // same; 0.9 gives 0.81 and so 0; 300 gives 90000, whose low 16 bits are 90000 - 65536 = 24464
    // = 0x5F90.
    const struct {
        float range;
        uint16_t square;
    } cases[] = {{8, 64}, {12, 144}, {8.5f, 72}, {300, 0x5F90}, {-8.5f, 72}, {0.9f, 0}};
    for (const auto &c : cases) {
        PanelProfile p;
        p.DeviceCfg.Range1 = c.range;
        p.DeviceCfg.Range2 = c.range;
        const DeviceConfig image = BuildDeviceCopy(p);
        EXPECT_EQ(bigEndianAt(image, CfgAt::Range1Sq), c.square) << c.range;
        EXPECT_EQ(bigEndianAt(image, CfgAt::Range2Sq), c.square) << c.range;
    }
    PanelProfile p;
    p.DeviceCfg.Range1 = 8;
    p.DeviceCfg.Range2 = 12;
    // With Range1 8 and Range2 12, bytes 75 to 78 read 0x0040 then 0x0090, that is 64 and 144,
    // each high byte first and Range1's square before Range2's.
    const DeviceConfig image = BuildDeviceCopy(p);
    EXPECT_EQ((std::vector<uint8_t>(image.begin() + 75, image.begin() + 79)),
              (std::vector<uint8_t>{0x00, 0x40, 0x00, 0x90}));
}

TEST(DeviceCopy, SixteenBitFieldsTurnBigEndianOthersStayAsTheRecordHolds)
{
    PanelProfile p;
    int n = 0;
    // Gives each UInt16 key its own value, 0x0101 times its place among them, so the first gets
    // 0x0101 and the third 0x0303.
    for (const auto &key : profileKeys()) {
        if (key.kind == KeyKind::UInt16) {
            ++n;
            key.setNumber(p, 0x0100 * n + n);
        }
    }
    // 2048 is 0x0800, whose two bytes differ, so image bytes 6 and 7 show the order XRev was
    // written in.
    p.PanelCfg.setU16(CfgAt::XRev, 2048);
    // Marks every byte from UartCal up to ModeBits with 0xA0 plus its offset, so a byte moved by a
    // swap would stand out.
    for (int at = CfgAt::UartCal; at < CfgAt::ModeBits; ++at)
        p.PanelCfg.setByte(at, uint8_t(0xA0 + at));
    p.PanelCfg.setByte(CfgAt::ModeBits, 0x70);
    p.PanelCfg.setByte(CfgAt::I2CAddr, 0x55);
    p.PanelCfg.setByte(CfgAt::XCh, 20);
    const DeviceConfig image = BuildDeviceCopy(p);

    EXPECT_EQ(image[6], 0x08);
    EXPECT_EQ(image[7], 0x00);
    for (const auto &key : profileKeys()) {
        if (key.kind == KeyKind::UInt16) {
            EXPECT_EQ(bigEndianAt(image, key.at), p.PanelCfg.u16(key.at)) << key.name;
        }
    }
    // The UART calibration bytes, 16-bit part included, go unswapped.
    for (int at = CfgAt::UartCal; at < CfgAt::ModeBits; ++at)
        EXPECT_EQ(image[size_t(at)], 0xA0 + at) << at;
    // The mode byte, the I2C address and the X count come across unchanged at bytes 54, 55 and 3.
    EXPECT_EQ(image[54], 0x70);
    EXPECT_EQ(image[55], 0x55);
    EXPECT_EQ(image[3], 20);
}

TEST(DeviceCopy, TouchKeyChannelsMapByChip)
{
    // With KCh 3, only channels 0 to 2 are remapped and byte 13 keeps 3. On a TouchKey product,
    // chip 0 uses its eight-entry table and chips 1 and 2 move the channels up by 3. Chip 3, chip
    // 9 and the other product types leave the channels as they are.
    const struct {
        int type;
        uint8_t cid;
        std::vector<uint8_t> bytes; // 10..13
    } cases[] = {
        {ProductType::TouchKey, 0, {7, 8, 9, 3}}, {ProductType::TouchKey, 1, {3, 4, 5, 3}},
        {ProductType::TouchKey, 2, {3, 4, 5, 3}}, {ProductType::TouchKey, 3, {0, 1, 2, 3}},
        {ProductType::TouchKey, 9, {0, 1, 2, 3}}, {ProductType::PanelT20, 0, {0, 1, 2, 3}},
        {ProductType::TouchPad, 1, {0, 1, 2, 3}}, {ProductType::PanelT25, 0, {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        PanelProfile p;
        p.DeviceCfg.Type = c.type;
        p.PanelCfg.setByte(CfgAt::CId, c.cid);
        p.PanelCfg.setByte(CfgAt::KCh, 3);
        p.PanelCfg.setByte(CfgAt::XCh, 4); // the key mapping ignores the other counts
        for (int i = 0; i < 4; ++i)
            p.PanelCfg.setChannel(i, uint8_t(i));
        const DeviceConfig image = BuildDeviceCopy(p);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 10, image.begin() + 14), c.bytes)
            << c.type << " " << int(c.cid);
    }
    // For chip 0, the key values 0 to 7 map through this table.
    const uint8_t keys8[] = {7, 8, 9, 12, 14, 15, 17, 18};
    for (uint8_t v = 0; v < 8; ++v)
        EXPECT_EQ(MapKeyChannel(0, v), keys8[v]);
    // A value past the table's eight entries comes back unchanged.
    EXPECT_EQ(MapKeyChannel(0, 8), 8);
    EXPECT_EQ(MapKeyChannel(2, 253), 0); // wraps in the byte
}

TEST(DeviceCopy, PanelFileHoldsExactlyTheImage)
{
    qvxtest::TempDir dir;
    PanelProfile p;
    p.PanelCfg.setU16(CfgAt::YRev, 0x1234);
    // A longer file already in place must be replaced whole, so the result is exactly 512 bytes
    // with nothing left of the old 2000.
    dir.write(QStringLiteral("panel.cfg"), QByteArray(2000, 'x'));
    ASSERT_TRUE(WriteConfigToFile(p, dir.path()));
    const QByteArray bytes = dir.read(QStringLiteral("panel.cfg"));
    ASSERT_EQ(bytes.size(), 512);
    const DeviceConfig image = BuildDeviceCopy(p);
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char *>(image.data()), 512));
    // YRev 0x1234 lands high byte first, so byte 8 holds 0x12.
    EXPECT_EQ(uint8_t(bytes[8]), 0x12);
    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(WriteConfigToFile(p, dir.file(QStringLiteral("no such folder"))));

    // A disk without room for the image keeps the old file.
    dir.write(QStringLiteral("panel.cfg"), "old");
    {
        // Inside this block the 100-byte limit makes the 512-byte write fail; the limit ends with
        // the block, before the file is read back.
        qvxtest::FileSizeLimit limit(100);
        EXPECT_FALSE(WriteConfigToFile(p, dir.path()));
    }
    EXPECT_EQ(dir.read(QStringLiteral("panel.cfg")), "old");
}

TEST(DeviceCopy, TruncationKeepsTheLowBits)
{
    // truncLow16 drops the fraction and keeps the low 16 bits. 65536.0 wraps to 0, and -1.5
    // becomes -1 and so 0xFFFF. A huge value matches its remainder by 65536, and infinity gives 0.
    EXPECT_EQ(truncLow16(65535.9), 65535);
    EXPECT_EQ(truncLow16(65536.0), 0);
    EXPECT_EQ(truncLow16(-1.5), 0xFFFF);
    EXPECT_EQ(truncLow16(1e30), truncLow16(std::fmod(1e30, 65536.0)));
    EXPECT_EQ(truncLow16(std::numeric_limits<double>::infinity()), 0);
}
