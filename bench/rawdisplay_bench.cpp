// Raw frames per second: through the capture, the thresholds and the charts
// of the raw-data page (shown offscreen), and a recording read from an
// emulated module into its file.
#include "bridge/link.h"
#include "emulator/emulatedbridge.h"
#include "platform/clock.h"
#include "tests/support/stationrun.h"
#include "touchview/displaythread.h"
#include "touchview/ui/tdisplaypage.h"

#include "qvx_config.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace qvx::touchview;

namespace {

// Every frame past the baseline of a 20 x 12 x 4 panel goes through the
// capture, its three charts and its record line, and is shown on the page.
void RawFramesThroughCaptureAndCharts(benchmark::State &state)
{
    qvxtest::StationRun s;
    TDisplayPage page;
    page.attach(s.station);
    page.prepareRawGrid();
    page.show();
    const ChannelCounts counts = ChannelCounts::fitted(20, 12, 0);
    RawCapture capture;
    RawValues values{};
    values.fill(500);
    for (int k = 0; k <= RawCapture::BaselineAt; ++k)
        capture.feed(values, counts);
    ThresholdSettings settings;
    settings.dtShift = {3, 3, 3};
    settings.ptShift = 4;
    qint64 frames = 0;
    qint64 recorded = 0;
    for (auto _ : state) {
        values[size_t(frames % 32)] = quint16(350 + frames % 100);
        capture.feed(values, counts);
        ShownFrame frame;
        frame.frameCount = capture.frameIndex();
        frame.values = values;
        frame.counts = counts;
        std::array<GroupThresholds, 3> lines{};
        for (int g = 0; g < 3; ++g)
            frame.thresholds[size_t(g)] = lines[size_t(g)] =
                capture.thresholds(g, settings, DataMode::Raw);
        frame.charts = allChannelCharts(values, counts, lines);
        page.showFrame(frame);
        recorded += recordLine(values, counts).size();
        QCoreApplication::processEvents();
        ++frames;
    }
    state.SetItemsProcessed(frames);
    state.counters["record_bytes_per_frame"] =
        double(recorded) / double(std::max<qint64>(frames, 1));
}

// A recording on one emulated module: frames read over the wire and written
// to the record file, with a preview every fifth frame (not shown here).
void RawFramesRecorded(benchmark::State &state)
{
    qvx::platform::ManualClock clock;
    auto bridge =
        std::make_shared<qvx::emulator::EmulatedBridge>(0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock);
    bridge->controller().setReg(qvx::emulator::TouchController::Control,
                                qvx::emulator::TouchController::ControlRaw);
    auto link = std::make_shared<qvx::bridge::Link>(bridge, clock);
    QTemporaryDir dir;
    DisplaySettings settings;
    settings.counts = ChannelCounts::fitted(20, 12, 0);
    constexpr int FramesPerRecording = 500;
    qint64 frames = 0;
    for (auto _ : state) {
        auto file = std::make_unique<QFile>(dir.filePath(QStringLiteral("rec.txt")));
        file->open(QIODevice::WriteOnly | QIODevice::Truncate);
        link->claim(QLatin1String(TDisplayThread::ClaimName));
        TDisplayThread thread(TDisplayThread::Mode::Record, link, clock,
                              std::make_shared<SharedCapture>(), settings, std::move(file));
        QObject::connect(
            &thread, &TDisplayThread::frameShown, &thread,
            [&thread](const ShownFrame &) { thread.delivered(); }, Qt::DirectConnection);
        QObject::connect(
            &thread, &TDisplayThread::frameCounted, &thread, [&thread](int) { thread.delivered(); },
            Qt::DirectConnection);
        thread.start();
        while (thread.framesRead() < FramesPerRecording)
            QThread::yieldCurrentThread();
        thread.requestStop();
        thread.wait();
        frames += thread.framesRead();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(RawFramesThroughCaptureAndCharts)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawFramesRecorded)->Unit(benchmark::kMillisecond)->UseRealTime();
