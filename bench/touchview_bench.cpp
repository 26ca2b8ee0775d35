// Touch frames on four slots at once: how many the window thread parses and
// draws per second, against the load of four modules reporting 250 frames a
// second each; and, with the main window shown on the X server, how long a
// frame waits from its hand-over until what it drew has reached the server.
#include "app/ui/tform1.h"
#include "app/ui/tmainpage.h"
#include "emulator/touchencoders.h"
#include "emulator/touchreporter.h"
#include "emulator/touchscript.h"
#include "platform/clock.h"
#include "platform/ui/hotkeys.h"
#include "tests/support/stationrun.h"
#include "touchview/touchview.h"
#include "x11screen.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace qvx;

constexpr int Slots = 4;
// CPU time of the calling thread: the window thread's own work.
using qvxbench::threadCpuSeconds;

// Four modules at 250 frames a second.
constexpr double TargetLoad = Slots * 250.0;

// The demo figure's frames as a module reports them, 4 ms apart.
QList<QByteArray> demoFrames()
{
    emulator::TouchPlayer player;
    player.load(emulator::demoFigure(1280, 768), 0);
    emulator::AbsoluteEncoder encoder;
    QList<QByteArray> frames;
    for (qint64 ms = 0; ms < emulator::DemoFigureMs; ms += 4)
        frames << encoder.encode(player.advanceTo(ms));
    return frames;
}

void ParseAndDrawFourSlots(benchmark::State &state)
{
    platform::SystemClock clock;
    bridge::DeviceSlots devices(clock, 0, 0);
    bridge::Transport transport(devices);
    profiles::PanelProfile profile;
    profiles::PanelGeometry geometry{20, 12, 0, 1280, 768};
    touchview::TouchView view(transport, clock, profile, geometry);
    view.drawing.options.DownUpMark = true;
    const QList<QByteArray> frames = demoFrames();
    qint64 n = 0;
    for (auto _ : state) {
        const QByteArray &f = frames[qsizetype(n / Slots % frames.size())];
        view.SyncParseFrame(int(n % Slots), f, 0);
        ++n;
    }
    state.SetItemsProcessed(n);
    state.counters["frames_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
    state.counters["x_four_modules_at_250"] =
        benchmark::Counter(double(n) / TargetLoad, benchmark::Counter::kIsRate);
}
BENCHMARK(ParseAndDrawFourSlots)->Unit(benchmark::kMicrosecond);

// Four emulated modules drawing the demo figure, read by four readers into
// the window shown on the X server for a second a round: at a full-speed
// bridge's pace (a report a millisecond, about 250 frames a second each),
// and ten times that. Latency: from the hand-over of the oldest frame a
// repaint carries until that repaint has reached the server.
void FrameToScreenWithWindowShown(benchmark::State &state)
{
    if (!qvxbench::needsX11(state))
        return;
    platform::SystemClock clock;
    qvxtest::StationRun s(Slots, QStringLiteral(QVX_DEMO_PROFILES), &clock);
    s.hid->setReportDelayUs(int(state.range(0)));
    for (const auto &b : s.hid->bridges())
        b->setTouchDemo(0); // strokes from the first frame on
    app::StationContext ctx{s.station,
                            [](QWidget *) { return std::make_unique<platform::ManualHotKeys>(); },
                            s.dir.path()};
    TForm1 form(ctx);
    form.FormCreate();
    // The panel the unconfigured modules report on, so that the strokes land
    // inside the images and not on their edge.
    form.ui.ProfileCB->setCurrentIndex(
        form.ui.ProfileCB->findText(QStringLiteral("Demo 20x12 Panel")));
    form.ProfileCBSelect();
    form.HidCtlDeviceChange();
    qvxbench::showExposed(form);
    std::vector<qint64> waits;
    qvxbench::PaintWatch watch(&form, [&] {
        if (const qint64 ns = form.touch->shown(); ns >= 0)
            waits.push_back(ns);
    });
    form.ConnectClick();
    quint64 frames = 0;
    double cpu = 0;
    qvxbench::BenchApplication::reset();
    for (auto _ : state) {
        const quint32 before = form.touch->FrameCount.load();
        const double cpuBefore = threadCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += threadCpuSeconds() - cpuBefore;
        frames += form.touch->FrameCount.load() - before;
    }
    const double updates = qvxbench::BenchApplication::updateSeconds();
    form.ConnectClick();
    state.counters["frames_per_s"] = double(frames) / double(state.iterations());
    state.counters["window_cpu_us_per_frame"] = frames ? cpu * 1e6 / double(frames) : 0;
    // Of which in painting and flushing to the server.
    state.counters["window_update_us_per_frame"] = frames ? updates * 1e6 / double(frames) : 0;
    state.counters["repaints"] = double(waits.size());
    if (waits.empty())
        return;
    std::sort(waits.begin(), waits.end());
    qint64 sum = 0;
    for (const qint64 ns : waits)
        sum += ns;
    const auto ms = [](qint64 ns) { return double(ns) / 1e6; };
    state.counters["screen_latency_ms_mean"] = ms(sum) / double(waits.size());
    state.counters["screen_latency_ms_p99"] = ms(waits[(waits.size() - 1) * 99 / 100]);
    state.counters["screen_latency_ms_max"] = ms(waits.back());
}
BENCHMARK(FrameToScreenWithWindowShown)
    ->ArgName("report_us")
    ->Arg(1000)
    ->Arg(100)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
