// Touch frames on four slots at once: how many the window thread parses and
// draws per second, against the load of four modules reporting 250 frames a
// second each; and, with the main window shown (offscreen) and updating at
// display rate, how long a frame waits from its hand-over to the screen.
#include "emulator/touchencoders.h"
#include "emulator/touchreporter.h"
#include "emulator/touchscript.h"
#include "platform/clock.h"
#include "platform/ui/hotkeys.h"
#include "app/ui/tform1.h"
#include "app/ui/tmainpage.h"
#include "tests/support/stationrun.h"
#include "touchview/touchview.h"

#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

using namespace qvx;

constexpr int Slots = 4;
// CPU time of the calling thread: the window thread's own work.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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
// the shown window for a second a round: at a full-speed bridge's pace (a
// report a millisecond, about 250 frames a second each), and ten times that.
void FrameToScreenWithWindowShown(benchmark::State &state)
{
    platform::SystemClock clock;
    qvxtest::StationRun s(Slots, QStringLiteral(QVX_DEMO_PROFILES), &clock);
    s.hid->setReportDelayUs(int(state.range(0)));
    for (const auto &b : s.hid->bridges())
        b->setTouchDemo();
    app::StationContext ctx{
        s.station, [](QWidget *) { return std::make_unique<platform::ManualHotKeys>(); },
        s.dir.path()};
    TForm1 form(ctx);
    form.FormCreate();
    form.HidCtlDeviceChange();
    form.show();
    QCoreApplication::processEvents();
    form.ConnectClick();
    quint64 frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        const quint32 before = form.touch->FrameCount.load();
        const double cpuBefore = threadCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += threadCpuSeconds() - cpuBefore;
        frames += form.touch->FrameCount.load() - before;
    }
    form.ConnectClick();
    const auto &l = form.touch->latency();
    state.counters["frames_per_s"] = double(frames) / double(state.iterations());
    state.counters["window_cpu_us_per_frame"] = frames ? cpu * 1e6 / double(frames) : 0;
    state.counters["screen_latency_ms_mean"] =
        l.samples ? double(l.sumNs) / double(l.samples) / 1e6 : 0;
    state.counters["screen_latency_ms_max"] = double(l.maxNs) / 1e6;
}
BENCHMARK(FrameToScreenWithWindowShown)
    ->ArgName("report_us")
    ->Arg(1000)
    ->Arg(100)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
