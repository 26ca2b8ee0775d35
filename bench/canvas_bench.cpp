// Marquill's frames, parsed and drawn on the canvas: frames per second for
// each protocol, from frames the emulated modules send for a one-finger
// stroke and a two-finger pass with keys, encoded once beforehand.

#include "canvas/drawing.h"
#include "canvas/frames.h"
#include "emulator/canvasencoders.h"
#include "platform/clock.h"
#include "platform/ui/inputinjector.h"

#include <QList>
#include <benchmark/benchmark.h>

using namespace qvx;

namespace {

// Each encoding holds 200 stroke frames plus one closing frame, 201 in all.
constexpr int StrokeFrames = 200;
constexpr int SensorWidth = 2048;
constexpr int SensorHeight = 1280;

// One finger across the sensor, then two fingers with a key held, then none.
QList<QByteArray> strokeFrames(emulator::FrameEncoder &encoder)
{
    QList<QByteArray> frames;
    emulator::TouchState s;
    for (int i = 0; i < StrokeFrames; ++i) {
        // x runs from 0 up to 2048 * 199 / 200 = 2037, in steps of 10 or 11.
        const int x = SensorWidth * i / StrokeFrames;
        s.fingers[0] = {true, x, SensorHeight / 3, 20};
        // From frame 100 on, the second finger mirrors the first finger's x (x = 0 puts it at
        // 2047), and key bit 0 is set.
        s.fingers[1] = {i >= StrokeFrames / 2, SensorWidth - 1 - x, 2 * SensorHeight / 3, 30};
        s.keys = i >= StrokeFrames / 2 ? 0x01 : 0x00;
        frames << encoder.encode(s);
    }
    // A default-constructed state closes the sequence.
    frames << encoder.encode(emulator::TouchState{});
    return frames;
}

void ParseAndDraw(benchmark::State &state, canvas::Protocol protocol,
                  std::unique_ptr<emulator::FrameEncoder> encoder)
{
    const canvas::ProtocolInfo info = canvas::protocolInfo(int(protocol));
    const QList<QByteArray> frames = strokeFrames(*encoder);
    canvas::CanvasOptions options;
    platform::RecordingInjector injector;
    platform::ManualClock clock;
    // The callback drops every text the canvas reports.
    canvas::Canvas canvas(options, injector, clock, [](const QString &) {});
    canvas.fit(SensorWidth, SensorHeight);
    // Touch state is reset only once, so each iteration starts from the state the previous one
    // left.
    canvas.ResetTouchState();
    qint64 drawn = 0;
    for (auto _ : state) {
        for (const QByteArray &f : frames) {
            // Each frame is copied over the start of the canvas's own buffer before parsing, and
            // the copy is timed with it; the buffer must be at least as long as the frame.
            std::copy(f.begin(), f.end(), canvas.frameBuffer().begin());
            info.parser(canvas.frameBuffer().data(), canvas.state(), canvas);
        }
        drawn += frames.size();
        // Reading the image bits keeps the drawing from being optimised away.
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
    state.SetItemsProcessed(drawn);
    state.counters["frames_per_s"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
}

void HvnFrames(benchmark::State &state)
{
    ParseAndDraw(state, canvas::Protocol::Hvn, std::make_unique<emulator::CanvasHvnEncoder>());
}
void ZtFrames(benchmark::State &state)
{
    ParseAndDraw(state, canvas::Protocol::Zt, std::make_unique<emulator::ZtEncoder>());
}
void MtkCyFrames(benchmark::State &state)
{
    ParseAndDraw(state, canvas::Protocol::MtkCy, std::make_unique<emulator::MtkCyEncoder>());
}
void InnoluxCyFrames(benchmark::State &state)
{
    // Innolux frames come from the same encoder as the Hvn frames.
    ParseAndDraw(state, canvas::Protocol::InnoluxCy,
                 std::make_unique<emulator::CanvasHvnEncoder>());
}

} // namespace

BENCHMARK(HvnFrames);
BENCHMARK(ZtFrames);
BENCHMARK(MtkCyFrames);
BENCHMARK(InnoluxCyFrames);
