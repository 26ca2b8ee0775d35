// "Read Flash" with the main window shown on the X server: how long the
// window goes without an event-loop turn or a paint while the read holds its
// thread, at the emulator's full speed and at a full-speed bridge's pace.
#include "app/ui/tform1.h"
#include "benches/ui/thvnpage.h"
#include "platform/clock.h"
#include "platform/ui/hotkeys.h"
#include "tests/support/stationrun.h"
#include "x11screen.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// The longest time between two moments the window thread turned its event
// loop (a pump included) or painted a widget of the window.
class StallWatch final : public QObject {
public:
    explicit StallWatch(QWidget *window) : m_window(window)
    {
        qApp->installEventFilter(this);
        m_turns = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                          this, [this] { mark(); });
        m_since.start();
        m_last = 0;
    }
    ~StallWatch() override
    {
        qApp->removeEventFilter(this);
        disconnect(m_turns);
    }
    // The longest gap up to now, the time since the last mark included.
    double longestMs()
    {
        mark();
        return double(m_longest) / 1e6;
    }
    qint64 paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window) {
            ++m_paints;
            mark();
        }
        return false;
    }

private:
    void mark()
    {
        const qint64 now = m_since.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QWidget *m_window;
    QMetaObject::Connection m_turns;
    QElapsedTimer m_since;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_paints = 0;
};

// The flash read of the "Power/Read Flash" page, clicked once per iteration
// on a fresh station and module, reports paced at state.range(0) us (0: as
// fast as the emulator goes; 1000: a full-speed bridge).
void ReadFlashWindowStall(benchmark::State &state)
{
    if (!qvxbench::needsX11(state))
        return;
    double longest = 0;
    double sum = 0;
    double paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            qvx::platform::SystemClock real;
            qvxtest::StationRun s(1, QStringLiteral(QVX_DEMO_PROFILES), &real);
            qvx::app::StationContext ctx{
                s.station,
                [](QWidget *) { return std::make_unique<qvx::platform::ManualHotKeys>(); },
                s.dir.path()};
            TForm1 form(ctx);
            form.FormCreate();
            form.HidCtlDeviceChange();
            form.ui.CbQVXMode->setCurrentIndex(int(qvx::station::TestMode::PanelConfig));
            form.CbQVXModeSelect(int(qvx::station::TestMode::PanelConfig));
            qvxbench::showExposed(form);
            form.ui.PageControl1->setCurrentIndex(TForm1::HvnPageIndex);
            QCoreApplication::processEvents();
            s.hid->setReportDelayUs(int(state.range(0)));
            StallWatch watch(&form);
            state.ResumeTiming();
            form.hvnPage->ui.BtnStartRead->click();
            state.PauseTiming();
            const double stall = watch.longestMs();
            const QProgressBar *bar = form.hvnPage->ui.PBarReadFlash;
            if (!bar->isHidden() || bar->value() != 100) {
                state.SkipWithError("the read did not end");
                return;
            }
            longest = std::max(longest, stall);
            sum += stall;
            paints += double(watch.paints());
        } // the window and the station go outside the timed part
        state.ResumeTiming();
    }
    const auto runs = double(state.iterations());
    state.counters["longest_stall_ms"] = longest;
    state.counters["mean_stall_ms"] = sum / runs;
    state.counters["paints"] = paints / runs;
}

} // namespace

BENCHMARK(ReadFlashWindowStall)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
