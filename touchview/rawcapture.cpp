/*
 * Holds the channel arithmetic of the raw display: channel groups, block decoding, thresholds from
 * a baseline, the baseline capture, the two-channel history, and the chart and record-line
 * builders that the display thread calls. RawCapture counts the frames fed to it and switches from
 * warm-up to summing to a single baseline frame, after which every frame is shown. Its group
 * baselines feed thresholdsFor, and the chart builders turn the values and those lines into
 * ChartFill bars.
 */
#include "touchview/rawcapture.h"

#include <algorithm>

namespace qvx::touchview {

namespace {
constexpr int LabelWrap = 100;
constexpr int FieldMax = 9999;
} // namespace

ChannelCounts ChannelCounts::fitted(int x, int y, int k)
{
    ChannelCounts c;
    c.x = std::clamp(x, 0, Max);
    // Each group is clamped to the room the earlier groups leave: x 20, y 20, k 5 gives 20, 12 and
    // 0.
    c.y = std::clamp(y, 0, Max - c.x);
    c.k = std::clamp(k, 0, Max - c.x - c.y);
    return c;
}

int ChannelCounts::indexInGroup(int channel) const
{
    return channel - first(groupOf(channel));
}

RawValues decodeRawBlock(const quint8 *block)
{
    RawValues v{};
    for (int c = 0; c < ChannelCounts::Max; ++c)
        v[size_t(c)] = quint16((block[2 * c] << 8) | block[2 * c + 1]);
    return v;
}

int clampShift(int shift)
{
    return std::clamp(shift, 0, 31);
}

GroupThresholds thresholdsFor(int baseline, int dtShift, int dtOffset, int ptShift, int ptOffset,
                              DataMode mode)
{
    // Offsets come from edits: the sums wrap like the module's own arithmetic
    // instead of overflowing.
    const auto sum = [](qint64 v) { return int(quint32(quint64(v))); };
    const qint64 b = baseline;
    // The same shift is applied in both modes. With baseline 1000, shift 3 and offset 10, the part
    // is 125, so raw gives a threshold of 865 and delta gives 135.
    const qint64 dtPart = b >> clampShift(dtShift);
    const qint64 ptPart = b >> clampShift(ptShift);
    if (mode == DataMode::Raw)
        return {sum(b - dtPart - dtOffset), sum(b - ptPart - ptOffset)};
    return {sum(dtPart + dtOffset), sum(ptPart + ptOffset)};
}

void RawCapture::reset()
{
    m_frames = 0;
    m_sums.fill(0);
    m_group.fill(0);
    m_baselineDone = false;
}

RawCapture::Step RawCapture::feed(const RawValues &values, const ChannelCounts &counts)
{
    const int frame = m_frames++;
    // Frame indices 0 to 31 are warm-up and 32 to 111 are summed. Only index 112 takes the
    // baseline.
    if (frame < WarmUpFrames)
        return Step::WarmUp;
    if (frame < BaselineAt) {
        for (int c = 0; c < ChannelCounts::Max; ++c)
            m_sums[size_t(c)] += values[size_t(c)];
        return Step::Summing;
    }
    // After the baseline every frame is Shown and nothing further is summed, until reset starts
    // the count again.
    if (frame > BaselineAt)
        return Step::Shown;
    m_group.fill(0);
    for (int c = 0; c < ChannelCounts::Max; ++c)
        m_sums[size_t(c)] /= BaselineFrames;
    for (int c = 0; c < counts.total(); ++c)
        m_group[size_t(counts.groupOf(c))] += m_sums[size_t(c)];
    for (int g = 0; g < 3; ++g) {
        // An empty group keeps a baseline of 0, and no division by zero can happen.
        if (counts.count(g) > 0)
            m_group[size_t(g)] /= counts.count(g);
    }
    m_baselineDone = true;
    return Step::BaselineTaken;
}

GroupThresholds RawCapture::thresholds(int group, const ThresholdSettings &s, DataMode mode) const
{
    return thresholdsFor(m_group[size_t(group)], s.dtShift[size_t(group)],
                         s.dtOffset[size_t(group)], s.ptShift, s.ptOffset, mode);
}

void ChannelHistory::append(int first, int second)
{
    for (auto &last : m_last)
        std::rotate(last.begin(), last.begin() + 1, last.end());
    m_last[0].back() = first;
    m_last[1].back() = second;
    ++m_length;
}

std::array<int, ChannelHistory::Shown> ChannelHistory::bars(int which) const
{
    // Zeros stand in front of the values while fewer than 20 were kept.
    std::array<int, Shown> out = m_last[size_t(which)];
    // After 3 appends, the first 17 bars read 0 and the last 3 hold the values.
    const int missing = Shown - std::min(m_length, Shown);
    std::fill_n(out.begin(), missing, 0);
    return out;
}

std::array<int, ChannelHistory::Shown> ChannelHistory::labels() const
{
    std::array<int, Shown> out{};
    const int from = m_length < Shown ? 0 : m_length - Shown;
    for (int k = 0; k < Shown; ++k)
        out[size_t(k)] = m_length < Shown ? k : (from + k) % LabelWrap;
    return out;
}

std::array<ChartFill, 3> allChannelCharts(const RawValues &values, const ChannelCounts &counts,
                                          const std::array<GroupThresholds, 3> &thresholds)
{
    std::array<ChartFill, 3> charts;
    for (int g = 0; g < 3; ++g) {
        charts[size_t(g)].group = g;
        charts[size_t(g)].thresholds = true;
        charts[size_t(g)].lines = thresholds[size_t(g)];
    }
    for (int c = 0; c < counts.total(); ++c) {
        auto &chart = charts[size_t(counts.groupOf(c))];
        // Bars are labelled by their index within the group, so X, Y and K each start at 0. K
        // channels are included.
        chart.bars << ChartFill::Bar{QString::number(counts.indexInGroup(c)), values[size_t(c)]};
    }
    return charts;
}

std::array<ChartFill, 3> historyCharts(const ChannelHistory &history, int c1, int c2,
                                       const ChannelCounts &counts,
                                       const std::array<GroupThresholds, 3> &thresholds)
{
    std::array<ChartFill, 3> charts;
    const auto labels = history.labels();
    const int channels[] = {c1, c2};
    for (int which = 0; which < 2; ++which) {
        auto &chart = charts[size_t(which)];
        // Both histories use the first two charts. The lines come from the group each chosen
        // channel belongs to.
        chart.group = which; // X colour for the first, Y colour for the second
        chart.thresholds = true;
        chart.lines = thresholds[size_t(counts.groupOf(channels[which]))];
        const auto bars = history.bars(which);
        for (int k = 0; k < ChannelHistory::Shown; ++k)
            chart.bars << ChartFill::Bar{QString::number(labels[size_t(k)]), bars[size_t(k)]};
    }
    // The third chart stays empty apart from its colour group.
    charts[2].group = 2;
    return charts;
}

std::array<ChartFill, 3> previewCharts(const RawValues &values, const ChannelCounts &counts)
{
    std::array<ChartFill, 3> charts;
    for (int g = 0; g < 3; ++g)
        charts[size_t(g)].group = g;
    // Only X and Y channels are charted. With x = 3, the Y bars are labelled 3, 4 and so on.
    for (int c = 0; c < counts.x + counts.y; ++c)
        charts[size_t(counts.groupOf(c))].bars
            << ChartFill::Bar{QString::number(c), values[size_t(c)]};
    return charts;
}

QString recordFileName(const QDateTime &start)
{
    const QDate d = start.date();
    const QTime t = start.time();
    // Month, day and time are each written as two digits; the year is left out.
    return QString::asprintf("rec_%02d%02d_%02d%02d%02d.txt", d.month(), d.day(), t.hour(),
                             t.minute(), t.second());
}

QByteArray recordLine(const RawValues &values, const ChannelCounts &counts)
{
    QByteArray line;
    const int n = counts.x + counts.y;
    // Five bytes per value, plus CR LF.
    line.reserve(5 * n + 2);
    for (int c = 0; c < n; ++c) {
        const int v = std::min<int>(values[size_t(c)], FieldMax);
        // A value of 7 becomes "   7 ": a field right-aligned to four bytes, then a space.
        line += QByteArray::number(v).rightJustified(4, ' ');
        line += ' ';
    }
    line += "\r\n";
    return line;
}

} // namespace qvx::touchview
