/*
 * Runs the stress test's four sequences on Device 1 (power cycling, robot routes with touch
 * detection, threshold stepping and an I2C bus scan) and can run the power test alone. Each
 * sequence is a state machine: one timer advances it a step per tick, and each step sets the
 * interval to the next tick. Every tick first gets the device through tickDevice, which stops that
 * timer once the bridge bound at the start is gone. The touch sequence hands each route to the
 * route timer and takes it back when the route ends, and RouteIdle lets the bus scan run only
 * between routes. The captions are the run state: the buttons and stop set them, and the port-lost
 * handler reads them.
 */
#include "benches/robot/stresstest.h"

#include "benches/robot/robotframes.h"
#include "benches/robot/robotlink.h"
#include "benches/robot/routetouch.h"
#include "bridge/link.h"
#include "bridge/report.h"
#include "platform/clock.h"
#include "platform/hid/hid.h"
#include "platform/prompts.h"
#include "platform/workbooksaver.h"
#include "station/station.h"

#include <algorithm>

namespace qvx::benches {

namespace {

constexpr int DefaultPeriodMs = 1000;
constexpr int FirstRouteDelayMs = 100;
// One power cycle is 40 s on and 20 s off, with two events logged, so EventsPerHour of 120 makes
// each counted hour about an hour of cycling.
constexpr int PowerOnMs = 40000;
constexpr int PowerDownMs = 20000;
constexpr int RouteStartMs = 5000;
constexpr int BetweenRoutesMs = 120000;
constexpr int BetweenGroupsMs = 240000;
// The first threshold step comes 5 minutes after the start, and each later one 30 minutes after
// the last.
constexpr int FirstThresholdMs = 300000;
constexpr int BetweenThresholdsMs = 1800000;
constexpr int BetweenScansMs = 30000;
constexpr int EventsPerHour = 120;
// A cycle is 12 routes, one workbook sheet each; 12 is a multiple of 4, so the groups of four
// routes line up with the cycles.
constexpr int RoutesPerCycle = 12;
constexpr int MaxDriftRegister = 0x07;
constexpr int TouchAddress = 0x55;
// The bus scan runs from address 1 up to this one, then wraps back to 1.
constexpr int LastScanAddress = 0x80;
constexpr int RobotRecordWidth = 78;
constexpr int ScanRecordWidth = 20;
// Lines are built in a buffer of this size, its terminating zero included.
constexpr int LineBuffer = 128;

// One threshold step: the label logged, the factor applied to ThresholdBase and the state that
// follows. From state 1 the factors run 0.02, 0.01, 0.005, 0.002, 0.001, then 0.02 again; from
// there they repeat in a cycle of five.
struct ThresholdStep {
    const char *label;
    double factor;
    int next;
};
// Indexed by the state at the tick, 1 to 6.
constexpr ThresholdStep kThresholdSteps[] = {
    {"0.02X", 0.02, 2},   {"0.01X", 0.01, 3},   {"0.005X", 0.005, 4},
    {"0.002X", 0.002, 5}, {"0.001X", 0.001, 6}, {"0.02X", 0.02, 2},
};

QByteArray cut(const QString &line)
{
    // toLatin1 turns characters outside Latin-1 into '?'. At most 127 bytes are kept, so a long
    // line loses its end, and LogStress's line feed can go with it.
    return line.toLatin1().left(LineBuffer - 1);
}

QString clockText(const QDateTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// n counted from 1, read in blocks of `block` with 0 read as `block`.
int inBlock(int n, int block)
{
    // inBlock(24, 12) is 12 and inBlock(25, 12) is 1.
    const int r = n % block;
    return r == 0 ? block : r;
}

} // namespace

StressTest::StressTest(station::Station &station, RobotLink &robot, RouteTouch &touch,
                       platform::TimerSource &timers, platform::WorkbookSaver &reports,
                       QObject *parent)
    : QObject(parent), m_station(station), m_robot(robot), m_touch(touch), m_reports(reports)
{
    // The object and the member pointer are captured by value; each timer is owned by this object
    // through its unique_ptr member.
    const auto make = [&timers](int ms, void (StressTest::*handler)(), StressTest *self) {
        auto t = timers.make(ms);
        t->onTimer = [self, handler] { (self->*handler)(); };
        return t;
    };
    m_timer1 = make(DefaultPeriodMs, &StressTest::TimerPSTTest, this);
    m_timer2 = make(DefaultPeriodMs, &StressTest::TimerTouchTest, this);
    m_timerRoute = make(FirstRouteDelayMs, &StressTest::TimerRouteControl, this);
    m_timer3 = make(DefaultPeriodMs, &StressTest::TimerThresholdTest, this);
    m_timer4 = make(DefaultPeriodMs, &StressTest::TimerI2CBusTest, this);
    // A bridge path is used again by the next bridge plugged in: the one
    // under test is lost as soon as a change finds it gone.
    if (m_station.hid)
        connect(m_station.hid, &platform::HidController::deviceChange, this, [this] {
            // An empty path means nothing is bound or the bridge is already lost, so the change is
            // ignored.
            if (m_device1Path.isEmpty())
                return;
            const auto present = m_station.hid->enumerate();
            if (std::none_of(present.begin(), present.end(),
                             [this](const auto &info) { return info.path == m_device1Path; }))
                m_device1Path.clear();
        });
    // The routes need the robot: the test ends as a stop would end it.
    connect(&m_robot, &RobotLink::portLost, this, [this] {
        // Only while the stress test runs, which is whenever its caption reads anything else.
        if (m_stressCaption != QLatin1String("Start Stress Test"))
            stop(QStringLiteral("Terminate: COM port lost"));
    });
}

StressTest::~StressTest() = default;

QString StressTest::reportPath(int cycle) const
{
    return m_station.paths.RobotDir + QStringLiteral("/report%1.xlsx").arg(cycle);
}

void StressTest::setCaptions(const QString &stress, const QString &power)
{
    // Every caption change goes through here, so the window hears of it.
    m_stressCaption = stress;
    m_powerCaption = power;
    emit captionsChanged();
}

void StressTest::tell(const QString &error)
{
    if (!error.isEmpty())
        m_station.log.add(error);
}

void StressTest::bindDevice1()
{
    const auto dev = m_station.Devices.device(0);
    // With no Device 1 the path is empty, and device1() gives null until the next bind.
    m_device1Path = dev ? dev->device().path() : QString();
}

std::shared_ptr<bridge::Link> StressTest::device1() const
{
    auto dev = m_station.Devices.device(0);
    // Null when there is no Device 1, nothing was bound, or the Device 1 now present is a
    // different bridge.
    if (!dev || m_device1Path.isEmpty() || dev->device().path() != m_device1Path)
        return nullptr;
    return dev;
}

std::shared_ptr<bridge::Link> StressTest::tickDevice(platform::Timer &timer,
                                                     const std::function<void()> &notFound)
{
    auto dev = device1();
    if (!dev) {
        // Stopped first: a message box pumps events, and no tick may tell it twice.
        timer.setEnabled(false);
        notFound();
    }
    return dev;
}

// ---- logs ----

void StressTest::LogStress(const QString &text)
{
    // The line goes to the power test log even during the stress test, and to the window through
    // info.
    QByteArray line = cut(QStringLiteral("[%1]:%2\n").arg(clockText(m_station.clock.now()), text));
    tell(m_powerTestLog.write(line));
    emit info(QString::fromLatin1(line));
}

void StressTest::LogRobot(const QString &text)
{
    const QByteArray line =
        cut(QStringLiteral("[%1]:%2").arg(clockText(m_station.clock.now()), text));
    m_station.log.add(QString::fromLatin1(line));
    // The same line without a line feed goes to the station log, and to the robot log as a fixed
    // record of RobotRecordWidth.
    tell(m_robotLog.write(fixedRecord(line, RobotRecordWidth)));
}

void StressTest::LogPowerTest(const QString &text)
{
    const int n = ++PowerEventCount;
    // Hour and event from the count: event 121 logs as 001 of hour 2.
    PowerTestHour = (n - 1) / EventsPerHour + 1;
    LogStress(
        QString::asprintf("PowerTest(%03d/%03d hr): ", inBlock(n, EventsPerHour), PowerTestHour) +
        text);
}

void StressTest::LogTouchDetection(const QString &text)
{
    const int n = ++RouteStartCount;
    // RouteStartCount 13 gives cycle 2, route 1; RouteNumber then picks the robot route and the
    // workbook sheet in TimerRouteControl.
    RouteCycle = (n - 1) / RoutesPerCycle + 1;
    RouteNumber = inBlock(n, RoutesPerCycle);
    LogStress(QStringLiteral("TD(%1-%2): %3").arg(RouteCycle).arg(RouteNumber).arg(text));
}

void StressTest::LogThresholdSetting(const QString &text)
{
    const int n = ++ThresholdStepCount;
    // Step 1 logs as TS(2-1), step 5 as TS(6-5) and step 6 as TS(7-1).
    LogStress(QStringLiteral("TS(%1-%2): %3").arg(n + 1).arg(inBlock(n, 5)).arg(text));
}

// ---- start and stop ----

void StressTest::BtnBeginStressTestClick()
{
    // Separator is 34, so this is a row of 34 '=' signs.
    const QString separator(Separator, QLatin1Char('='));
    if (m_stressCaption == QLatin1String("Start Stress Test")) {
        setCaptions(QStringLiteral("Stop Test"), m_powerCaption);
        // Bound before the sequences start, so their first ticks find the device.
        bindDevice1();
        tell(m_robotLog.create(m_station.paths.RobotDir + QStringLiteral("/Log.txt")));
        LogStress(separator);
        LogStress(QStringLiteral("Start Stress Test"));
        LogStress(separator);
        StartPowerTest();
        StartTouchDetectionTest();
        StartThresholdSettingTest();
        StartI2CBusTest();
        return;
    }
    // Any other caption means the test is running.
    stop(QStringLiteral("Terminate by User"));
}

void StressTest::stop(const QString &why)
{
    const QString separator(Separator, QLatin1Char('='));
    setCaptions(QStringLiteral("Start Stress Test"), m_powerCaption);
    LogStress(separator);
    LogStress(why);
    LogStress(separator);
    // A state of -1 sends any tick that still comes to its handler's default branch, which does
    // nothing.
    PowerTestState = TouchTestState = ThresholdTestState = -1;
    PowerEventCount = RouteStartCount = ThresholdStepCount = -1;
    BusScanAddress = 0;
    // All five timers stop, the power sequence's included; the power caption is left as it was.
    for (platform::Timer *t :
         {m_timer1.get(), m_timer2.get(), m_timer3.get(), m_timer4.get(), m_timerRoute.get()})
        t->setEnabled(false);
    // The route timer keeps its interval; the other four start again with a one-second first tick.
    for (platform::Timer *t : {m_timer1.get(), m_timer2.get(), m_timer3.get(), m_timer4.get()})
        t->setInterval(DefaultPeriodMs);
    // The workbook holds the routes done; the one running is dropped.
    if (m_report)
        m_reports.letGo(std::move(*m_report));
    m_report.reset();
    // The power write happens only if the bound bridge is still there.
    if (const auto dev = device1())
        m_station.registers.SetBridgePower(dev.get(), 1);
    m_touch.setPointLog(nullptr, 0);
    m_touch.stopReader();
    m_busScanFile.close();
    m_robotLog.close();
}

void StressTest::BtnStartPowerTestClick()
{
    if (m_powerCaption == QLatin1String("Start Power Test")) {
        setCaptions(m_stressCaption, QStringLiteral("Stop Test"));
        bindDevice1();
        const QString refused =
            m_powerTestLog.create(m_station.paths.DebugDir + QStringLiteral("/PowerTest.txt"));
        // An empty string from create means the log opened; only then is the start stamp written,
        // with "Start at" as a quoted literal in the format.
        tell(refused);
        if (refused.isEmpty())
            tell(m_powerTestLog.write(m_station.clock.now()
                                          .toString(QStringLiteral("'Start at 'MM/dd HH:mm:ss\n"))
                                          .toLatin1()));
        StartPowerTest();
        return;
    }
    // Stopping the power test alone leaves the other sequences running.
    m_timer1->setEnabled(false);
    setCaptions(m_stressCaption, QStringLiteral("Start Power Test"));
    // Logged before the log is closed, so the stop lands in it.
    LogStress(QStringLiteral("Stop by User"));
    PowerEventCount = -1;
    m_powerTestLog.close();
}

void StressTest::StartPowerTest()
{
    // The first tick, one timer interval later, powers on from state 0.
    PowerTestState = 0;
    PowerEventCount = 0;
    m_timer1->setEnabled(true);
}

void StressTest::StartTouchDetectionTest()
{
    // Without the robot the touch test stays off, while the other sequences still start.
    if (!m_robot.connected()) {
        LogRobot(QStringLiteral("COM is not connected"));
        return;
    }
    LogStress(QStringLiteral("Start Touch Detection Test"));
    // The first route starts RouteStartMs after the power-on frame.
    m_timer2->setInterval(RouteStartMs);
    // The robot's power-on frame always ends its line.
    m_robot.sendCommand(PowerOnCommand, true);
    TouchTestState = 1;
    RouteStartCount = 0;
    m_timer2->setEnabled(true);
}

void StressTest::StartThresholdSettingTest()
{
    LogStress(QStringLiteral("Start Threshold Setting Test"));
    // Each step's threshold is a fraction of the larger resolution.
    ThresholdBase = std::max(m_station.geometry.XRes, m_station.geometry.YRes);
    ThresholdTestState = 0;
    ThresholdStepCount = 0;
    m_timer3->setEnabled(true);
}

void StressTest::StartI2CBusTest()
{
    LogStress(QStringLiteral("Start I2C Bus Test"));
    tell(m_busScanFile.create(m_station.paths.RobotDir + QStringLiteral("/I2CBusResult.txt")));
    m_timer4->setEnabled(true);
}

// ---- sequences ----

void StressTest::TimerPSTTest()
{
    const auto dev = tickDevice(
        *m_timer1, [this] { m_station.prompts.message(QStringLiteral("Device 1 not found")); });
    if (!dev)
        return;
    // State 0 powers on with WritePowerCommand 0 and waits PowerOnMs; state 1 powers down with 1
    // and waits PowerDownMs; state 2 ends the test or powers on again.
    switch (PowerTestState) {
    case 2:
        // PowerTestHour is the hour of the last event logged. Event 23881 (a power on) opens hour
        // 200, and the state-2 tick after event 23882 ends the test.
        if (PowerTestHour == PowerTestHours) {
            m_timer1->setEnabled(false);
            LogStress(QStringLiteral("Power Test complete"));
            setCaptions(m_stressCaption, QStringLiteral("Start Power Test"));
            m_powerTestLog.close();
            return;
        }
        [[fallthrough]];
    case 0:
        LogPowerTest(QStringLiteral("Power on"));
        m_station.registers.WritePowerCommand(dev.get(), 0);
        PowerTestState = 1;
        m_timer1->setInterval(PowerOnMs);
        return;
    case 1:
        LogPowerTest(QStringLiteral("Power down"));
        m_station.registers.WritePowerCommand(dev.get(), 1);
        PowerTestState = 2;
        m_timer1->setInterval(PowerDownMs);
        return;
    default:
        return;
    }
}

void StressTest::TimerTouchTest()
{
    if (!tickDevice(*m_timer2, [this] { LogRobot(QStringLiteral("TD: Device not found")); }))
        return;
    // Odd states 1, 3, 5 and 7 start routes 1 to 4 of a group; even states 2, 4, 6 and 8 come
    // after those routes end. State 0 means a route is running on the route timer.
    switch (TouchTestState) {
    case 1:
    case 3:
    case 5:
    case 7:
        LogTouchDetection(QStringLiteral("Start Route %1").arg((TouchTestState + 1) / 2));
        // RouteIdle 0 holds off the bus scan for the length of the route.
        RouteIdle = 0;
        RouteControlState = 0;
        TouchTestState = 0;
        m_timer2->setInterval(DefaultPeriodMs);
        // Timer2 hands over to the route timer; TimerRouteControl enables timer2 again after the
        // route.
        m_timer2->setEnabled(false);
        m_timerRoute->setEnabled(true);
        return;
    case 2:
    case 4:
    case 6:
        LogStress(QStringLiteral("Route %1 Done").arg(TouchTestState / 2));
        RouteIdle = 1;
        TouchTestState += 1;
        // The next route of the group starts BetweenRoutesMs later.
        m_timer2->setInterval(BetweenRoutesMs);
        return;
    case 8:
        LogStress(QStringLiteral("Route 4 Done"));
        RouteIdle = 1;
        // RoutesPerRun is 288, which is 24 cycles of 12, so the run stops after the 72nd group of
        // four.
        if (RouteStartCount < RoutesPerRun) {
            LogRobot(QStringLiteral("Route 1~4 Done, repeat"));
            TouchTestState = 1;
            m_timer2->setInterval(BetweenGroupsMs);
        } else {
            LogRobot(QStringLiteral("Route do 12 hr, stop"));
            TouchTestState = -1;
            m_timer2->setEnabled(false);
        }
        return;
    default:
        return;
    }
}

void StressTest::saveReport()
{
    if (m_report)
        m_reports.save(*m_report, m_reportPath, !std::exchange(m_reportSaved, true));
}

void StressTest::TimerRouteControl()
{
    // RouteNumber, from 1 to 12, was set by LogTouchDetection when the route was started.
    const int r = RouteNumber;
    const QString now = clockText(m_station.clock.now());
    switch (RouteControlState) {
    case 0: {
        // The tick for case 3 comes once the route's running time has passed.
        m_timerRoute->setInterval(routeDurationMs(r));
        // A cycle's workbook is made at its first route, one sheet per route.
        if (r == 1 || !m_report) {
            m_report = std::make_unique<platform::Workbook>();
            for (int i = 0; i < RoutesPerCycle; ++i)
                m_report->addSheet(QString());
            m_reportPath = reportPath(RouteCycle);
            m_reportSaved = false;
        }
        // Sheet r-1 gets the start time in row 1, column 6; case 3 writes the end time in row 2.
        m_report->setText(r - 1, 1, 6, now);
        // Touch points during the route go into that sheet.
        m_touch.setPointLog(m_report.get(), r - 1);
        if (const QString refused = m_touch.startReader(); !refused.isEmpty())
            LogRobot(refused);
        // The route number frame goes first, then the start frame; newLine decides whether they
        // carry CR LF.
        m_robot.sendCommand(r, newLine);
        m_robot.sendCommand(StartRouteCommand, newLine);
        RouteControlState = 3;
        return;
    }
    case 3:
        m_touch.setPointLog(nullptr, 0);
        m_touch.stopReader();
        if (m_report)
            m_report->setText(r - 1, 2, 6, now);
        saveReport();
        // After route 12 the workbook goes to the saver, and the next cycle's route 1 makes a new
        // one.
        if (r == RoutesPerCycle) {
            m_reports.letGo(std::move(*m_report));
            m_report.reset();
        }
        RouteControlState = 4;
        m_timerRoute->setInterval(DefaultPeriodMs);
        return;
    case 4: {
        static constexpr int doneStates[] = {8, 2, 4, 6};
        // Maps the route back to its done state: r = 1, 5 and 9 give 2, and r = 4, 8 and 12 give
        // 8.
        TouchTestState = doneStates[r % 4];
        RouteControlState = 5;
        m_timerRoute->setInterval(DefaultPeriodMs);
        m_timerRoute->setEnabled(false);
        // Timer2 was left at DefaultPeriodMs, so the done state is logged a second later.
        m_timer2->setEnabled(true);
        return;
    }
    default:
        return;
    }
}

bool StressTest::WriteMaxDriftThreshold(bridge::Link *dev, int value)
{
    bool ok = false;
    if (dev) {
        auto exchange = dev->exchange();
        // quint8 keeps only the low 8 bits of value for the register write.
        ok = dev->write(
            bridge::makeReport(bridge::Cmd::WriteRegs, {0x01, MaxDriftRegister, quint8(value)}));
    }
    if (!ok)
        m_station.log.add(QStringLiteral("Write Max Drift Threshold fail"));
    return ok;
}

void StressTest::TimerThresholdTest()
{
    const auto dev =
        tickDevice(*m_timer3, [this] { LogStress(QStringLiteral("TS: Device not found")); });
    if (!dev)
        return;
    // State 0 only waits, so the first threshold comes FirstThresholdMs after the start.
    if (ThresholdTestState == 0) {
        ThresholdTestState = 1;
        m_timer3->setInterval(FirstThresholdMs);
        return;
    }
    if (ThresholdTestState < 1 || ThresholdTestState > 6)
        return;
    // State s reads entry s-1 and moves to that entry's next.
    const ThresholdStep &step = kThresholdSteps[ThresholdTestState - 1];
    ThresholdTestState = step.next;
    LogThresholdSetting(QLatin1String(step.label));
    // Truncated toward zero: with a base of 4096, 0.02 gives 81 and 0.001 gives 4.
    CurrentThreshold = int(ThresholdBase * step.factor);
    // The touch reader gets the same threshold the controller is sent.
    m_touch.setCurrentThreshold(CurrentThreshold);
    WriteMaxDriftThreshold(dev.get(), CurrentThreshold);
    m_timer3->setInterval(BetweenThresholdsMs);
}

void StressTest::TimerI2CBusTest()
{
    const auto dev =
        tickDevice(*m_timer4, [this] { LogStress(QStringLiteral("IB: Device not found")); });
    if (!dev)
        return;
    // A route in progress postpones the scan, which is checked again each second.
    if (RouteIdle == 0) {
        m_timer4->setInterval(DefaultPeriodMs);
        return;
    }
    // Addresses run from 1 to 0x80 and wrap to 1; starting from 0 after a stop, the first address
    // is 1.
    BusScanAddress = BusScanAddress >= LastScanAddress ? 1 : BusScanAddress + 1;
    m_station.registers.SetI2CAddressTo(dev.get(), BusScanAddress);
    QString line;
    // Only TouchAddress reports data, the last touch point; every other address is logged as Nak.
    if (BusScanAddress == TouchAddress) {
        const QPoint p = m_touch.lastPoint();
        line = QString::asprintf("IB: 0x%02X, X=%d, Y=%d", BusScanAddress, p.x(), p.y());
    } else {
        line = QString::asprintf("IB: 0x%02X, Nak", BusScanAddress);
    }
    LogStress(line);
    tell(m_busScanFile.write(fixedRecord(cut(line), ScanRecordWidth)));
    // Each scan step ends with SetI2CAddress, whatever address was probed.
    m_station.registers.SetI2CAddress(dev.get());
    m_timer4->setInterval(BetweenScansMs);
}

} // namespace qvx::benches
