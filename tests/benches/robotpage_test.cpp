/*
 * Tests TRobotPage's serial side: sending by hand from the page's controls, parsing and hex
 * display of replies, the transcript's line limit under a peer writing at full speed, caption and
 * status texts on open, close and refused open, and the shutdown when the line is lost. Most tests
 * use RobotFixture's fake port, which records writes and feeds received bytes through deliver().
 * Two tests open a real pseudo-terminal, one driven by a raw writer thread and one by
 * emulator::RobotPeer. Transcript updates are awaited with waitFor, because they may land after
 * the read returns.
 */
#include "emulator/robotpeer.h"
#include "tests/benches/robotfixture.h"
#include "tests/support/waitfor.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace qvx;
using namespace qvx::benches;

TEST(RobotPage, SendsByHandWhatTheControlsSay)
{
    // Non-empty edit text is sent as is. Otherwise a combo item sends its command frame, so "Set
    // to Route10" gives "$R1000A54". Typed text that matches no item sends nothing but the
    // optional CR LF.
    const struct {
        const char *name;
        QString data;
        QString combo; // the combo's text: an item or typed
        bool newLine;
        QByteArray sent;
    } cases[] = {
        {"edit first", "abc", "Start Route", true, "abc\r\n"},
        {"route 10 bare", "", "Set to Route10", false, "$R1000A54"},
        {"power on", "", "Robot Power On", true, "$R082\r\n"},
        {"typed, no item", "", "go", true, "\r\n"},
    };
    for (const auto &c : cases) {
        RobotFixture f;
        f.openPort();
        f.page->ui.Edit_Data->setText(c.data);
        f.page->ui.CbRobot->setCurrentText(c.combo);
        f.page->ui.NewLine_CB->setChecked(c.newLine);
        // The memo starts as "x", so the sent text must be appended rather than replace it.
        f.page->ui.MemoCOM->setPlainText(QStringLiteral("x"));
        f.page->Button_SendClick();
        EXPECT_EQ(f.port->texts(), QList<QByteArray>{c.sent}) << c.name;
        // The memo shows CR LF as one line break.
        EXPECT_EQ(f.page->ui.MemoCOM->toPlainText(),
                  QStringLiteral("x") + QString::fromLatin1(c.sent).remove(QLatin1Char('\r')))
            << c.name;
    }
    // Closed: nothing is written and nothing shown.
    RobotFixture closed;
    closed.page->Button_SendClick();
    EXPECT_TRUE(closed.port->written.isEmpty());
    EXPECT_TRUE(closed.page->ui.MemoCOM->toPlainText().isEmpty());
}

TEST(RobotPage, RepliesSetTheirRouteAndShowInHex)
{
    RobotFixture f;
    f.openPort();
    // "$r1000A74" acknowledges route 10 only; route 1 stays unacknowledged.
    f.port->deliver("$r1000A74");
    EXPECT_TRUE(f.memo().contains(QStringLiteral("Start Route 10 Success")));
    EXPECT_TRUE(f.page->robot.routeAcked(10));
    EXPECT_FALSE(f.page->robot.routeAcked(1));
    // Received bytes show as upper-case hex without separators, so 9 bytes make 18 digits.
    EXPECT_TRUE(qvxtest::waitFor([&] {
        return f.page->ui.MemoCOM->toPlainText() == QStringLiteral("247231303030413734");
    })) << qPrintable(f.page->ui.MemoCOM->toPlainText());

    // A reply split over two reads and followed by a line end still counts;
    // the transcript runs on across reads, 16 bytes a line.
    f.page->BtnClearCOMClick();
    f.port->deliver("$r100");
    // The first chunk alone frames nothing. The second completes route 3's reply, skips the line
    // end, and frames the fail reply whole.
    f.port->deliver("0366\r\n$r1ffffbb");
    EXPECT_TRUE(f.page->robot.routeAcked(3));
    EXPECT_TRUE(f.memo().contains(QStringLiteral("Set Route Fail")));
    const QString hex = QString::fromLatin1(QByteArray("$r1000366\r\n$r1ffffbb").toHex().toUpper());
    EXPECT_TRUE(qvxtest::waitFor([&] {
        // 21 bytes give 42 hex digits: the first 32 fill one line of 16 bytes, and the last 10
        // start the next line.
        return f.page->ui.MemoCOM->toPlainText() == hex.left(32) + u'\n' + hex.mid(32);
    })) << qPrintable(f.page->ui.MemoCOM->toPlainText());
    // What is sent goes on the line after them.
    f.page->ui.Edit_Data->setText(QStringLiteral("ok"));
    f.page->Button_SendClick();
    EXPECT_EQ(f.page->ui.MemoCOM->toPlainText(),
              hex.left(32) + u'\n' + hex.mid(32) + QStringLiteral("ok\n"));
}

// A peer that sends without a pause: the memo keeps its last lines, each of
// 16 bytes, and shows the last bytes that came; the window goes on ticking.
TEST(RobotPage, APeerSendingWithoutAPauseLeavesTheLastLinesInTheTranscript)
{
    // The master is non-blocking, so the writer thread's writes return at once when the terminal
    // buffer is full. The slave's name becomes the page's port name.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    char name[128] = {};
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);

    qvxtest::StationRun run;
    qvxtest::VirtualTimers timers(run.clock);
    TRobotPage page(run.station, std::make_unique<platform::QtSerialPort>(), timers);
    page.ComPort.settings.portName = QString::fromLocal8Bit(name);
    page.show();
    page.ui.BtnCOMOpen->click();
    ASSERT_TRUE(page.ComPort.isOpen());

    // Byte n is n % 251, so that where a line breaks shows in its digits.
    std::atomic<bool> stop = false;
    std::atomic<qint64> sent = 0;
    // Each write starts at offset at % 251 of a pattern whose period is 251, so byte n of the
    // whole stream is n % 251 however the writes split. A short write advances at only by what was
    // written.
    std::thread peer([&] {
        QByteArray pattern;
        for (int n = 0; n < 251 * 64; ++n)
            pattern += char(n % 251);
        qint64 at = 0;
        while (!stop) {
            const qsizetype from = at % 251;
            const ssize_t n = ::write(master, pattern.constData() + from, size_t(pattern.size() - from));
            if (n > 0) {
                at += n;
                sent = at;
            } else {
                // When the buffer is full, the writer waits up to 10 ms for room instead of
                // spinning.
                pollfd p{master, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
    });
    // The window's ticks: how late a 10 ms timer comes at most.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, latestTick = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // Lateness is the gap since the previous tick minus the 10 ms interval. Only the largest
        // is kept, and it is printed, not asserted.
        latestTick = std::max(latestTick, now - lastTick - 10);
        lastTick = now;
    });
    tick.start(10);
    constexpr qint64 Lines = benches::Transcript::MaxLines;
    // Runs until more than 40 full transcripts' worth of bytes have gone out and at least 2 s have
    // passed.
    const bool ran = qvxtest::waitFor([&] { return sent > 40 * Lines * 16 && clock.elapsed() > 2000; });
    stop = true;
    peer.join();
    tick.stop();
    ASSERT_TRUE(ran);
    std::printf("robot page against a peer at full speed for %lld ms (%lld bytes): the longest "
                "window tick came %lld ms late\n",
                clock.elapsed(), qint64(sent), latestTick);

    // Once the last bytes are read, the memo shows the lines they end.
    const qint64 total = sent;
    const auto byteAt = [](qint64 n) { return char(n % 251); };
    const qint64 firstLine = std::max<qint64>(0, (total + 15) / 16 - Lines);
    QStringList expected;
    for (qint64 line = firstLine; line * 16 < total; ++line) {
        QByteArray bytes;
        for (qint64 n = line * 16; n < std::min(total, line * 16 + 16); ++n)
            bytes += byteAt(n);
        expected << QString::fromLatin1(bytes.toHex().toUpper());
    }
    EXPECT_TRUE(qvxtest::waitFor([&] {
        return page.ui.MemoCOM->toPlainText() == expected.join(u'\n');
    })) << "the memo's last line: "
        << qPrintable(page.ui.MemoCOM->toPlainText().section(u'\n', -1)) << ", expected "
        << qPrintable(expected.last());
    // Once the read has caught up, the memo holds exactly MaxLines blocks.
    EXPECT_EQ(page.ui.MemoCOM->blockCount(), Lines);
    page.ComPort.close();
    ::close(master);
}

TEST(RobotPage, OpenAndCloseKeepCaptionsAndStatusInStep)
{
    RobotFixture f;
    EXPECT_EQ(f.page->ui.EdtRouteResult1->text(), QStringLiteral("Com not Ready"));
    f.openPort();
    EXPECT_EQ(f.page->ui.BtnCOMOpen->text(), QStringLiteral("COM Close"));
    EXPECT_EQ(f.page->ui.EdtPowerTestResult->text(), QStringLiteral("Com ready"));
    // A second click on the same button closes the port and resets all five result boxes.
    f.page->BtnCOMOpenClick();
    EXPECT_EQ(f.page->ui.BtnCOMOpen->text(), QStringLiteral("COM Open"));
    for (QLineEdit *e :
         {f.page->ui.EdtRouteResult1, f.page->ui.EdtRouteResult2, f.page->ui.EdtRouteResult3,
          f.page->ui.EdtRouteResult4, f.page->ui.EdtPowerTestResult})
        EXPECT_EQ(e->text(), QStringLiteral("Com not ready"));

    // A port that cannot be opened is told by the click and stays closed.
    f.port->refuse = true;
    // Clicking the real button turns the StationError thrown by open() into a prompt with its
    // text, and the caption stays "COM Open".
    f.page->ui.BtnCOMOpen->click();
    EXPECT_EQ(f.prompts.messages, QStringList{QStringLiteral("Cannot open ttyS0: No such file")});
    EXPECT_EQ(f.page->ui.BtnCOMOpen->text(), QStringLiteral("COM Open"));
}

TEST(RobotPage, ALostPortIsToldShownClosedAndEndsTheTestsOnIt)
{
    qvxtest::StationRun run;
    qvxtest::VirtualTimers timers(run.clock);
    // Every route is given 1000 ms, so route 1 is still running when the line drops.
    emulator::RobotPeer peer(emulator::RobotPeer::Mode::Immediate, run.clock,
                             [](int) { return 1000; });
    ASSERT_TRUE(peer.error().isEmpty()) << qPrintable(peer.error());
    TRobotPage page(run.station, std::make_unique<platform::QtSerialPort>(), timers);
    FakeRouteTouch touch;
    page.touch.target = &touch;
    page.ComPort.settings.portName = peer.portName();
    page.ui.BtnCOMOpen->click();
    ASSERT_EQ(page.ui.BtnCOMOpen->text(), QStringLiteral("COM Close"));
    // Starting the stress test first gives the lost port two tests to end.
    page.ui.BtnBeginStressTest->click();
    // The route buttons stay disabled, as the window defines them.
    page.BtnRouteClick(1);
    ASSERT_TRUE(page.routes.routeRunning());
    // Waits until the peer has three frames before it hangs up.
    ASSERT_TRUE(qvxtest::waitFor([&] { return peer.frames().size() == 3; }));

    peer.hangUp();
    ASSERT_TRUE(qvxtest::waitFor(
        [&] { return page.ui.BtnCOMOpen->text() == QStringLiteral("COM Open"); }));
    EXPECT_FALSE(page.ComPort.isOpen());
    // Exactly one lost line naming the port is logged, although two tests were running on it.
    const QStringList lost =
        run.station.log.lines().filter(QStringLiteral("COM port %1 lost: ").arg(peer.portName()));
    EXPECT_EQ(lost.size(), 1) << qPrintable(run.station.log.lines().join('\n'));
    for (QLineEdit *e : {page.ui.EdtRouteResult1, page.ui.EdtRouteResult2,
                         page.ui.EdtRouteResult3, page.ui.EdtRouteResult4,
                         page.ui.EdtPowerTestResult})
        EXPECT_EQ(e->text(), QStringLiteral("Com not ready"));
    // Both tests ended by their own stops.
    EXPECT_FALSE(page.routes.routeRunning());
    // The reader that FakeRouteTouch started for the route is stopped as well.
    EXPECT_FALSE(touch.reading);
    EXPECT_EQ(page.ui.BtnBeginStressTest->text(), QStringLiteral("Start Stress Test"));
    const QString info = page.ui.MemoInfo->toPlainText();
    EXPECT_TRUE(info.contains(QStringLiteral("Terminate: COM port lost"))) << qPrintable(info);
    EXPECT_TRUE(info.split(QLatin1Char('\n')).contains(QStringLiteral("COM port lost")))
        << qPrintable(info);

    // "Send" on the closed port sends and shows nothing.
    const QString transcript = page.ui.MemoCOM->toPlainText();
    // This clicks the real button, unlike the fixture tests, which call Button_SendClick directly.
    page.ui.Button_Send->click();
    EXPECT_EQ(page.ui.MemoCOM->toPlainText(), transcript);
}
