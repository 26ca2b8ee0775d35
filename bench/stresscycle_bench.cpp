// One cycle of the stress test's twelve routes on the robot page, in
// virtual time, with the point rows a route leaves: the longest time the
// window thread spends in one timer tick, the cycle's workbook saves
// included, and of the stop. Also the heap the first route's rows hold, a
// row, and the process's peak resident size (run one size a process for it
// to be that size's).
#include "tests/benches/robotfixture.h"
#include "tests/support/heapbytes.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

void stressCycle(benchmark::State &state)
{
    const int rows = int(state.range(0));
    double longestMs = 0;
    double bytesPerRow = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RobotFixture f;
        f.openPort();
        f.page->BtnBeginStressTestClick();
        state.ResumeTiming();

        QElapsedTimer tick;
        qvx::platform::Workbook *filled = nullptr;
        // Called after every tick: the time since the last call is that
        // tick's. A route's rows are written as the drawing would write
        // them, outside the ticks.
        const auto afterTick = [&] {
            longestMs = std::max(longestMs, double(tick.nsecsElapsed()) / 1e6);
            if (f.touch.book && f.touch.book != filled) {
                filled = f.touch.book;
                // The saver is idle before the first route's save.
                const bool first = f.touch.sheet == 0;
                const size_t before = first ? qvxtest::heapBytes() : 0;
                for (int r = 2; r < rows + 2; ++r)
                    for (int c = 1; c <= 4; ++c)
                        filled->setNumber(f.touch.sheet, r, c, r * 4 + c);
                if (first) {
                    const int held = std::min(rows, qvx::platform::Workbook::MaxRows - 1);
                    bytesPerRow = double(qvxtest::heapBytes() - before) / held;
                }
            }
            if (!f.touch.book)
                filled = nullptr;
            tick.start();
            return f.page->stress.RouteStartCount == 13;
        };
        tick.start();
        if (!f.timers.runUntil(afterTick, 4LL * 3600 * 1000))
            state.SkipWithError("the cycle did not end");
        // "Stop Test" in the next cycle's first route is one more tick.
        tick.start();
        f.page->BtnBeginStressTestClick();
        longestMs = std::max(longestMs, double(tick.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        // The saves still being written are no stall of the window.
        f.page.reset();
        state.ResumeTiming();
    }
    state.counters["longest_tick_ms"] = longestMs;
    state.counters["bytes_per_row"] = bytesPerRow;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024;
}
// 1,100,000 rows a route is the emulator's pace with no pacing (600,000 to
// 1,800,000 points a route), past the rows a worksheet holds.
BENCHMARK(stressCycle)
    ->Arg(8000)
    ->Arg(33000)
    ->Arg(1100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
