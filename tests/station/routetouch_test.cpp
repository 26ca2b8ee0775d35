#include "app/ui/routetouchview.h"
#include "benches/ui/trobotpage.h"
#include "emulator/touchscript.h"
#include "platform/workbook.h"
#include "tests/station/fixture.h"
#include "tests/support/stationrun.h"
#include "tests/support/waitfor.h"
#include "touchview/touchview.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <tuple>

// The robot tests reach the drawing's point rows through the robot page.
TEST(RouteTouch, PointRowsGoToTheRouteSheetAndStopWithTheLog)
{
    StationFixture f;
    TForm1 &w = f.create();
    qvx::benches::RouteTouch &touch = w.robotPage->touch;
    qvx::touchview::PointRows &rows = w.touch->drawing.rows;

    qvx::platform::Workbook book;
    for (int i = 0; i < 3; ++i)
        book.addSheet(QString());
    touch.setCurrentThreshold(40);
    touch.setPointLog(&book, 2);
    ASSERT_TRUE(rows.ExcelPointLog);
    ASSERT_TRUE(rows.writeRow);
    EXPECT_EQ(rows.CurrentThreshold, 40);
    rows.writeRow(2, {QStringLiteral("01:02:03"), QStringLiteral("123"), QStringLiteral("45"),
                      QStringLiteral("40")});
    rows.LastPointX = 123;
    rows.LastPointY = 45;
    rows.ExcelPointCount = 1;
    EXPECT_EQ(touch.lastPoint(), QPoint(123, 45));
    EXPECT_EQ(touch.rowsLogged(), 1);
    const auto &cells = book.sheets()[2].cells;
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells.at({2, 2}).text, QStringLiteral("123"));

    touch.setPointLog(nullptr, 0);
    EXPECT_FALSE(rows.ExcelPointLog);
    EXPECT_FALSE(rows.writeRow);

    // No Device 1: the reader is refused with its reason.
    EXPECT_FALSE(touch.startReader().isEmpty());
    touch.stopReader();
}

namespace {

// The adapter on a touch view that reads an emulated Device 1 in real time.
struct TouchOnDeviceOne {
    qvx::platform::SystemClock clock;
    qvxtest::StationRun run{1, QStringLiteral(QVX_DEMO_PROFILES), &clock};
    qvx::touchview::TouchView view{run.station.transport, clock, run.station.profile,
                                   run.station.geometry};
    qvx::app::TouchViewRouteTouch touch{view, run.station};

    auto parts() { return std::tie(run, view, touch); }
};

} // namespace

// A scripted stroke on Device 1 becomes point rows in the route's sheet
// while the slot-0 reader runs.
TEST(RouteTouch, ScriptedTouchesOfDeviceOneBecomeRows)
{
    TouchOnDeviceOne f;
    auto [run, view, touch] = f.parts();
    const auto script = qvx::emulator::parseTouchScript("1 0 down 1 100 200 40\n"
                                                        "1 30 move 1 300 220\n"
                                                        "1 60000 up 1 300 220\n");
    // The finger stays down until long after the rows are counted: a reader
    // held up by a busy machine still finds it there.
    run.bridge(0).setTouchScript(script.script.modules[0]);

    qvx::platform::Workbook book;
    book.addSheet(QString());
    touch.setCurrentThreshold(20);
    touch.setPointLog(&book, 0);
    ASSERT_EQ(touch.startReader(), QString());
    QDeadlineTimer deadline(qvxtest::GiveUpMs);
    while (touch.rowsLogged() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    touch.stopReader();
    touch.setPointLog(nullptr, 0);
    const auto &cells = book.sheets()[0].cells;
    ASSERT_GE(cells.size(), 8u);
    EXPECT_FALSE(cells.at({2, 1}).text.isEmpty()); // its time
    EXPECT_EQ(cells.at({2, 4}).text, QStringLiteral("20"));
    const QPoint last = touch.lastPoint();
    EXPECT_NE(last, QPoint());
    EXPECT_TRUE(view.WaitReaderEnded(0));
}

// Device 1 already drawing: the robot test is refused and its stop leaves
// the drawing's reader running.
TEST(RouteTouch, ADrawingReaderIsNeitherTakenNorStopped)
{
    TouchOnDeviceOne f;
    auto [run, view, touch] = f.parts();
    // A finger that keeps touching keeps the drawing's reader busy.
    const auto script = qvx::emulator::parseTouchScript("1 0 down 1 100 200 40\n"
                                                        "1 50 move 1 300 220\n");
    run.bridge(0).setTouchScript(script.script.modules[0], 100);
    ASSERT_EQ(view.StartReader(0, run.station.Devices.device(0), {},
                               QStringLiteral("Drawing on Device 1")),
              QString());
    EXPECT_FALSE(touch.startReader().isEmpty());
    touch.stopReader();
    EXPECT_TRUE(view.readerRunning(0));
    view.StopReader(0);
    EXPECT_TRUE(view.WaitReaderEnded(0));
}
