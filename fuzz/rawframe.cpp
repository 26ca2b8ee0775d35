// The raw display's handling of the value blocks a module sends: the
// capture, the thresholds from the page's edits, the charts and the record
// lines. The first bytes are the channel counts, the edits and the choices;
// the rest is a run of 64-byte blocks, the first 112 of them cycled through
// the warm-up and baseline.

#include "fuzz/fuzzing.h"
#include "touchview/rawcapture.h"

#include <algorithm>
using namespace qvx::touchview;

namespace {

constexpr size_t SetupBytes = 14;

int signedByte(uint8_t b)
{
    return int(int8_t(b)) * 0x1000000; // offsets reach far either way
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < SetupBytes + RawBlockBytes)
        return 0;
    const ChannelCounts counts =
        ChannelCounts::fitted(int8_t(data[0]), int8_t(data[1]), int8_t(data[2]));
    FUZZ_CHECK(counts.x >= 0 && counts.y >= 0 && counts.k >= 0);
    FUZZ_CHECK(counts.total() <= ChannelCounts::Max);
    ThresholdSettings s;
    for (int g = 0; g < 3; ++g) {
        s.dtShift[size_t(g)] = int8_t(data[3 + g]);
        s.dtOffset[size_t(g)] = signedByte(data[6 + g]);
    }
    s.ptShift = int8_t(data[9]);
    s.ptOffset = signedByte(data[10]);
    const DataMode mode = data[11] & 1 ? DataMode::Delta : DataMode::Raw;
    const int c1 = data[12] % ChannelCounts::Max;
    const int c2 = data[13] % ChannelCounts::Max;

    const uint8_t *blocks = data + SetupBytes;
    const size_t count = (size - SetupBytes) / RawBlockBytes;
    RawCapture capture;
    ChannelHistory history;
    for (size_t i = 0; i <= RawCapture::BaselineAt + count; ++i) {
        const RawValues values = decodeRawBlock(blocks + (i % count) * RawBlockBytes);
        const RawCapture::Step step = capture.feed(values, counts);
        if (step == RawCapture::Step::WarmUp || step == RawCapture::Step::Summing)
            continue;
        std::array<GroupThresholds, 3> lines{};
        for (int g = 0; g < 3; ++g) {
            lines[size_t(g)] = capture.thresholds(g, s, mode);
            // A group's baseline lies within the values its channels can have.
            FUZZ_CHECK(capture.groupBaseline(g) >= 0 && capture.groupBaseline(g) <= 0xFFFF);
        }
        const auto all = allChannelCharts(values, counts, lines);
        FUZZ_CHECK(all[0].bars.size() + all[1].bars.size() + all[2].bars.size() == counts.total());
        history.append(values[size_t(c1)], values[size_t(c2)]);
        const auto two = historyCharts(history, c1, c2, counts, lines);
        FUZZ_CHECK(two[0].bars.size() == ChannelHistory::Shown && two[2].bars.isEmpty());
        const auto preview = previewCharts(values, counts);
        FUZZ_CHECK(preview[2].bars.isEmpty());
        const QByteArray line = recordLine(values, counts);
        FUZZ_CHECK(line.size() == 5 * (counts.x + counts.y) + 2);
        FUZZ_CHECK(line.endsWith("\r\n"));
    }
    return 0;
}
