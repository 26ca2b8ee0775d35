/*
 * Tests emulator::RobotPeer against RobotLink over a real QtSerialPort on the peer's
 * pseudo-terminal. It checks which frames the peer records, when and whether it answers in each
 * mode, how a hang-up reaches the port and the log, and how a peer is chosen from
 * QUORVEX_EMULATE_ROBOT. Each PeerLink joins one peer to one port, message log and RobotLink.
 * Tests open the port, send, and spin the event loop until the expected state shows.
 */
#include "benches/robot/robotlink.h"
#include "emulator/robotpeer.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/serialport.h"
#include "station/messagelog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace qvx;
using Peer = emulator::RobotPeer;

namespace {

// Handles events until done() or a few seconds passed.
bool spinUntil(const std::function<bool()> &done)
{
    // Gives up after 5 s. It checks done() once more at the end, so a condition met on the last
    // pass still counts, and sleeps 1 ms per pass.
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

struct PeerLink {
    // Members are built in declaration order, so clock and prompts exist before peer and log use
    // them. Every route gets routeMs, and the port name is taken from the peer in the body, once
    // the peer is built.
    explicit PeerLink(Peer::Mode mode, int routeMs = 50)
        : peer(mode, clock, [routeMs](int) { return routeMs; }), log(clock, prompts),
          robot(port, log)
    {
        port.settings.portName = peer.portName();
    }
    platform::SystemClock clock;
    platform::ScriptedPrompts prompts;
    Peer peer;
    platform::QtSerialPort port;
    station::MessageLog log;
    benches::RobotLink robot;
};

} // namespace

TEST(RobotPeer, AnswersTheStationOverAPseudoTerminal)
{
    PeerLink l(Peer::Mode::Immediate);
    ASSERT_TRUE(l.peer.error().isEmpty()) << qPrintable(l.peer.error());
    l.port.open();
    ASSERT_TRUE(l.robot.connected());
    EXPECT_TRUE(l.robot.sendCommand(benches::PowerOnCommand, true));
    // Two frames go in one write; the peer splits them, and the three replies come back in send
    // order as three log lines.
    EXPECT_TRUE(l.robot.send("$R1000649$R385"));
    ASSERT_TRUE(spinUntil([&] { return l.robot.routeAcked(6) && l.log.lines().size() >= 3; }));
    EXPECT_EQ(l.peer.frameTexts(), (QList<QByteArray>{"$R082", "$R1000649", "$R385"}));
    EXPECT_EQ(l.log.lines(), (QStringList{QStringLiteral("Power On Success"),
                                          QStringLiteral("Start Route 6 Success"),
                                          QStringLiteral("Start Route Success")}));
    l.port.close();
}

TEST(RobotPeer, TimedRouteAnswersAfterTheRouteAndSilentNever)
{
    PeerLink timed(Peer::Mode::Timed, 200);
    timed.port.open();
    timed.robot.send("$R1000245$R385");
    ASSERT_TRUE(spinUntil([&] { return timed.robot.routeAcked(2); }));
    // Not before the route has run its time from the start frame.
    const auto &frames = timed.peer.frames();
    // frames[1] is "$R385", and its atMs is when that frame arrived.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_GE(timed.clock.monotonicMs() - frames[1].atMs, 200);
    EXPECT_TRUE(timed.log.lines().contains(QStringLiteral("Start Route Success")));

    PeerLink silent(Peer::Mode::Silent);
    silent.port.open();
    // The route frame is split across two sends, with CR LF between frames, yet the peer records
    // "$R1000C56" whole.
    silent.robot.send("$R082\r\n$R1000C5");
    ASSERT_TRUE(spinUntil([&] { return silent.peer.frames().size() == 1; }));
    silent.robot.send("6$R385");
    ASSERT_TRUE(spinUntil([&] { return silent.peer.frames().size() == 3; }));
    EXPECT_EQ(silent.peer.frameTexts(), (QList<QByteArray>{"$R082", "$R1000C56", "$R385"}));
    // Another 50 ms of events, and the silent peer has still answered nothing.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(silent.log.lines().isEmpty());
}

TEST(RobotPeer, HangUpEndsTheLineAfterARouteStarts)
{
    PeerLink l(Peer::Mode::HangUp);
    qputenv("QUORVEX_EMULATE_ROBOT", "hangup");
    QString refused;
    // The variable selects hang-up mode by name; the peer returned here is discarded at once.
    EXPECT_NE(Peer::fromEnvironment(
                  l.clock, [](int) { return 0; }, &refused),
              nullptr);
    qunsetenv("QUORVEX_EMULATE_ROBOT");
    l.port.open();
    QStringList why;
    QObject::connect(&l.port, &platform::SerialPort::lost, [&why](const QString &w) { why << w; });
    l.robot.send("$R1000144$R385");
    ASSERT_TRUE(spinUntil([&] { return !l.port.isOpen(); }));
    // The route's acknowledgement arrived before the line dropped.
    EXPECT_TRUE(l.robot.routeAcked(1));
    // Named as what happened to the line, not as the last call's errno.
    const QString hungUp = QStringLiteral("the line was hung up (device disconnected)");
    EXPECT_EQ(why, QStringList{hungUp});
    EXPECT_TRUE(l.log.lines().contains(
        QStringLiteral("COM port %1 lost: %2").arg(l.peer.portName(), hungUp)))
        << qPrintable(l.log.lines().join('\n'));
    // After the loss, the link refuses to send.
    EXPECT_FALSE(l.robot.send("$R082"));
}

TEST(RobotPeer, RefusesAnUnknownModeByName)
{
    platform::SystemClock clock;
    qputenv("QUORVEX_EMULATE_ROBOT", "loud");
    QString refused;
    EXPECT_EQ(Peer::fromEnvironment(
                  clock, [](int) { return 0; }, &refused),
              nullptr);
    EXPECT_TRUE(refused.contains(QStringLiteral("immediate, timed, silent, hangup")));
    qunsetenv("QUORVEX_EMULATE_ROBOT");
    // With the variable unset, no peer is made either.
    EXPECT_EQ(Peer::fromEnvironment(
                  clock, [](int) { return 0; }, &refused),
              nullptr);
}
