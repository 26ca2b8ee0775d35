/*
 * Checks readFirmwareHeader, which takes a version byte and a signed big-endian 32-bit revision
 * from fixed offsets of a firmware image. It gives nothing unless the tag "SBIC" sits in its place
 * and the bytes reach FwHeaderAt::End.
 */
#include "moduledata/firmwareheader.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::moduledata;

namespace {
// Builds a 2048-byte zero image with the version, four tag characters and the revision bytes
// placed at the header offsets.
QByteArray image(uint8_t version, const char *tag, std::initializer_list<uint8_t> revision)
{
    QByteArray bytes(2048, '\0');
    bytes[FwHeaderAt::Version] = char(version);
    for (int i = 0; i < 4; ++i)
        bytes[FwHeaderAt::Tag + i] = tag[i];
    int i = FwHeaderAt::Revision;
    for (uint8_t b : revision)
        bytes[i++] = char(b);
    return bytes;
}
} // namespace

TEST(FirmwareHeader, VersionAndBigEndianRevision)
{
    const auto h = readFirmwareHeader(image(0x12, "SBIC", {0x00, 0x00, 0x01, 0x2C}));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->version, 0x12);
    EXPECT_EQ(h->versionText(), "1.2");
    EXPECT_EQ(h->revision, 300);
    // The revision is signed: 0xFFFFFFFF reads as -1, and 0x80000000 as INT32_MIN.
    EXPECT_EQ(readFirmwareHeader(image(0x90, "SBIC", {0xFF, 0xFF, 0xFF, 0xFF}))->revision, -1);
    EXPECT_EQ(readFirmwareHeader(image(0, "SBIC", {0x80, 0, 0, 0}))->revision, INT32_MIN);
    // Exactly long enough.
    EXPECT_TRUE(readFirmwareHeader(image(0, "SBIC", {}).left(FwHeaderAt::End)));
}

TEST(FirmwareHeader, WithoutTheTagThereIsNoHeader)
{
    for (const char *tag : {"XBIC", "SXIC", "SBXC", "SBIX", "sbic", "\0\0\0\0"})
        EXPECT_FALSE(readFirmwareHeader(image(0x12, tag, {0, 0, 1, 0x2C}))) << tag;
    // One byte short of the header's end is refused.
    EXPECT_FALSE(readFirmwareHeader(image(0x12, "SBIC", {}).left(FwHeaderAt::End - 1)));
    EXPECT_FALSE(readFirmwareHeader(QByteArray()));
}
