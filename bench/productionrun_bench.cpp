// Whole runs on one emulated module: what the station itself spends per
// report without a window, and with the main window shown on the X server
// in a run at a full-speed bridge's pace (its wall time against its floor).
#include "app/ui/tform1.h"
#include "platform/clock.h"
#include "platform/ui/hotkeys.h"
#include "tests/support/stationrun.h"
#include "x11screen.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using qvx::station::TestMode;

// CPU time of the calling thread: the station's own work, not the waits.
using qvxbench::threadCpuSeconds;

int reportsOf(qvxtest::StationRun &s)
{
    return int(s.bridge(0).log().size());
}

// A main window over the station, shown unless told, with keys only the
// benchmark presses.
struct Window {
    explicit Window(qvxtest::StationRun &s, bool shown = true)
        : ctx{s.station, [](QWidget *) { return std::make_unique<qvx::platform::ManualHotKeys>(); },
              s.dir.path()},
          form(ctx)
    {
        form.FormCreate();
        form.HidCtlDeviceChange();
        form.ui.CbQVXMode->setCurrentIndex(int(TestMode::PanelConfig));
        form.CbQVXModeSelect(int(TestMode::PanelConfig));
        form.ui.ChkVerifyBroken->setChecked(false); // it waits for a finger
        if (shown)
            qvxbench::showExposed(form);
    }
    bool passed() const { return !form.SlotControls[0].Pass->isHidden(); }

    qvx::app::StationContext ctx;
    TForm1 form;
};

void report(benchmark::State &state, qint64 reports, double cpuSeconds)
{
    const auto runs = double(state.iterations());
    state.counters["reports"] = double(reports) / runs;
    state.counters["station_us_per_report"] = reports ? cpuSeconds * 1e6 / double(reports) : 0;
}

// One F9 run through the station with no window per iteration; the set-up
// of its folders and module is outside the timed part.
void stationRun(benchmark::State &state, TestMode mode)
{
    qint64 reports = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qvxtest::StationRun s;
        auto options = s.options(mode);
        options.enableIsp = true; // Panel Config. by software ISP
        s.bridge(0).clearLog();
        state.ResumeTiming();
        const double before = threadCpuSeconds();
        const auto records = s.station.RunEverySlot(options, s.view);
        cpu += threadCpuSeconds() - before;
        if (records.isEmpty() || !records[0].passed()) {
            state.SkipWithError("the run did not end in PASS");
            return;
        }
        reports += reportsOf(s);
    }
    report(state, reports, cpu);
}

void PanelConfigRunSoftwareIsp(benchmark::State &state)
{
    stationRun(state, TestMode::PanelConfig);
}
void ModuleTestRun(benchmark::State &state)
{
    stationRun(state, TestMode::ModuleTest);
}

// What the window-shown runs add up over their iterations.
struct WindowTotals {
    qint64 reports = 0;
    double cpu = 0;     // the station thread's CPU seconds
    double sys = 0;     // of which in the kernel (the paced module's sleeps among them)
    double wall = 0;    // seconds
    double updates = 0; // of which in the window's updates
    qint64 updateCount = 0;
};

// F9 in "Panel Config." with the main window shown, once per iteration on a
// fresh station and module; clock: the station's (none: the manual one), at
// reportUs per report. False when a run did not pass.
bool windowRuns(benchmark::State &state, WindowTotals &totals, bool realClock, int reportUs,
                bool shown = true)
{
    for (auto _ : state) {
        state.PauseTiming();
        qvx::platform::SystemClock real;
        qvxtest::StationRun s(1, QStringLiteral(QVX_DEMO_PROFILES), realClock ? &real : nullptr);
        Window w(s, shown);
        s.hid->setReportDelayUs(reportUs);
        s.bridge(0).clearLog();
        state.ResumeTiming();
        const double before = threadCpuSeconds();
        const double sysBefore = qvxbench::threadSystemSeconds();
        const auto start = std::chrono::steady_clock::now();
        qvxbench::BenchApplication::reset();
        w.form.WriteFWClick();
        totals.updates += qvxbench::BenchApplication::updateSeconds();
        totals.updateCount += qvxbench::BenchApplication::updates();
        totals.wall +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totals.cpu += threadCpuSeconds() - before;
        totals.sys += qvxbench::threadSystemSeconds() - sysBefore;
        if (!w.passed()) {
            state.SkipWithError("the run did not end in PASS");
            return false;
        }
        totals.reports += reportsOf(s);
    }
    return true;
}

// F9 in "Panel Config." with the main window on the X server, at one report
// per millisecond on the real clock: the station thread's CPU time per
// report, window updates included, and the run's wall time against the floor
// of reports x 1 ms plus the run's own waits (taken from the same run on the
// manual clock). The same run with the window hidden tells what the paced
// module's sleeps cost the thread, which a loaded machine makes large; the
// CPU time of the window's updates alone (painting and flushing) is counted
// apart, per report, with how many updates a run takes.
void windowRunAtBridgePace(benchmark::State &state, bool shown)
{
    if (!qvxbench::needsX11(state))
        return;
    qint64 floorMs = 0;
    {
        qvxtest::StationRun s;
        Window w(s, shown);
        s.bridge(0).clearLog();
        const qint64 slept = s.clock.sleptMs();
        w.form.WriteFWClick();
        floorMs = reportsOf(s) + (s.clock.sleptMs() - slept);
    }
    WindowTotals totals;
    if (!windowRuns(state, totals, true, 1000, shown))
        return;
    report(state, totals.reports, totals.cpu);
    const auto runs = double(state.iterations());
    state.counters["station_sys_us_per_report"] =
        totals.reports ? totals.sys * 1e6 / double(totals.reports) : 0;
    state.counters["window_update_us_per_report"] =
        totals.reports ? totals.updates * 1e6 / double(totals.reports) : 0;
    state.counters["window_updates"] = double(totals.updateCount) / runs;
    state.counters["wall_ms"] = totals.wall * 1e3 / runs;
    state.counters["floor_ms"] = double(floorMs);
    state.counters["wall_over_floor"] = totals.wall * 1e3 / runs / double(floorMs);
}

void PanelConfigRunWindowShown(benchmark::State &state)
{
    windowRunAtBridgePace(state, true);
}
void PanelConfigRunWindowHidden(benchmark::State &state)
{
    windowRunAtBridgePace(state, false);
}

} // namespace

BENCHMARK(PanelConfigRunSoftwareIsp)->Unit(benchmark::kMillisecond);
BENCHMARK(ModuleTestRun)->Unit(benchmark::kMillisecond);
BENCHMARK(PanelConfigRunWindowShown)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PanelConfigRunWindowHidden)->Iterations(3)->Unit(benchmark::kMillisecond);
