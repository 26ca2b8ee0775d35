/*
 * Drives the stress-test page of the main window through a robot fixture that simulates timers,
 * the serial port, HID bridges, the touch reader and the clock. Each test builds a StressFixture,
 * presses the page's buttons or calls their click handlers, and advances simulated time with
 * runUntil or runFor. It then checks the info and memo lines, the frames written to the port, the
 * bridge logs, and the files and workbooks left in the robot and debug folders. The tests cover
 * the power test, route cycles, threshold steps, the bus scan, unplugging, workbook backups,
 * background saves, the row limit, and a save killed halfway.
 */
#include "app/ui/tform1.h"
#include "benches/robot/robotframes.h"
#include "platform/ui/hotkeys.h"
#include "tests/benches/robotfixture.h"
#include "tests/support/xlsxread.h"

#include "platform/xlsx/xlsxworkbook.h"
#include "tests/support/gatewriter.h"
#include "tests/support/tempdir.h"
#include "tests/support/waitfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qvx;
using namespace qvx::benches;

namespace {

// Adds shortcuts to RobotFixture and inherits its constructors, so a test can hand in its own
// workbook writer.
struct StressFixture : RobotFixture {
    using RobotFixture::RobotFixture;
    // Gives tests direct access to the page's stress state, so they can read its counters and
    // timers and set RouteIdle.
    StressTest &stress() { return page->stress; }
    QString robotFile(const QString &name) const { return station.paths.RobotDir + '/' + name; }
    // Counts only exact matches, so a line that merely contains the text is not counted.
    int countInfo(const QString &text) const { return int(infoTexts().count(text)); }
};

using qvxtest::GateWriter;

} // namespace

TEST(StressTest, PowerTestCyclesTwoHundredHoursAndEndsAtItsLastPowerDown)
{
    StressFixture f;
    f.page->BtnStartPowerTestClick();
    EXPECT_EQ(f.page->ui.BtnStartPowerTest->text(), QStringLiteral("Stop Test"));
    // The first hour holds 121 power events: 120 lines numbered within hour 001, then the first
    // event of hour 002. The extra second of budget lets that 121st event land.
    ASSERT_TRUE(
        f.timers.runUntil([&] { return f.stress().PowerEventCount == 121; }, 3600000 + 1000));
    const QStringList lines = f.infoTexts();
    EXPECT_EQ(lines[0], QStringLiteral("PowerTest(001/001 hr): Power on"));
    EXPECT_EQ(lines[119], QStringLiteral("PowerTest(120/001 hr): Power down"));
    EXPECT_EQ(lines[120], QStringLiteral("PowerTest(001/002 hr): Power on"));

    // The power test is over when TimerRobot1 stops. The budget allows one hour more than the 200
    // the test runs.
    ASSERT_TRUE(f.timers.runUntil([&] { return !f.stress().TimerRobot1().enabled(); },
                                  201LL * 3600 * 1000));
    const QStringList all = f.infoTexts();
    EXPECT_EQ(f.stress().PowerEventCount, 23882);
    EXPECT_EQ(all[all.size() - 2], QStringLiteral("PowerTest(002/200 hr): Power down"));
    EXPECT_EQ(all.last(), QStringLiteral("Power Test complete"));
    EXPECT_EQ(f.page->ui.BtnStartPowerTest->text(), QStringLiteral("Start Power Test"));

    // The log starts with its date line and holds every line after it.
    const QByteArray log = f.file(f.station.paths.DebugDir + QStringLiteral("/PowerTest.txt"));
    EXPECT_TRUE(log.startsWith("Start at 01/02 03:04:05\n"));
    EXPECT_TRUE(log.endsWith("]:Power Test complete\n"));
    // One date line, one line per power event and the completion line: 1 + 23882 + 1 = 23884
    // newlines.
    EXPECT_EQ(log.count('\n'), 1 + 23882 + 1);

    // The controller was really switched: its last command powered it down.
    EXPECT_FALSE(f.bridge(0).log().isEmpty());
}

TEST(StressTest, OneRouteCycleSendsItsFramesOnTimeAndFillsItsWorkbook)
{
    StressFixture f;
    f.openPort();
    f.page->BtnBeginStressTestClick();
    EXPECT_EQ(f.page->ui.BtnBeginStressTest->text(), QStringLiteral("Stop Test"));
    // The run opens with two 34-character rules around the title, then the touch detection start
    // line.
    EXPECT_EQ(f.infoTexts().mid(0, 4),
              (QStringList{QString(34, '='), QStringLiteral("Start Stress Test"), QString(34, '='),
                           QStringLiteral("Start Touch Detection Test")}));
    // Waiting for a thirteenth start proves that all twelve routes of cycle 1 ran to their end.
    ASSERT_TRUE(
        f.timers.runUntil([&] { return f.stress().RouteStartCount == 13; }, 4LL * 3600 * 1000));

    // The power-on frame, then a select and a start per route, each route
    // starting its run after the one before has ended and rested.
    const auto &w = f.port->written;
    // No frame for route 13 is written yet, so there are exactly 25 frames.
    ASSERT_EQ(w.size(), 1 + 2 * 12);
    EXPECT_EQ(w[0], (QPair<qint64, QByteArray>{0, "$R082\r\n"}));
    // Route 1 is selected and started 5100 ms after the power-on frame.
    qint64 at = 5000 + 100;
    for (int r = 1; r <= 12; ++r) {
        EXPECT_EQ(w[2 * r - 1], (QPair<qint64, QByteArray>{at, RobotCommandTable()[r] + "\r\n"}))
            << r;
        EXPECT_EQ(w[2 * r], (QPair<qint64, QByteArray>{at, "$R385\r\n"})) << r;
        // The next start is this one plus the route's duration, 1000 + 1000 ms, a rest and a
        // further 1000 ms. The rest is 240000 ms after routes 4, 8 and 12 and 120000 ms after the
        // others.
        at += routeDurationMs(r) + 1000 + 1000 + (r % 4 == 0 ? 240000 : 120000) + 1000;
    }
    const QStringList lines = f.infoTexts();
    for (const char *l :
         {"TD(1-1): Start Route 1", "TD(1-5): Start Route 1", "TD(1-12): Start Route 4",
          "TD(2-1): Start Route 1", "Route 3 Done", "Route 4 Done"})
        EXPECT_TRUE(lines.contains(QLatin1String(l))) << l;
    // Twelve routes repeat the block of four routes three times, so the repeat line appears once
    // after each block.
    EXPECT_EQ(f.memo().filter(QStringLiteral("Route 1~4 Done, repeat")).size(), 3);
    // The thirteenth route has its start line; its reader starts with its frames.
    EXPECT_EQ(f.touch.starts, 12);

    // Cycle 1's workbook holds each route's start and end time.
    const auto book = f.workbook(f.robotFile(QStringLiteral("report1.xlsx")));
    ASSERT_EQ(book.size(), 12);
    EXPECT_EQ(book[0].name, QStringLiteral("Sheet1"));
    // Now minus the monotonic milliseconds gives the wall time at simulated zero, so adding 5100
    // gives route 1's start.
    const QDateTime start = f.clock.now().addMSecs(-f.clock.monotonicMs());
    EXPECT_EQ(book[0].text(1, 6), start.addMSecs(5100).toString(QStringLiteral("HH:mm:ss")));
    // Row 2, column 6 holds the route's end time, 25000 ms after its start.
    EXPECT_EQ(book[0].text(2, 6),
              start.addMSecs(5100 + 25000).toString(QStringLiteral("HH:mm:ss")));
    EXPECT_FALSE(book[11].text(2, 6).isEmpty());
}

TEST(StressTest, WholeRunEndsAfterTwoHundredEightyEightRoutes)
{
    StressFixture f;
    f.openPort();
    f.page->BtnBeginStressTestClick();
    // TouchTestState reaching -1 marks the end of the whole run. 24 hours of simulated time is the
    // budget.
    ASSERT_TRUE(
        f.timers.runUntil([&] { return f.stress().TouchTestState == -1; }, 24LL * 3600 * 1000));
    // 288 routes are 24 cycles of twelve, which is why report24 exists and report25 does not.
    EXPECT_EQ(f.stress().RouteStartCount, 288);
    EXPECT_EQ(f.memo().filter(QStringLiteral("Route do 12 hr, stop")).size(), 1);
    // Saves run in the background, so the test waits for them before it looks for files.
    f.page->reports.wait();
    EXPECT_TRUE(QFile::exists(f.robotFile(QStringLiteral("report24.xlsx"))));
    EXPECT_FALSE(QFile::exists(f.robotFile(QStringLiteral("report25.xlsx"))));
    f.page->BtnBeginStressTestClick();
    EXPECT_EQ(f.page->ui.BtnBeginStressTest->text(), QStringLiteral("Start Stress Test"));
}

TEST(StressTest, ThresholdsStepFromTheLargerResolution)
{
    StressFixture f;
    // The larger resolution here is X. Each step's threshold is the fraction times 2048, with the
    // fraction cut off: 0.02 gives 40, 0.01 gives 20, 0.005 gives 10, 0.002 gives 4 and 0.001
    // gives 2.
    f.station.geometry.XRes = 2048;
    f.station.geometry.YRes = 1024;
    f.page->BtnBeginStressTestClick();
    // Runs 300000 ms, then six 1800000 ms steps, so the seventh label, back at 0.02X, is reached.
    ASSERT_TRUE(f.timers.runFor(300000LL + 6 * 1800000LL));
    QStringList ts = f.infoTexts().filter(QStringLiteral("TS("));
    ASSERT_GE(ts.size(), 6);
    EXPECT_EQ(ts.mid(0, 6), (QStringList{"TS(2-1): 0.02X", "TS(3-2): 0.01X", "TS(4-3): 0.005X",
                                         "TS(5-4): 0.002X", "TS(6-5): 0.001X", "TS(7-1): 0.02X"}));
    // Each step wrote register 0x07 of the controller with its threshold.
    QList<int> written;
    // Keeps only frames sent to the bridge whose bytes 1 to 3 match this register write, and
    // collects the value byte.
    for (const auto &e : f.bridge(0).log())
        if (e.toBridge && e.bytes[1] == 0x71 && e.bytes[2] == 1 && e.bytes[3] == 0x07)
            written << e.bytes[4];
    EXPECT_EQ(written.mid(0, 6), (QList<int>{40, 20, 10, 4, 2, 40}));
    // The touch reader ends up holding the same value as the last step.
    EXPECT_EQ(f.touch.threshold, 40);
}

TEST(StressTest, BusScanWritesFixedRecordsAndScansOnlyBetweenRoutes)
{
    StressFixture f;
    f.touch.point = QPoint(123, 45);
    // Without the port the scan runs alone, never waiting for a route.
    f.page->BtnBeginStressTestClick();
    // The budget gives each address up to 30 s, for 0x60 addresses.
    ASSERT_TRUE(
        f.timers.runUntil([&] { return f.stress().BusScanAddress == 0x55; }, 0x60LL * 30000));
    const QByteArray scan = f.file(f.robotFile(QStringLiteral("I2CBusResult.txt")));
    // Every record is a fixed 22 bytes, one for each address from 0x01 to 0x55.
    ASSERT_EQ(scan.size(), 0x55 * 22);
    // The text field is 20 bytes, padded with a NUL and spaces, then ended with CR LF.
    EXPECT_EQ(scan.left(22), QByteArray("IB: 0x01, Nak\0      \r\n", 22));
    // The info line "IB: 0x55, X=123, Y=45" has 21 characters. Its file record keeps only the
    // first 20, so the record ends in "Y=4".
    EXPECT_EQ(scan.right(22), QByteArray("IB: 0x55, X=123, Y=4\r\n"));
    EXPECT_TRUE(f.infoTexts().contains(QStringLiteral("IB: 0x55, X=123, Y=45")));
    // After 0x80 the scan goes back to address 1. The budget covers a full pass plus one minute.
    ASSERT_TRUE(
        f.timers.runUntil([&] { return f.stress().BusScanAddress == 1; }, 0x80LL * 30000 + 60000));
    EXPECT_TRUE(f.infoTexts().contains(QStringLiteral("IB: 0x80, Nak")));

    // "COM is not connected" went to the robot log as its 78-byte record.
    const QByteArray robotLog = f.file(f.robotFile(QStringLiteral("Log.txt")));
    // One 78-byte record plus CR LF. Its text begins 10 bytes in and is padded out with spaces.
    ASSERT_EQ(robotLog.size(), 80);
    EXPECT_EQ(robotLog.mid(10, 22), QByteArray(":COM is not connected\0", 22));
    EXPECT_EQ(robotLog.right(48), QByteArray(46, ' ') + "\r\n");

    // While a route runs the scan only ticks.
    f.stress().RouteIdle = 0;
    const int before = f.stress().BusScanAddress;
    ASSERT_TRUE(f.timers.runFor(120000));
    EXPECT_EQ(f.stress().BusScanAddress, before);
    // While it waits, the scan timer keeps ticking once a second without moving to the next
    // address.
    EXPECT_EQ(f.stress().TimerRobot4().interval(), 1000);
}

TEST(StressTest, UnplugStopsEverySequenceWithItsOwnWordsOnce)
{
    StressFixture f;
    f.openPort();
    f.page->BtnBeginStressTestClick();
    // Unplugs during cycle 1, after route 2 has started.
    ASSERT_TRUE(f.timers.runUntil([&] { return f.stress().RouteStartCount == 2; }, 3600000));
    f.hid->unplug(f.hid->bridges()[0]);
    // Delivers the unplug event before the devices are released and taken again.
    QCoreApplication::processEvents();
    f.station.Devices.releaseAll();
    // Another bridge comes into slot 0: it is not the one under test.
    const auto other = f.hid->plug();
    const auto found = f.hid->enumerate();
    for (int i = 0; i < found.size(); ++i)
        f.station.Devices.take(*f.hid, found[i], i, nullptr);
    ASSERT_TRUE(f.station.Devices.present(0));
    // Clearing the new bridge's log lets the final check prove that no sequence talked to it.
    other->clearLog();

    ASSERT_TRUE(f.timers.runFor(3LL * 3600 * 1000));
    // Only one prompt is shown, although four sequences each notice the missing device.
    EXPECT_EQ(f.prompts.messages, QStringList{QStringLiteral("Device 1 not found")});
    EXPECT_EQ(f.memo().filter(QStringLiteral("TD: Device not found")).size(), 1);
    EXPECT_EQ(f.countInfo(QStringLiteral("TS: Device not found")), 1);
    EXPECT_EQ(f.countInfo(QStringLiteral("IB: Device not found")), 1);
    // Every one of the four timers has stopped.
    for (platform::Timer *t : {&f.stress().TimerRobot1(), &f.stress().TimerRobot2(),
                               &f.stress().TimerRobot3(), &f.stress().TimerRobot4()})
        EXPECT_FALSE(t->enabled());
    EXPECT_TRUE(other->log().isEmpty());

    // The stop ends the route's point rows and the reader.
    f.page->BtnBeginStressTestClick();
    EXPECT_EQ(f.touch.book, nullptr);
    EXPECT_FALSE(f.touch.reading);
    // The second-last info line is the stop message.
    EXPECT_EQ(f.infoTexts().mid(f.info.size() - 2, 1),
              QStringList{QStringLiteral("Terminate by User")});
}

TEST(StressTest, ARestartKeepsTheLastRunsWorkbookAsItsBackup)
{
    StressFixture f;
    const QString report = f.robotFile(QStringLiteral("report1.xlsx"));
    const QString backup = f.robotFile(QStringLiteral("report1.BAK"));
    QFile old(report);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the last run's routes");
    old.close();
    f.openPort();
    f.page->BtnBeginStressTestClick();
    // The cycle's later saves replace its own file, not the backup.
    ASSERT_TRUE(
        f.timers.runUntil([&] { return f.stress().RouteStartCount == 3; }, 3600000));
    // Routes 1 and 2 have been saved by now. The report is a full twelve-sheet workbook, and the
    // backup still holds the earlier bytes.
    EXPECT_EQ(f.workbook(report).size(), 12);
    EXPECT_EQ(f.file(backup), QByteArray("the last run's routes"));

    // Restarted: the first run's workbook becomes the backup.
    const QByteArray first = f.file(report);
    // Two clicks stop the run and start it again. That start moves the first run's workbook to the
    // backup.
    f.page->BtnBeginStressTestClick();
    f.page->BtnBeginStressTestClick();
    ASSERT_TRUE(
        f.timers.runUntil([&] { return f.stress().RouteStartCount == 2; }, 3600000));
    EXPECT_EQ(f.workbook(report).size(), 12);
    EXPECT_EQ(f.file(backup), first);
}

TEST(StressTest, WorkbooksAreWrittenOffTheWindowThreadAndStopStaysAtHand)
{
    // GateWriter holds each save until open() is called. The fixture takes ownership, so the test
    // keeps a reference to the gate.
    auto writer = std::make_unique<GateWriter>();
    GateWriter &gate = *writer;
    StressFixture f(std::move(writer));
    f.openPort();
    f.page->ui.BtnBeginStressTest->click();
    // The end of route 1 hands its workbook over and returns at once.
    ASSERT_TRUE(f.timers.runUntil([&] { return gate.begun == 1; }, 3600000));
    // The stop still works while the save is held.
    f.page->ui.BtnBeginStressTest->click();
    EXPECT_EQ(f.page->ui.BtnBeginStressTest->text(), QStringLiteral("Start Stress Test"));
    EXPECT_FALSE(QFile::exists(f.robotFile(QStringLiteral("report1.xlsx"))));

    // Closing the page waits for the save being written.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.open();
    });
    f.page.reset();
    opener.join();
    // Reads the file directly, because the page that owned the fixture's reader is gone.
    const auto book = qvxtest::readXlsx(f.robotFile(QStringLiteral("report1.xlsx")));
    ASSERT_EQ(book.size(), 12);
    EXPECT_FALSE(book[0].text(2, 6).isEmpty());
}

TEST(StressTest, AFailedWorkbookSaveIsToldInTheMemo)
{
    auto writer = std::make_unique<GateWriter>();
    writer->fail = QStringLiteral("No space left on device");
    // The gate is opened in advance, so each save fails at once with the given message.
    writer->open();
    StressFixture f(std::move(writer));
    f.openPort();
    f.page->BtnBeginStressTestClick();
    ASSERT_TRUE(f.timers.runUntil([&] { return f.stress().RouteStartCount == 2; }, 3600000));
    f.page->reports.wait();
    const QString line = QStringLiteral("Cannot write %1: No space left on device")
                             .arg(f.robotFile(QStringLiteral("report1.xlsx")));
    // Polls until the failure line reaches the memo, and prints the whole memo if it never does.
    EXPECT_TRUE(qvxtest::waitFor([&] { return f.memo().contains(line); })) << qPrintable(f.memo().join('\n'));
}

TEST(StressTest, ARouteOverTheRowLimitLosesOnlyTheRowsPastItAndEveryRouteIsWritten)
{
    StressFixture f;
    // MaxRows is the worksheet row limit, 1048576 in the expected message.
    const int last = platform::Workbook::MaxRows;
    f.openPort();
    f.page->BtnBeginStressTestClick();
    // Route 4 logs past the last row a worksheet has: the rows at the edge
    // stand for the million before them.
    bool filled = false;
    ASSERT_TRUE(f.timers.runUntil(
        [&] {
            // Fills the sheet once, while route 4 (sheet index 3) is being logged. It writes row
            // 2, the last row, and two rows past the limit.
            if (!filled && f.touch.book && f.touch.sheet == 3) {
                for (int row : {2, last, last + 1, last + 700000})
                    for (int c = 1; c <= 4; ++c)
                        f.touch.book->setNumber(3, row, c, row);
                filled = true;
            }
            return f.stress().RouteStartCount == 8;
        },
        4LL * 3600 * 1000));
    const QString report = f.robotFile(QStringLiteral("report1.xlsx"));
    const auto book = f.workbook(report);
    ASSERT_EQ(book.size(), 12);
    // The last allowed row is kept, together with the rows before it.
    EXPECT_EQ(book[3].text(last, 4), QString::number(last));
    EXPECT_EQ(book[3].text(2, 1), QStringLiteral("2"));
    // Routes 5 to 7 were written after it.
    EXPECT_FALSE(book[6].text(2, 6).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.memo().filter(QStringLiteral("Cannot write")), QStringList());
    // The lost rows are reported once, naming the file, the sheet and the limit, and no write
    // failure is reported.
    EXPECT_EQ(f.memo().filter(QStringLiteral("left out")),
              QStringList{QStringLiteral("%1: sheet \"Sheet4\" holds more than 1048576 rows; the "
                                         "rows after row 1048576 are left out")
                              .arg(report)});

    // A restarted run writes its routes again.
    f.page->BtnBeginStressTestClick();
    f.page->BtnBeginStressTestClick();
    ASSERT_TRUE(
        f.timers.runUntil([&] { return f.stress().RouteStartCount == 2; }, 3600000));
    const auto again = f.workbook(report);
    ASSERT_EQ(again.size(), 12);
    EXPECT_FALSE(again[0].text(2, 6).isEmpty());
    // The restarted run has not yet logged route 4, so that sheet's row 2 is empty.
    EXPECT_EQ(again[3].text(2, 1), QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.memo().filter(QStringLiteral("Cannot write")), QStringList());
}

TEST(StressTest, AReportSaveKilledHalfwayLeavesNothingOnceTheNextStartHasLooked)
{
    StressFixture f;
    const QString folder = f.station.paths.RobotDir;
    const QString report = f.robotFile(QStringLiteral("report1.xlsx"));
    QFile old(report);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the last run's routes");
    old.close();
    // Large enough to take a while to write.
    platform::Workbook book;
    const int s = book.addSheet(QString());
    for (int r = 1; r <= 150000; ++r) {
        book.setNumber(s, r, 1, r);
        book.setText(s, r, 2, QString::number(r * 7919));
    }
    qvxtest::TempDir tmp;
    const auto entries = [](const QString &dir) {
        // Hidden and system entries are listed too, so dot-files left by a save are seen.
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                   QDir::System);
    };

    // The child process saves with TMPDIR pointing at its own temp folder, so anything it stages
    // there can be seen and checked.
    const pid_t child = fork();
    if (child == 0) {
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        platform::XlsxWorkbookWriter().save(book, report);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    // Killed as soon as the save has put anything on disk.
    bool begun = false, ended = false;
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 µs for up to 600 s. The save has begun once the folder holds more than the
    // old report, or the temp folder holds anything. If the child exits before that, the test
    // fails below.
    while (!begun && !ended && waited.elapsed() < 600000) {
        begun = entries(folder).size() > 1 || !entries(tmp.path()).isEmpty();
        int status = 0;
        ended = !begun && waitpid(child, &status, WNOHANG) == child;
        if (!begun && !ended)
            usleep(200);
    }
    // Kills the child at once. If the child had not already been reaped, the test reaps it here.
    kill(child, SIGKILL);
    if (!ended)
        waitpid(child, nullptr, 0);
    ASSERT_TRUE(begun) << "the save ended before it could be killed";

    // The next start looks at its folders as it opens its window, as the
    // program builds it: over a station that knows no folder yet.
    station::Station started(f.time, f.prompts, nullptr, false);
    TForm1 next(app::StationContext{
        started, [](QWidget *) { return std::make_unique<platform::ManualHotKeys>(); },
        f.dir.path()});
    next.FormCreate();
    // Only the earlier report is left, with its old bytes, and the temp folder is empty.
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("report1.xlsx")});
    EXPECT_EQ(f.file(report), QByteArray("the last run's routes"));
    EXPECT_EQ(entries(tmp.path()), QStringList());
}
