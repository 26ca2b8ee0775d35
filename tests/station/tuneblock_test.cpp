/*
 * Exercises the byte accessors of the two tune blocks. For TuneBlockA the header bytes are at
 * 3..5, channel bytes start at 0x0A, p1 at 0x80, p2 at 0xA0, big-endian p3 pairs at 0xC0 and m3 at
 * 0x100. TuneBlockB holds an m1 table followed by an m2 table, 256 bytes each. The second test
 * checks that each index past its table throws std::out_of_range.
 */
#include "moduledata/tuneblock.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace qvx;
using namespace qvx::moduledata;

TEST(TuneBlock, AccessorsReadTheirBytes)
{
    TuneBlockA a;
    a.setByte(3, 12);
    a.setByte(4, 8);
    a.setByte(5, 2);
    a.setByte(0x0A + 7, 0x27);
    a.setByte(0x80 + 7, 0xF3);
    a.setByte(0xA0 + 31, 0x55);
    a.setByte(0xC0 + 2 * 31, 0x02);
    a.setByte(0xC0 + 2 * 31 + 1, 0x01);
    a.setByte(0x100 + 255, 0x99);
    EXPECT_EQ(a.XCh(), 12);
    EXPECT_EQ(a.YCh(), 8);
    EXPECT_EQ(a.KCh(), 2);
    EXPECT_EQ(a.channelByte(7), 0x27);
    EXPECT_EQ(a.kind(7), ChannelKind::M2);
    EXPECT_EQ(a.kind(6), ChannelKind::M1);
    EXPECT_EQ(a.p1Byte(7), 0xF3);
    EXPECT_EQ(a.p1(7), 0x13); // the count is the low five bits
    EXPECT_EQ(a.p2(31), 0x55);
    EXPECT_EQ(a.p3(31), 0x0201); // big-endian
    EXPECT_EQ(a.m3(255), 0x99);

    a.setP3(0, 0x1234);
    EXPECT_EQ(a.byte(0xC0), 0x12);
    EXPECT_EQ(a.byte(0xC1), 0x34);

    TuneBlockB b;
    b.setM1(0, 1);
    b.setM1(255, 2);
    b.setM2(0, 3);
    b.setM2(255, 4);
    // m1 fills bytes 0..255 and m2 fills 256..511 of the serialized block.
    const QByteArray bytes = b.toByteArray();
    ASSERT_EQ(bytes.size(), 512);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[255], 2);
    EXPECT_EQ(bytes[256], 3);
    EXPECT_EQ(bytes[511], 4);

    // 0x20 and 0x27 both read M2, while 0xDF, which has every bit but 0x20 set, reads M1.
    EXPECT_EQ(channelKind(0x20), ChannelKind::M2);
    EXPECT_EQ(channelKind(0xDF), ChannelKind::M1);
}

TEST(TuneBlock, AccessOutsideItsTableThrows)
{
    TuneBlockA a;
    TuneBlockB b;
    EXPECT_THROW(a.p1(32), std::out_of_range);
    EXPECT_THROW(a.p1(-1), std::out_of_range);
    EXPECT_THROW(a.p3(32), std::out_of_range);
    EXPECT_THROW(a.channelByte(32), std::out_of_range);
    EXPECT_THROW(a.m3(256), std::out_of_range);
    EXPECT_THROW(b.m2(256), std::out_of_range);
    EXPECT_THROW(a.byte(512), std::out_of_range);
    EXPECT_THROW(a.setByte(-1, 0), std::out_of_range);
    // An offset of 257 plus 256 bytes would end at 513, one past the 512-byte block.
    EXPECT_THROW(a.assign(257, QByteArray(256, 'x')), std::out_of_range);

    // The two halves a read-back delivers fill the block.
    a.assign(0, QByteArray(256, '\x01'));
    a.assign(256, QByteArray(256, '\x02'));
    EXPECT_EQ(a.toByteArray(), QByteArray(256, '\x01') + QByteArray(256, '\x02'));
}
