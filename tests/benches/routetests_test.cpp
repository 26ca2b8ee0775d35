/*
 * Tests drive the route and power-transition buttons of a bench page through RobotFixture, which
 * supplies a fake serial port, a virtual clock, a touch-data recorder and captured info and prompt
 * texts. A test clicks a button, may feed replies into the port, and advances the clock with
 * runFor or runUntil. It then checks the frames written with their timestamps, the info log, the
 * page's result fields and the Report.xlsx workbook. Frames are compared byte for byte as the page
 * must send them.
 */
#include "tests/benches/robotfixture.h"
#include "tests/support/gatewriter.h"
#include "tests/support/heapbytes.h"
#include "tests/support/waitfor.h"
#include "tests/support/xlsxread.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::benches;

namespace {

// Adds two shortcuts to RobotFixture: the page's route controller, and the report workbook under
// the station's robot folder where finished routes are saved.
struct RouteFixture : RobotFixture {
    using RobotFixture::RobotFixture;
    RouteTests &routes() { return page->routes; }
    QString reportPath() const { return station.paths.RobotDir + QStringLiteral("/Report.xlsx"); }
};

} // namespace

TEST(RouteTests, RouteTwoAtSecondSpeedWaitsForItsRouteAndNamesItsSheet)
{
    RouteFixture f;
    f.openPort();
    f.page->ui.RadioRouteSpeed_1->setChecked(true);
    // Every acknowledgement flag starts set, so the check below shows that starting the route
    // clears entry 6 instead of leaving it set.
    f.page->robot.RouteAcked.fill(1);
    f.page->BtnRouteClick(2);
    // Both frames carry time 0 because they go out during the click, before the virtual clock
    // moves.
    EXPECT_EQ(f.port->written, (QList<QPair<qint64, QByteArray>>{{0, "$R1000649"}, {0, "$R385"}}));
    EXPECT_FALSE(f.page->robot.routeAcked(6));
    EXPECT_TRUE(f.touch.reading);
    ASSERT_NE(f.touch.book, nullptr);
    // Recording has begun on sheet index 5, which the saved report later shows under the name
    // "Rout2-2".
    EXPECT_EQ(f.touch.sheet, 5);
    // This value at row 2, column 1 must reach the saved sheet, which proves the recorded book is
    // what gets written.
    f.touch.book->setNumber(f.touch.sheet, 2, 1, 100);

    // With no reply, a further frame goes out on a timer, stamped 2000 ms on the virtual clock.
    ASSERT_TRUE(f.timers.runFor(2000));
    EXPECT_EQ(f.port->written.last(), (QPair<qint64, QByteArray>{2000, "$R100074A"}));
    // Another route's reply is not this one's.
    f.port->deliver("$r1000265\r\n");
    // A reply for another route is ignored, so the route is still running after 5000 ms more.
    ASSERT_TRUE(f.timers.runFor(5000));
    EXPECT_TRUE(f.routes().routeRunning());
    f.port->deliver("$r1000669\r\n");
    ASSERT_TRUE(f.timers.runUntil([&] { return !f.routes().routeRunning(); }, 5000));

    EXPECT_EQ(f.info, (QStringList{"Change to route 2", "Begin route 2", "Stop to read touch data",
                                   "Route 2 Complete"}));
    EXPECT_EQ(f.page->ui.EdtRouteResult2->text(), QStringLiteral("Route 2 Complete"));
    EXPECT_EQ(f.page->ui.EdtRouteResult1->text(), QStringLiteral("Com ready"));
    EXPECT_FALSE(f.touch.reading);
    EXPECT_EQ(f.touch.book, nullptr);

    // The report always has 12 sheets: this route fills index 5, and untouched sheets keep their
    // default names, such as "Sheet1".
    const auto book = f.workbook(f.reportPath());
    ASSERT_EQ(book.size(), 12);
    EXPECT_EQ(book[5].name, QStringLiteral("Rout2-2"));
    EXPECT_EQ(book[0].name, QStringLiteral("Sheet1"));
    EXPECT_EQ(book[5].text(2, 1), QStringLiteral("100"));

    // A later route keeps the sheets of those before it.
    f.page->ui.RadioRouteSpeed_0->setChecked(true);
    // Route 1 at speed index 0 writes sheet index 0, while index 5 must still hold route 2's name
    // and value when the report is saved again.
    f.page->BtnRouteClick(1);
    f.port->deliver("$r1000164");
    ASSERT_TRUE(f.timers.runUntil([&] { return !f.routes().routeRunning(); }, 5000));
    const auto again = f.workbook(f.reportPath());
    ASSERT_EQ(again.size(), 12);
    EXPECT_EQ(again[0].name, QStringLiteral("Rout1-1"));
    EXPECT_EQ(again[5].name, QStringLiteral("Rout2-2"));
    EXPECT_EQ(again[5].text(2, 1), QStringLiteral("100"));
}

TEST(RouteTests, SilentRobotEndsAtTheTimeLimitAndAClickStops)
{
    RouteFixture f;
    f.openPort();
    f.page->BtnRouteClick(3);
    // The limit is one second past AckLimitMs, so the route can only end by timing out; the next
    // check rules out an earlier end.
    ASSERT_TRUE(f.timers.runUntil([&] { return !f.routes().routeRunning(); },
                                  RouteTests::AckLimitMs + 1000));
    EXPECT_GE(f.timers.now(), RouteTests::AckLimitMs);
    EXPECT_EQ(f.info.last(), QStringLiteral("Route 3 Time Out"));
    EXPECT_FALSE(f.touch.reading);
    // Waits for the report saver to finish, so the missing file shows that a timed-out route
    // writes no report, not that the save is still pending.
    f.page->reports.wait();
    EXPECT_FALSE(QFile::exists(f.reportPath()));

    // The first click starts route 1 and the second stops it at once, which logs "Stop by User".
    f.page->BtnRouteClick(1);
    f.page->BtnRouteClick(1);
    EXPECT_FALSE(f.routes().routeRunning());
    EXPECT_EQ(f.info.last(), QStringLiteral("Stop by User"));
}

TEST(RouteTests, EachRunStartsItsSheetEmptyAndAnAbortedRunWritesNothing)
{
    RouteFixture f;
    f.openPort();
    f.page->ui.RadioRouteSpeed_1->setChecked(true);
    // Writes rows 2 .. rows + 1 of the running route's sheet, each with value.
    const auto logRows = [&f](int rows, int value) {
        ASSERT_NE(f.touch.book, nullptr);
        for (int r = 2; r < rows + 2; ++r)
            f.touch.book->setNumber(f.touch.sheet, r, 1, value);
    };
    // An empty reply delivers nothing, so the run can only end at the time limit.
    const auto runRoute1 = [&f](const QByteArray &reply) {
        if (!reply.isEmpty())
            f.port->deliver(reply);
        return f.timers.runUntil([&] { return !f.routes().routeRunning(); },
                                 RouteTests::AckLimitMs + 5000);
    };

    // A completed run, then one with fewer rows: only the later rows stay.
    f.page->BtnRouteClick(1);
    logRows(3, 1);
    ASSERT_TRUE(runRoute1("$r1000568"));
    f.page->BtnRouteClick(1);
    logRows(2, 2);
    ASSERT_TRUE(runRoute1("$r1000568"));
    auto book = f.workbook(f.reportPath());
    ASSERT_EQ(book.size(), 12);
    // Route 1 at speed index 1 records on sheet index 4; the first run wrote rows 2..4 and the
    // second only rows 2..3.
    EXPECT_EQ(book[4].name, QStringLiteral("Rout1-2"));
    EXPECT_EQ(book[4].text(3, 1), QStringLiteral("2"));
    // Row 4 is empty although the first run wrote it, so each run starts its sheet empty rather
    // than overwriting it in place.
    EXPECT_EQ(book[4].text(4, 1), QString());

    // A run that times out and one stopped by a click leave their rows
    // nowhere: the next completed run's sheet holds its own rows only.
    f.page->BtnRouteClick(1);
    logRows(5, 3);
    ASSERT_TRUE(runRoute1({}));
    EXPECT_EQ(f.info.last(), QStringLiteral("Route 1 Time Out"));
    f.page->BtnRouteClick(1);
    logRows(6, 4);
    f.page->BtnRouteClick(1);
    EXPECT_EQ(f.info.last(), QStringLiteral("Stop by User"));
    f.page->BtnRouteClick(1);
    logRows(1, 5);
    ASSERT_TRUE(runRoute1("$r1000568"));
    book = f.workbook(f.reportPath());
    ASSERT_EQ(book.size(), 12);
    // The timed-out run reached row 6 and the stopped one row 7; rows 3..7 are empty, so neither
    // run's rows reached the sheet.
    EXPECT_EQ(book[4].text(2, 1), QStringLiteral("5"));
    for (int r = 3; r <= 7; ++r)
        EXPECT_EQ(book[4].text(r, 1), QString()) << r;
}

TEST(RouteTests, ARouteStoppedEarlyLeavesItsRowsToTheSaverToFree)
{
    // The gate writer holds each save until open() is called, so the saver's worker stays busy
    // with the first route's report.
    auto writer = std::make_unique<qvxtest::GateWriter>();
    qvxtest::GateWriter &gate = *writer;
    RouteFixture f(std::move(writer));
    f.openPort();
    // A completed route: the saver's worker waits in its save.
    f.page->BtnRouteClick(1);
    f.port->deliver("$r1000164");
    ASSERT_TRUE(f.timers.runUntil([&] { return !f.routes().routeRunning(); }, 5000));
    // Waits in real time, not virtual time, because the saver runs on its own worker.
    ASSERT_TRUE(qvxtest::waitFor([&gate] { return gate.begun == 1; }, 60000));

    f.page->BtnRouteClick(2);
    ASSERT_NE(f.touch.book, nullptr);
    const size_t empty = qvxtest::heapBytes();
    for (int r = 2; r < 20002; ++r)
        for (int c = 1; c <= 4; ++c)
            f.touch.book->setText(f.touch.sheet, r, c, QStringLiteral("%1:%2").arg(r).arg(c));
    const size_t rows = qvxtest::heapBytes() - empty;
    // The rows must take more than 2 MiB (2 << 20), so the half-of-rows thresholds below sit well
    // clear of unrelated heap changes.
    ASSERT_GT(rows, size_t(2) << 20);
    // "Stop by User": the rows are still held when the click returns...
    f.page->BtnRouteClick(2);
    EXPECT_EQ(f.info.last(), QStringLiteral("Stop by User"));
    // More than half the rows' memory is still allocated after the stop click, so the click hands
    // the rows on instead of freeing them.
    EXPECT_GT(qvxtest::heapBytes(), empty + rows / 2);
    // ...and freed by the saver, after the save it was writing.
    gate.open();
    f.page->reports.wait();
    // Only after the gate opens and the saver finishes does the usage fall below empty + rows / 2.
    EXPECT_LT(qvxtest::heapBytes(), empty + rows / 2);
}

TEST(RouteTests, RouteFourRepeatsItsNextRouteOnlyWhileTheArmRestsBounded)
{
    // Each case gives where the arm rests and how many extra route frames are expected: only (410,
    // 270) repeats, while moving x by 12 or y by 14 gives none.
    const struct {
        QPoint point;
        int repeats;
    } cases[] = {{QPoint(410, 270), RouteTests::Route4Repeats},
                 {QPoint(398, 270), 0},
                 {QPoint(410, 284), 0}};
    for (const auto &c : cases) {
        RouteFixture f;
        f.openPort();
        f.page->ui.RadioRouteSpeed_2->setChecked(true);
        f.touch.point = c.point;
        f.page->BtnRouteClick(4);
        ASSERT_TRUE(f.timers.runFor(10000));
        const QList<QByteArray> sent = f.port->texts();
        // The first two frames never change; every frame after them must be the same repeat frame,
        // so both counts equal the expected repeats.
        EXPECT_EQ(sent.mid(0, 2), (QList<QByteArray>{"$R1000C56", "$R385"}));
        EXPECT_EQ(sent.size() - 2, c.repeats);
        EXPECT_EQ(sent.count("$R1000144"), c.repeats);
    }
}

TEST(RouteTests, RefusedWithoutDeviceOrPort)
{
    RouteFixture f;
    // With no port open the click is refused as "COM is not connected"; once the devices are
    // released, the route and power buttons are refused as "Device not found".
    f.page->BtnRouteClick(1);
    f.station.Devices.releaseAll();
    f.openPort();
    f.page->BtnRouteClick(1);
    f.page->BtnBeginTestClick();
    EXPECT_EQ(f.prompts.messages,
              (QStringList{"COM is not connected", "Device not found", "Device not found"}));
    EXPECT_TRUE(f.port->written.isEmpty());
}

TEST(PowerTransition, TwelveCyclesThenCompleteWithCaptionBack)
{
    RouteFixture f;
    f.page->BtnBeginTestClick();
    EXPECT_EQ(f.page->ui.BtnBeginTest->text(), QStringLiteral("Stop"));
    // The limit allows 13 × 13000 + 1000 = 170000 ms, more than the expected end below.
    ASSERT_TRUE(f.timers.runUntil([&] { return !f.routes().PowerTransitionRunning(); },
                                  13LL * 13000 + 1000));
    QStringList expected{QStringLiteral("Begin Power State Transition Test")};
    // Each of the 12 cycles logs "Power On n" then "Sleep n"; a final unnumbered "Power On" and
    // "Complete" follow.
    for (int n = 1; n <= 12; ++n)
        expected << QStringLiteral("Power On %1").arg(n) << QStringLiteral("Sleep %1").arg(n);
    expected << QStringLiteral("Power On") << QStringLiteral("Complete");
    EXPECT_EQ(f.info, expected);
    // The test must end at exactly 12 × 13000 + 12000 = 168000 ms of virtual time.
    EXPECT_EQ(f.timers.now(), 12LL * 13000 + 12000);
    EXPECT_EQ(f.page->ui.EdtPowerTestResult->text(), QStringLiteral("Complete"));
    EXPECT_EQ(f.page->ui.BtnBeginTest->text(), QStringLiteral("Begin"));

    // The next click starts a new test, and a click in the power-on pause
    // of cycle 5 stops it right there.
    f.info.clear();
    f.page->BtnBeginTestClick();
    ASSERT_TRUE(
        f.timers.runUntil([&] { return f.info.last() == QStringLiteral("Power On 5"); }, 60000));
    // Half a second into the pause after "Power On 5", so the stop click falls inside that pause.
    f.timers.runFor(500);
    f.page->BtnBeginTestClick();
    EXPECT_EQ(f.info.mid(f.info.size() - 2),
              (QStringList{QStringLiteral("Power On 5"), QStringLiteral("Stop by User")}));
    EXPECT_EQ(f.page->ui.BtnBeginTest->text(), QStringLiteral("Begin"));
    // Another minute adds no log line, which shows that the stopped test schedules nothing more.
    ASSERT_TRUE(f.timers.runFor(60000));
    EXPECT_EQ(f.info.last(), QStringLiteral("Stop by User"));
}
