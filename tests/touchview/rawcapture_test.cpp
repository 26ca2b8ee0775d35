/*
 * Tests the raw-value side of the touch view: how RawCapture moves from warm-up and summing to a
 * taken baseline, how thresholds are derived from a baseline, how channel counts are fitted into
 * the 32 values, and how raw blocks are decoded. It also checks the 20-entry channel history, how
 * charts are built from values or history, and how record lines and file names are formatted. Each
 * RawCapture test feeds frames through feed() with one ChannelCounts and reads the baselines only
 * after the BaselineAt-th frame.
 */
#include "touchview/rawcapture.h"

#include <gtest/gtest.h>

using namespace qvx::touchview;

namespace {

// Every channel holds the same value, so any group's baseline is the mean of the values of the
// frames that were summed, whatever the group sizes.
RawValues filled(int value)
{
    RawValues v{};
    v.fill(quint16(value));
    return v;
}

} // namespace

// Feeding frame k as the value k shows which frames land in the baseline: frames 0 to 31 answer
// WarmUp, 32 to 111 answer Summing, and the next one answers BaselineTaken.
TEST(RawCapture, ShowsNothingForTheFirst112FramesAndEverythingFromThe113th)
{
    const ChannelCounts counts = ChannelCounts::fitted(12, 8, 2);
    RawCapture capture;
    // Each frame carries its own number, so the baseline shows which frames it summed.
    for (int k = 0; k < RawCapture::BaselineAt; ++k) {
        const auto step = capture.feed(filled(k), counts);
        EXPECT_EQ(step, k < 32 ? RawCapture::Step::WarmUp : RawCapture::Step::Summing) << k;
    }
    EXPECT_FALSE(capture.baselineDone());
    // This frame's value 1000 is left out of the sum, since the baseline stays 71 afterwards.
    EXPECT_EQ(capture.feed(filled(1000), counts), RawCapture::Step::BaselineTaken);
    EXPECT_TRUE(capture.baselineDone());
    // Frames 32 to 111: (32 + 111) / 2 = 71 in integer division.
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(capture.groupBaseline(g), 71);
    EXPECT_EQ(capture.feed(filled(1000), counts), RawCapture::Step::Shown);
    EXPECT_EQ(capture.frameIndex(), 114);

    // reset() restarts the count at 0 and clears the baseline, so the next frame is counted as
    // warm-up again.
    capture.reset();
    EXPECT_EQ(capture.frameIndex(), 0);
    EXPECT_FALSE(capture.baselineDone());
    EXPECT_EQ(capture.feed(filled(5), counts), RawCapture::Step::WarmUp);
}

// fitted(2, 1, 0) puts channels 0 and 1 in group 0 and channel 2 in group 1, with no K channels.
// Group 0 averages to (100 + 300) / 2 = 200, group 1 to 50, and the empty group 2 reads 0.
TEST(RawCapture, GroupBaselinesAverageTheirOwnChannels)
{
    const ChannelCounts counts = ChannelCounts::fitted(2, 1, 0);
    RawValues v{};
    v[0] = 100;
    v[1] = 300;
    v[2] = 50;
    v[3] = 9999; // past the channels: in no group
    RawCapture capture;
    for (int k = 0; k <= RawCapture::BaselineAt; ++k)
        capture.feed(v, counts);
    EXPECT_EQ(capture.groupBaseline(0), 200);
    EXPECT_EQ(capture.groupBaseline(1), 50);
    EXPECT_EQ(capture.groupBaseline(2), 0);
    EXPECT_EQ(capture.channelBaseline(1), 300);
}

TEST(RawThresholds, FollowTheRawAndDeltaFormulas)
{
    struct Case {
        int baseline, dtShift, dtOffset, ptShift, ptOffset;
        DataMode mode;
        int dt, pt;
    };
    // Worked first rows: Raw gives 512 - (512 >> 3) - 10 = 438 and 512 - (512 >> 4) - 5 = 475,
    // while Delta gives (512 >> 3) + 10 = 74 and (512 >> 4) + 5 = 37. Shift 40 acts as 31 (512 >>
    // 31 = 0) and -3 acts as 0, and -512 >> 31 gives -1.
    const Case cases[] = {
        {512, 3, 10, 4, 5, DataMode::Raw, 438, 475},
        {512, 3, 10, 4, 5, DataMode::Delta, 74, 37},
        {512, 0, 0, 0, 0, DataMode::Raw, 0, 0},
        // Shifts outside 0 to 31 take the nearer end.
        {512, 40, 0, -3, 0, DataMode::Delta, 0, 512},
        {-512, 31, 0, 1, 0, DataMode::Delta, -1, -256},
    };
    for (const auto &c : cases) {
        const auto t =
            thresholdsFor(c.baseline, c.dtShift, c.dtOffset, c.ptShift, c.ptOffset, c.mode);
        EXPECT_EQ(t.dt, c.dt) << c.baseline << " " << c.dtShift;
        EXPECT_EQ(t.pt, c.pt) << c.baseline << " " << c.ptShift;
    }
    // An offset at the end of the integer range wraps instead of overflowing.
    EXPECT_EQ(thresholdsFor(0, 0, std::numeric_limits<int>::min(), 0, 0, DataMode::Raw).dt,
              std::numeric_limits<int>::min());
}

// Each group takes its own dtShift and dtOffset, but every group shares one ptShift: group 1 gives
// 512 - 256 = 256 in Raw, and group 2 gives 512 >> 2 = 128 in Delta.
TEST(RawCapture, ThresholdsUseThePointShiftForEveryGroup)
{
    const ChannelCounts counts = ChannelCounts::fitted(1, 1, 1);
    RawCapture capture;
    for (int k = 0; k <= RawCapture::BaselineAt; ++k)
        capture.feed(filled(512), counts);
    ThresholdSettings s;
    s.dtShift = {3, 1, 2};
    s.dtOffset = {10, 0, 0};
    s.ptShift = 4;
    s.ptOffset = 5;
    EXPECT_EQ(capture.thresholds(0, s, DataMode::Raw).dt, 438);
    EXPECT_EQ(capture.thresholds(1, s, DataMode::Raw).dt, 256);
    EXPECT_EQ(capture.thresholds(2, s, DataMode::Delta).dt, 128);
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(capture.thresholds(g, s, DataMode::Raw).pt, 475);
}

// X keeps its 30 and Y takes the 2 that are left, leaving K none. A negative count becomes 0 and a
// count over 32 is cut to 32. In the third case, channels 15 to 24 are Y and 25 onward are K, each
// indexed from 0 within its group.
TEST(ChannelCounts, AreFittedIntoThe32Values)
{
    const auto c = ChannelCounts::fitted(30, 10, 5);
    EXPECT_EQ(c.x, 30);
    EXPECT_EQ(c.y, 2);
    EXPECT_EQ(c.k, 0);
    const auto n = ChannelCounts::fitted(-1, 40, 1);
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 32);
    EXPECT_EQ(n.total(), 32);
    const auto g = ChannelCounts::fitted(15, 10, 3);
    EXPECT_EQ(g.groupOf(14), 0);
    EXPECT_EQ(g.groupOf(15), 1);
    EXPECT_EQ(g.indexInGroup(15), 0);
    EXPECT_EQ(g.groupOf(25), 2);
    EXPECT_EQ(g.indexInGroup(27), 2);
}

// Each channel takes two bytes, high byte first: 0x01 0xF4 gives 500, and bytes 62 and 63 are
// channel 31.
TEST(RawBlock, IsBigEndianPerChannel)
{
    quint8 block[RawBlockBytes] = {};
    block[0] = 0x01;
    block[1] = 0xF4;
    block[62] = 0xDE;
    block[63] = 0xAD;
    const RawValues v = decodeRawBlock(block);
    EXPECT_EQ(v[0], 500);
    EXPECT_EQ(v[31], 0xDEAD);
    EXPECT_EQ(v[1], 0);
}

// With 7 values, the 20-bar window is padded with 13 zeros and then holds values 1 to 7, and the
// labels count 0 to 19.
TEST(ChannelHistory, ShowsZerosBeforeTheFirstValuesThenTheLast20)
{
    ChannelHistory h;
    for (int i = 1; i <= 7; ++i)
        h.append(i, 100 + i);
    const auto first = h.bars(0);
    const auto second = h.bars(1);
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(first[size_t(k)], 0);
        EXPECT_EQ(second[size_t(k)], 0);
    }
    for (int k = 13; k < 20; ++k) {
        EXPECT_EQ(first[size_t(k)], k - 12);
        EXPECT_EQ(second[size_t(k)], 100 + k - 12);
    }
    const auto labels = h.labels();
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(labels[size_t(k)], k);

    for (int i = 8; i <= 125; ++i)
        h.append(i, 0);
    // 125 values: entries 105 to 124 by index, labelled modulo 100.
    EXPECT_EQ(h.length(), 125);
    EXPECT_EQ(h.labels()[0], 5);
    EXPECT_EQ(h.labels()[19], 24);
    EXPECT_EQ(h.bars(0)[0], 106);
    EXPECT_EQ(h.bars(0)[19], 125);
}

// The Y chart's labels start again at 0, but its first bar carries channel 15's value. Each chart
// takes its own group's threshold lines.
TEST(RawCharts, AllChannelsGoToTheirGroupsCharts)
{
    const ChannelCounts counts = ChannelCounts::fitted(15, 10, 0);
    RawValues v{};
    for (int c = 0; c < 32; ++c)
        v[size_t(c)] = quint16(c);
    const std::array<GroupThresholds, 3> lines{{{1, 2}, {3, 4}, {5, 6}}};
    const auto charts = allChannelCharts(v, counts, lines);
    ASSERT_EQ(charts[0].bars.size(), 15);
    ASSERT_EQ(charts[1].bars.size(), 10);
    EXPECT_TRUE(charts[2].bars.isEmpty());
    EXPECT_EQ(charts[1].bars[0].label, "0");
    EXPECT_EQ(charts[1].bars[0].value, 15);
    EXPECT_EQ(charts[1].lines.dt, 3);

    const auto preview = previewCharts(v, counts);
    EXPECT_EQ(preview[1].bars[0].label, "15"); // counted over X and Y together
    EXPECT_FALSE(preview[0].thresholds);
}

// With 10 X, 10 Y and 4 K channels, channel 12 takes the Y lines {3, 4} and channel 21 the K lines
// {5, 6}. The third chart stays empty, since only two channels are charted.
TEST(RawCharts, TwoChannelHistoryTakesEachChannelsGroupThresholds)
{
    const ChannelCounts counts = ChannelCounts::fitted(10, 10, 4);
    ChannelHistory h;
    h.append(7, 9);
    const std::array<GroupThresholds, 3> lines{{{1, 2}, {3, 4}, {5, 6}}};
    const auto charts = historyCharts(h, 12, 21, counts, lines);
    EXPECT_EQ(charts[0].lines.dt, 3); // channel 12 is a Y channel
    EXPECT_EQ(charts[1].lines.dt, 5); // channel 21 is a K channel
    EXPECT_EQ(charts[0].group, 0);
    EXPECT_EQ(charts[1].group, 1);
    EXPECT_EQ(charts[0].bars.size(), 20);
    EXPECT_EQ(charts[0].bars[19].value, 7);
    EXPECT_TRUE(charts[2].bars.isEmpty());
}

// The 20 X and Y values each take a four-character right-aligned field and a space, and the line
// ends in CR LF: 20 * 5 + 2 = 102 characters.
TEST(RawRecord, LinesHoldFourByteFieldsOfXThenYValues)
{
    const ChannelCounts counts = ChannelCounts::fitted(12, 8, 3);
    RawValues v{};
    for (int c = 0; c < 32; ++c)
        v[size_t(c)] = quint16(500 + c);
    v[1] = 7;
    v[2] = 12345; // past the field: the largest that fits
    v[20] = 4242; // a K channel: not recorded
    const QByteArray line = recordLine(v, counts);
    EXPECT_EQ(line.size(), 102);
    EXPECT_TRUE(line.startsWith(" 500    7 9999  503 "));
    EXPECT_TRUE(line.endsWith(" 519 \r\n"));
    EXPECT_FALSE(line.contains("4242"));
    EXPECT_EQ(recordLine(v, ChannelCounts::fitted(0, 0, 4)), "\r\n");
}

// The name holds month, day, hours, minutes and seconds, each two digits; the year is left out.
TEST(RawRecord, FileNameCarriesTheStart)
{
    EXPECT_EQ(recordFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), "rec_0102_030405.txt");
    EXPECT_EQ(recordFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58))),
              "rec_1231_235958.txt");
}
