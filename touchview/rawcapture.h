#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace qvx::touchview {

// The sensor channels of a module: X, then Y, then K, at most 32 in all.
struct ChannelCounts {
    static constexpr int Max = 32;
    int x = 0;
    int y = 0;
    int k = 0;

    // Counts below 0 read 0; what lies past 32 channels is dropped, K first.
    static ChannelCounts fitted(int x, int y, int k);
    int total() const { return x + y + k; }
    // 0 X, 1 Y, 2 K.
    int groupOf(int channel) const { return channel < x ? 0 : channel < x + y ? 1 : 2; }
    int indexInGroup(int channel) const;
    int count(int group) const { return group == 0 ? x : group == 1 ? y : k; }
    int first(int group) const { return group == 0 ? 0 : group == 1 ? x : x + y; }
};

enum class DataMode { Raw, Delta };
enum class DisplayOption { AllChannels, TwoChannels };

using RawValues = std::array<quint16, ChannelCounts::Max>;

// The 64-byte block behind register 0x40: 32 big-endian 16-bit values.
constexpr int RawBlockBytes = 2 * ChannelCounts::Max;
RawValues decodeRawBlock(const quint8 *block);

// The shift and offset edits: data threshold per group, one point threshold.
struct ThresholdSettings {
    std::array<int, 3> dtShift{};
    std::array<int, 3> dtOffset{};
    int ptShift = 0;
    int ptOffset = 0;
};

struct GroupThresholds {
    int dt = 0;
    int pt = 0;
};

// A shift outside 0 to 31 is taken as its nearest end.
int clampShift(int shift);
// Raw: B - (B >> shift) - offset; delta: (B >> shift) + offset.
GroupThresholds thresholdsFor(int baseline, int dtShift, int dtOffset, int ptShift, int ptOffset,
                              DataMode mode);

// The baseline capture of the raw display: 32 frames of warm-up, 80 frames
// summed per channel, the baseline at the 113th frame, then every frame is
// shown. It counts its own frames, so nothing else resets it.
class RawCapture {
public:
    static constexpr int WarmUpFrames = 32;
    static constexpr int BaselineFrames = 80;
    static constexpr int BaselineAt = WarmUpFrames + BaselineFrames; // 112

    enum class Step { WarmUp, Summing, BaselineTaken, Shown };

    void reset();
    // The frame read next; what it is for.
    Step feed(const RawValues &values, const ChannelCounts &counts);

    int frameIndex() const { return m_frames; }
    bool baselineDone() const { return m_baselineDone; }
    // The average baseline of a group (0 X, 1 Y, 2 K).
    int groupBaseline(int group) const { return m_group[size_t(group)]; }
    int channelBaseline(int channel) const { return m_sums[size_t(channel)]; }
    // The group's thresholds for the current baseline.
    GroupThresholds thresholds(int group, const ThresholdSettings &settings, DataMode mode) const;

private:
    int m_frames = 0;
    std::array<int, ChannelCounts::Max> m_sums{};
    std::array<int, 3> m_group{};
    bool m_baselineDone = false;
};

// The last values of the two chosen channels, and how many were ever kept:
// the view labels its bars by that count and shows no more than 20.
class ChannelHistory {
public:
    static constexpr int Shown = 20;
    void append(int first, int second);
    int length() const { return m_length; }
    // The 20 bars of one channel (0 or 1): zeros in front while fewer were kept.
    std::array<int, Shown> bars(int which) const;
    // The labels of the 20 bars.
    std::array<int, Shown> labels() const;

private:
    std::array<std::array<int, Shown>, 2> m_last{};
    int m_length = 0;
};

// One bar chart as a frame fills it.
struct ChartFill {
    struct Bar {
        QString label;
        int value = 0;
    };
    QList<Bar> bars;
    int group = 0; // whose bar colour
    bool thresholds = false;
    GroupThresholds lines;
};

// What one shown frame puts on the page.
struct ShownFrame {
    int frameCount = 0;
    RawValues values{};
    ChannelCounts counts;
    std::array<std::optional<int>, 3> baselines; // set at the baseline frame
    std::array<std::optional<GroupThresholds>, 3> thresholds;
    std::array<ChartFill, 3> charts; // X, Y, K
    bool preview = false;            // a recording's preview: no thresholds, no K
};

// The three charts of a shown frame. Channel numbers c1 and c2 must lie in 0 to 31.
std::array<ChartFill, 3> allChannelCharts(const RawValues &values, const ChannelCounts &counts,
                                          const std::array<GroupThresholds, 3> &thresholds);
std::array<ChartFill, 3> historyCharts(const ChannelHistory &history, int c1, int c2,
                                       const ChannelCounts &counts,
                                       const std::array<GroupThresholds, 3> &thresholds);
// A recording's preview: X and Y bars labelled over both groups together.
std::array<ChartFill, 3> previewCharts(const RawValues &values, const ChannelCounts &counts);

// "rec_MMDD_hhmmss.txt" for the start of a recording.
QString recordFileName(const QDateTime &start);
// One record line: a 4-byte field and a space per X then Y value, CR LF.
// A value of 10000 or more does not fit its field and is written as 9999.
QByteArray recordLine(const RawValues &values, const ChannelCounts &counts);

} // namespace qvx::touchview
