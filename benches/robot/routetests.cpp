/*
 * Runs the robot route tests and the power state transition test on Device 1 as two timer-driven
 * state machines. A route click selects and starts a robot route and starts the touch reader
 * logging into a fresh per-route workbook. routeTick then polls for the robot's acknowledgement
 * until the route completes, times out, is stopped or loses its port. A completed route's sheet
 * moves into the run's report book, which is then saved. powerTick steps through power-on and
 * sleep writes, each followed by a timer pause, and all status lines go out through the status and
 * info signals.
 */
#include "benches/robot/routetests.h"

#include "benches/robot/robotframes.h"
#include "benches/robot/robotlink.h"
#include "benches/robot/routetouch.h"
#include "bridge/link.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/workbooksaver.h"
#include "station/station.h"

namespace qvx::benches {

namespace {
// Where the robot's arm rests between routes: route 4 ends there.
bool inHomeWindow(const QPoint &p)
{
    // The bounds are strict, so x 399 to 427 and y 255 to 283 count as home.
    return p.x() > 398 && p.x() < 428 && p.y() > 254 && p.y() < 284;
}

} // namespace

RouteTests::RouteTests(station::Station &station, RobotLink &robot, RouteTouch &touch,
                       platform::TimerSource &timers, platform::WorkbookSaver &reports,
                       QObject *parent)
    : QObject(parent), m_station(station), m_robot(robot), m_touch(touch),
      m_routeTimer(timers.make(PollMs)), m_powerTimer(timers.make(PowerOnPauseMs)),
      m_reports(reports)
{
    m_routeTimer->onTimer = [this] { routeTick(); };
    m_powerTimer->onTimer = [this] { powerTick(); };
    // A lost port ends a running route test at once instead of waiting for its timeout; the power
    // test is left running.
    connect(&m_robot, &RobotLink::portLost, this, [this] {
        if (m_route != 0)
            endRoute(QStringLiteral("COM port lost"));
    });
}

RouteTests::~RouteTests() = default;

QString RouteTests::sheetName(int k, int speed)
{
    return QStringLiteral("Rout%1-%2").arg(k).arg(speed + 1);
}

QString RouteTests::reportPath() const
{
    return m_station.paths.RobotDir + QStringLiteral("/Report.xlsx");
}

void RouteTests::say(int edit, const QString &text)
{
    emit status(edit, text);
    emit info(text);
}

// ---- route tests ----

void RouteTests::BtnRouteClick(int k, int speed)
{
    // A click on any route button while a route test runs stops it rather than starting another.
    if (m_route != 0) {
        endRoute(QStringLiteral("Stop by User"));
        return;
    }
    const auto dev = m_station.Devices.device(0);
    if (!dev) {
        m_station.prompts.message(QStringLiteral("Device not found"));
        return;
    }
    if (!m_robot.connected()) {
        m_station.prompts.message(QStringLiteral("COM is not connected"));
        return;
    }
    m_route = k;
    m_speed = speed;
    // Button 2 at speed index 1 runs robot route 6 on sheet "Rout2-2"; the other eleven sheets
    // stay unnamed.
    const int route = robotRoute(k, speed);
    // The route's sheet starts empty, under its name.
    m_run = std::make_unique<platform::Workbook>();
    for (int i = 0; i < RobotRoutes; ++i)
        m_run->addSheet(i == route - 1 ? sheetName(k, speed) : QString());
    m_touch.setPointLog(m_run.get(), route - 1);
    m_robot.clearRouteAck(route);
    m_station.registers.SetI2CAddress(dev.get());
    if (const QString refused = m_touch.startReader(); !refused.isEmpty())
        m_station.log.add(refused);

    m_robot.send(selectRouteFrame(route));
    say(k - 1, QStringLiteral("Change to route %1").arg(k));
    m_robot.send(RobotCommandTable()[StartRouteCommand]);
    say(k - 1, QStringLiteral("Begin route %1").arg(k));

    // The deadline counts from the start command, so its 180 s cover the pause or repeats as well
    // as the wait for the ack.
    m_deadline = m_station.clock.monotonicMs() + AckLimitMs;
    m_repeats = 0;
    // Only button 4, robot routes 4, 8 and 12, uses the repeat phase; the others wait
    // NextRoutePauseMs before sending the next route's select frame.
    if (k == 4) {
        m_phase = Phase::Repeat;
        m_routeTimer->setInterval(PollMs);
    } else {
        m_phase = Phase::Pause;
        m_routeTimer->setInterval(NextRoutePauseMs);
    }
    m_routeTimer->setEnabled(true);
}

void RouteTests::routeTick()
{
    const int route = robotRoute(m_route, m_speed);
    // The route after this one wraps from 12 to 1, so route 6 selects route 7.
    const QByteArray next = selectRouteFrame(route % RobotRoutes + 1);
    switch (m_phase) {
    case Phase::Pause:
        m_robot.send(next);
        m_phase = Phase::WaitAck;
        m_routeTimer->setInterval(PollMs);
        return;
    case Phase::Repeat:
        // Once the point leaves the window or the repeats run out, the same tick falls through to
        // check for the ack.
        if (inHomeWindow(m_touch.lastPoint()) && m_repeats < Route4Repeats) {
            ++m_repeats;
            m_robot.send(next);
            return;
        }
        m_phase = Phase::WaitAck;
        [[fallthrough]];
    case Phase::WaitAck:
        if (m_robot.routeAcked(route)) {
            finishRoute();
        } else if (m_station.clock.monotonicMs() >= m_deadline) {
            endRoute(QStringLiteral("Route %1 Time Out").arg(m_route));
        }
        return;
    // Reached one SleepPauseMs (1 s) after finishRoute, so the completion line follows that pause.
    case Phase::Done:
        m_routeTimer->setEnabled(false);
        say(m_route - 1, QStringLiteral("Route %1 Complete").arg(m_route));
        m_route = 0;
        m_phase = Phase::Idle;
        return;
    case Phase::Idle:
        m_routeTimer->setEnabled(false);
        return;
    }
}

void RouteTests::finishRoute()
{
    m_touch.stopReader();
    m_touch.setPointLog(nullptr, 0);
    say(m_route - 1, QStringLiteral("Stop to read touch data"));
    if (!m_book) {
        m_book = std::make_unique<platform::Workbook>();
        for (int i = 0; i < RobotRoutes; ++i)
            m_book->addSheet(QString());
    }
    const int sheet = robotRoute(m_route, m_speed) - 1;
    m_book->takeSheet(sheet, *m_run, sheet);
    m_run.reset();
    // The first save in the program's run passes true, and every later save passes false.
    m_reports.save(*m_book, reportPath(), !std::exchange(m_saved, true));
    m_phase = Phase::Done;
    m_routeTimer->setInterval(SleepPauseMs);
}

void RouteTests::endRoute(const QString &last)
{
    m_routeTimer->setEnabled(false);
    m_touch.stopReader();
    m_touch.setPointLog(nullptr, 0);
    // Its rows go nowhere; a long route's take a while to free.
    if (m_run)
        m_reports.letGo(std::move(*m_run));
    m_run.reset();
    say(m_route - 1, QStringLiteral("Stop to read touch data"));
    say(m_route - 1, last);
    m_route = 0;
    m_phase = Phase::Idle;
}

// ---- power state transition ----

void RouteTests::setBeginCaption(const QString &caption)
{
    m_beginCaption = caption;
    emit beginCaptionChanged(caption);
}

void RouteTests::BtnBeginTestClick()
{
    const auto dev = m_station.Devices.device(0);
    if (!dev) {
        m_station.prompts.message(QStringLiteral("Device not found"));
        return;
    }
    if (m_powerStep >= 0) {
        endPower(QStringLiteral("Stop by User"));
        return;
    }
    setBeginCaption(QStringLiteral("Stop"));
    // Holding the shared link keeps it alive for the whole test, whatever slot 0 holds meanwhile.
    m_powerDevice = dev;
    m_powerStep = 0;
    emit info(QStringLiteral("Begin Power State Transition Test"));
    // Step 0 runs at once; later steps come from the power timer.
    powerTick();
}

// Steps 2n and 2n + 1 are cycle n + 1's power-on and sleep; step 24 the
// last power-on; step 25 the end.
void RouteTests::powerTick()
{
    const int step = m_powerStep;
    const int cycle = step / 2 + 1;
    // With 12 cycles, step 25 ends the test; step 3 is cycle 2's sleep and shows "Sleep 2".
    if (step == 2 * PowerCycles + 1) {
        endPower(QStringLiteral("Complete"));
        return;
    }
    const bool on = step % 2 == 0;
    // Power-on writes 0 and sleep writes 1. A failed write ends the test without a status line.
    if (!m_station.registers.WritePowerCommand(m_powerDevice.get(), on ? 0 : 1)) {
        endPower(QString());
        return;
    }
    if (step == 2 * PowerCycles)
        say(PowerStatus, QStringLiteral("Power On"));
    else
        say(PowerStatus,
            (on ? QStringLiteral("Power On %1") : QStringLiteral("Sleep %1")).arg(cycle));
    ++m_powerStep;
    // After a power-on the next step waits 12 s, and after a sleep it waits 1 s.
    m_powerTimer->setInterval(on ? PowerOnPauseMs : SleepPauseMs);
    m_powerTimer->setEnabled(true);
}

void RouteTests::endPower(const QString &last)
{
    m_powerTimer->setEnabled(false);
    m_powerDevice.reset();
    m_powerStep = -1;
    setBeginCaption(QStringLiteral("Begin"));
    if (!last.isEmpty())
        say(PowerStatus, last);
}

} // namespace qvx::benches
