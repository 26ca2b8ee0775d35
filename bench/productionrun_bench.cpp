#include "tests/support/stationrun.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// A station on one emulated module whose reports take no time, with waits on a
// manual clock and no window; the module is fresh but for its loader, which
// the modes short of Panel Config. expect in place.
// One F9 run in a mode on a fresh module per iteration; only the run is timed.
// Counters: the reports exchanged both ways, the station's time per report,
// and the waits the run asks of the clock (which a real run spends as well).
void runMode(benchmark::State &state, qvx::station::TestMode mode)
{
    qint64 reports = 0;
    qint64 waitsMs = 0;
    double seconds = 0;
    for (auto _ : state) {
        qvxtest::StationRun s;
        auto options = s.options(mode);
        options.enableIsp = true; // Panel Config. by software ISP
        s.bridge(0).clearLog();
        const qint64 slept = s.clock.sleptMs();
        const auto start = std::chrono::steady_clock::now();
        const auto records = s.station.RunEverySlot(options, s.view);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        if (records.isEmpty() || !records[0].passed()) {
            const QString memo = s.station.log.lines().join(QLatin1Char('\n'));
            state.SkipWithError(("the run did not end in PASS:\n" + memo).toStdString().c_str());
            return;
        }
        seconds += took.count();
        reports += s.bridge(0).log().size();
        waitsMs += s.clock.sleptMs() - slept;
    }
    const auto runs = double(state.iterations());
    state.counters["reports"] = double(reports) / runs;
    state.counters["us_per_report"] = reports ? seconds * 1e6 / double(reports) : 0;
    state.counters["waits_ms"] = double(waitsMs) / runs;
}

void PanelConfigRunSoftwareIsp(benchmark::State &state)
{
    runMode(state, qvx::station::TestMode::PanelConfig);
}
void ModuleTestRun(benchmark::State &state)
{
    runMode(state, qvx::station::TestMode::ModuleTest);
}

} // namespace

BENCHMARK(PanelConfigRunSoftwareIsp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModuleTestRun)->UseManualTime()->Unit(benchmark::kMillisecond);
