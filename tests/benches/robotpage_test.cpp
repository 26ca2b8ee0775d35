#include "emulator/robotpeer.h"
#include "tests/benches/robotfixture.h"
#include "tests/support/waitfor.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::benches;

TEST(RobotPage, SendsByHandWhatTheControlsSay)
{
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
    f.port->deliver("$r1000A74");
    EXPECT_TRUE(f.memo().contains(QStringLiteral("Start Route 10 Success")));
    EXPECT_TRUE(f.page->robot.routeAcked(10));
    EXPECT_FALSE(f.page->robot.routeAcked(1));
    EXPECT_EQ(f.page->ui.MemoCOM->toPlainText(), QStringLiteral("247231303030413734"));

    // A reply split over two reads and followed by a line end still counts;
    // the transcript stays per chunk.
    f.page->BtnClearCOMClick();
    f.port->deliver("$r100");
    f.port->deliver("0366\r\n$r1ffffbb");
    EXPECT_TRUE(f.page->robot.routeAcked(3));
    EXPECT_TRUE(f.memo().contains(QStringLiteral("Set Route Fail")));
    EXPECT_EQ(f.page->ui.MemoCOM->toPlainText(),
              QStringLiteral("2472313030") +
                  QString::fromLatin1(QByteArray("0366\r\n$r1ffffbb").toHex().toUpper()));
}

TEST(RobotPage, OpenAndCloseKeepCaptionsAndStatusInStep)
{
    RobotFixture f;
    EXPECT_EQ(f.page->ui.EdtRouteResult1->text(), QStringLiteral("Com not Ready"));
    f.openPort();
    EXPECT_EQ(f.page->ui.BtnCOMOpen->text(), QStringLiteral("COM Close"));
    EXPECT_EQ(f.page->ui.EdtPowerTestResult->text(), QStringLiteral("Com ready"));
    f.page->BtnCOMOpenClick();
    EXPECT_EQ(f.page->ui.BtnCOMOpen->text(), QStringLiteral("COM Open"));
    for (QLineEdit *e :
         {f.page->ui.EdtRouteResult1, f.page->ui.EdtRouteResult2, f.page->ui.EdtRouteResult3,
          f.page->ui.EdtRouteResult4, f.page->ui.EdtPowerTestResult})
        EXPECT_EQ(e->text(), QStringLiteral("Com not ready"));

    // A port that cannot be opened is told by the click and stays closed.
    f.port->refuse = true;
    f.page->ui.BtnCOMOpen->click();
    EXPECT_EQ(f.prompts.messages, QStringList{QStringLiteral("Cannot open ttyS0: No such file")});
    EXPECT_EQ(f.page->ui.BtnCOMOpen->text(), QStringLiteral("COM Open"));
}

TEST(RobotPage, ALostPortIsToldShownClosedAndEndsTheTestsOnIt)
{
    qvxtest::StationRun run;
    qvxtest::VirtualTimers timers(run.clock);
    emulator::RobotPeer peer(emulator::RobotPeer::Mode::Immediate, run.clock,
                             [](int) { return 1000; });
    ASSERT_TRUE(peer.error().isEmpty()) << qPrintable(peer.error());
    TRobotPage page(run.station, std::make_unique<platform::QtSerialPort>(), timers);
    FakeRouteTouch touch;
    page.touch.target = &touch;
    page.ComPort.settings.portName = peer.portName();
    page.ui.BtnCOMOpen->click();
    ASSERT_EQ(page.ui.BtnCOMOpen->text(), QStringLiteral("COM Close"));
    page.ui.BtnBeginStressTest->click();
    // The route buttons stay disabled, as the window defines them.
    page.BtnRouteClick(1);
    ASSERT_TRUE(page.routes.routeRunning());
    ASSERT_TRUE(qvxtest::waitFor([&] { return peer.frames().size() == 3; }));

    peer.hangUp();
    ASSERT_TRUE(qvxtest::waitFor(
        [&] { return page.ui.BtnCOMOpen->text() == QStringLiteral("COM Open"); }));
    EXPECT_FALSE(page.ComPort.isOpen());
    const QStringList lost =
        run.station.log.lines().filter(QStringLiteral("COM port %1 lost: ").arg(peer.portName()));
    EXPECT_EQ(lost.size(), 1) << qPrintable(run.station.log.lines().join('\n'));
    for (QLineEdit *e : {page.ui.EdtRouteResult1, page.ui.EdtRouteResult2,
                         page.ui.EdtRouteResult3, page.ui.EdtRouteResult4,
                         page.ui.EdtPowerTestResult})
        EXPECT_EQ(e->text(), QStringLiteral("Com not ready"));
    // Both tests ended by their own stops.
    EXPECT_FALSE(page.routes.routeRunning());
    EXPECT_FALSE(touch.reading);
    EXPECT_EQ(page.ui.BtnBeginStressTest->text(), QStringLiteral("Start Stress Test"));
    const QString info = page.ui.MemoInfo->toPlainText();
    EXPECT_TRUE(info.contains(QStringLiteral("Terminate: COM port lost"))) << qPrintable(info);
    EXPECT_TRUE(info.split(QLatin1Char('\n')).contains(QStringLiteral("COM port lost")))
        << qPrintable(info);

    // "Send" on the closed port sends and shows nothing.
    const QString transcript = page.ui.MemoCOM->toPlainText();
    page.ui.Button_Send->click();
    EXPECT_EQ(page.ui.MemoCOM->toPlainText(), transcript);
}
