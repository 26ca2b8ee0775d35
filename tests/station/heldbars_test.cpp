// A bar that an operation moves while it holds the window thread paints as
// it moves, no more often than a screen shows a change.
#include "tests/station/runfixture.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace qvx;

namespace {

class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

TEST(HeldBars, ABarMovedUnderARunningOperationPaintsAtAScreensPace)
{
    RunFixture f;
    TForm1 &w = f.start(station::TestMode::PanelConfig);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QProgressBar *bar = w.SlotControls[0].ProgressBar;
    bar->show();
    QTest::qWait(50);
    PaintCount count(bar);

    // The operation moves the bar a step a millisecond and never returns to
    // the event loop meanwhile.
    const auto scope = f.station.busy.enter();
    QElapsedTimer held;
    held.start();
    int moves = 0;
    for (int value = 1; count.paints < 3 && held.elapsed() < 10000; value = value % 100 + 1) {
        f.station.flash.bars.position(0, value);
        ++moves;
        QThread::msleep(1);
    }
    const qint64 ms = held.elapsed();
    EXPECT_GE(count.paints, 3) << "the bar did not paint while the operation held the window";
    EXPECT_LE(count.paints, ms / 33 + 1) << moves << " moves in " << ms << " ms";
}
