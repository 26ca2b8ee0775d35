/*
 * Round-trips count-range files. WriteCountRangeFile writes four keys for each of the 32 channels
 * under a [Count] section with CRLF line ends, and puts -1 for channels at or beyond the panel
 * count. LoadCountRange reads the keys back into uint8_t arrays and uses defaults for keys that
 * are missing or cannot be read. A file that cannot be read leaves the range untouched.
 */
#include "moduledata/countrange.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::moduledata;

TEST(CountRangeFile, WritesEveryChannelWithMinusOneBeyondThePanel)
{
    qvxtest::TempDir dir;
    CountRange range;
    for (int c = 0; c < 32; ++c) {
        range.m1_min[c] = uint8_t(c);
        range.m1_max[c] = uint8_t(c + 100);
        range.m2_min[c] = uint8_t(c + 50);
        range.m2_max[c] = 255;
    }
    const QString path = dir.file("panel.cnt");
    // A panel count of 10 means channels 0 to 9 get their values and channels 10 to 31 get -1.
    ASSERT_TRUE(WriteCountRangeFile(path, range, 10));

    QByteArray expected = "[Count]\r\n";
    for (int c = 0; c < 32; ++c) {
        const bool in = c < 10;
        expected += QString::asprintf("%d_m1_min=%d\r\n%d_m1_max=%d\r\n%d_m2_min=%d\r\n"
                                      "%d_m2_max=%d\r\n",
                                      c, in ? c : -1, c, in ? c + 100 : -1, c, in ? c + 50 : -1, c,
                                      in ? 255 : -1)
                        .toLatin1();
    }
    EXPECT_EQ(dir.read("panel.cnt"), expected);

    // Read back, -1 keeps its low eight bits.
    CountRange back;
    ASSERT_TRUE(LoadCountRange(path, back));
    for (int c = 0; c < 32; ++c) {
        // -1 read into a uint8_t keeps 0xFF, so channel 12's m1_min comes back as 255; m2_max is
        // 255 whether the channel is in the panel or not.
        EXPECT_EQ(back.m1_min[c], c < 10 ? c : 255);
        EXPECT_EQ(back.m2_max[c], 255);
    }
}

TEST(CountRangeFile, MissingOrUnreadableValuesTakeTheDefaults)
{
    qvxtest::TempDir dir;
    dir.write("a.cnt", "; hand made\r\n[count]\r\n0_M1_MIN=-1\r\n0_m1_max=x\r\n1_m2_max=$20\r\n"
                       "[Other]\r\n2_m1_min=3\r\n");
    CountRange range;
    ASSERT_TRUE(LoadCountRange(dir.file("a.cnt"), range));
    // Section and key names match in any case. -1 gives 255, the unreadable x gives the default
    // 28, and $20 is read as hex, giving 32. The key under [Other] is ignored, so channel 2 keeps
    // its default of 11.
    EXPECT_EQ(range.m1_min[0], 255);
    EXPECT_EQ(range.m1_max[0], 28);
    EXPECT_EQ(range.m2_max[1], 32);
    EXPECT_EQ(range.m1_min[2], 11);
    EXPECT_EQ(range.m2_min[31], 11);
    EXPECT_EQ(range.m1_max[31], 28);

    // A writer keeps what else the file holds.
    ASSERT_TRUE(WriteCountRangeFile(dir.file("a.cnt"), range, 1));
    const QByteArray text = dir.read("a.cnt");
    EXPECT_TRUE(text.startsWith("; hand made\r\n[count]\r\n0_M1_MIN=255\r\n0_m1_max=28\r\n"));
    EXPECT_TRUE(text.contains("[Other]\r\n2_m1_min=3\r\n"));

    // A file that cannot be read leaves the range as it was.
    QDir(dir.path()).mkdir("folder.cnt");
    const CountRange before = range;
    EXPECT_FALSE(LoadCountRange(dir.file("folder.cnt"), range));
    EXPECT_EQ(range, before);
}
