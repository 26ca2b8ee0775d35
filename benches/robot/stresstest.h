#pragma once

#include "benches/robot/robotlogs.h"
#include "platform/timer.h"
#include "platform/workbook.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qvx::bridge {
class Link;
}
namespace qvx::platform {
class WorkbookSaver;
}
namespace qvx::station {
class Station;
}

namespace qvx::benches {

class RobotLink;
class RouteTouch;

// The "12 Hr Stress Test" and the "200 hr Power Test" on Device 1: power
// cycling, routes with touch detection, threshold stepping and the I2C bus
// scan, each a sequence on its own timer. Everything runs on the window
// thread; the device is the one that was Device 1 when the test started.
class StressTest : public QObject {
    Q_OBJECT
public:
    static constexpr int Separator = 34;
    static constexpr int RoutesPerRun = 288;
    static constexpr int PowerTestHours = 200;

    // The cycles' workbooks are written through reports.
    StressTest(station::Station &station, RobotLink &robot, RouteTouch &touch,
               platform::TimerSource &timers, platform::WorkbookSaver &reports,
               QObject *parent = nullptr);
    ~StressTest() override;

    // The buttons; their captions are the tests' states.
    void BtnBeginStressTestClick();
    void BtnStartPowerTestClick();
    QString stressCaption() const { return m_stressCaption; }
    QString powerCaption() const { return m_powerCaption; }

    // NewLine_CB: route frames carry CR LF.
    bool newLine = true;

    // The report workbook of a cycle, in the robot folder.
    QString reportPath(int cycle) const;

    // The state, as the tests and the window read it.
    int PowerTestState = -1;
    int PowerEventCount = -1;
    int PowerTestHour = -1;
    int TouchTestState = -1;
    int RouteStartCount = -1;
    int RouteCycle = -1;
    int RouteNumber = -1;
    int RouteControlState = -1;
    quint8 RouteIdle = 1;
    int ThresholdTestState = -1;
    int ThresholdStepCount = -1;
    int ThresholdBase = 0;
    int CurrentThreshold = 0;
    quint8 BusScanAddress = 0;

    platform::Timer &TimerRobot1() { return *m_timer1; }
    platform::Timer &TimerRobot2() { return *m_timer2; }
    platform::Timer &TimerRoute() { return *m_timerRoute; }
    platform::Timer &TimerRobot3() { return *m_timer3; }
    platform::Timer &TimerRobot4() { return *m_timer4; }

    // Timer handlers.
    void TimerPSTTest();
    void TimerTouchTest();
    void TimerRouteControl();
    void TimerThresholdTest();
    void TimerI2CBusTest();

signals:
    // A line for "Test Information"; stress-log lines keep their line feed.
    void info(const QString &line);
    void captionsChanged();

private:
    void StartPowerTest();
    void StartTouchDetectionTest();
    void StartThresholdSettingTest();
    void StartI2CBusTest();
    void LogStress(const QString &text);
    void LogRobot(const QString &text);
    void LogPowerTest(const QString &text);
    void LogTouchDetection(const QString &text);
    void LogThresholdSetting(const QString &text);
    // One register write of the controller's maximum-drift threshold.
    bool WriteMaxDriftThreshold(bridge::Link *dev, int value);
    // Device 1 while it is the bridge the test was started on.
    std::shared_ptr<bridge::Link> device1() const;
    void bindDevice1();
    // Device 1 for a tick of the sequence on timer; when it is gone the
    // timer stops and notFound tells it.
    std::shared_ptr<bridge::Link> tickDevice(platform::Timer &timer,
                                             const std::function<void()> &notFound);
    void setCaptions(const QString &stress, const QString &power);
    // A write error of a log, told once in the memo.
    void tell(const QString &error);
    void saveReport();
    void stop(const QString &why);

    station::Station &m_station;
    RobotLink &m_robot;
    RouteTouch &m_touch;
    std::unique_ptr<platform::Timer> m_timer1, m_timer2, m_timerRoute, m_timer3, m_timer4;
    QString m_stressCaption = QStringLiteral("Start Stress Test");
    QString m_powerCaption = QStringLiteral("Start Power Test");
    QString m_device1Path;
    OpenLog m_powerTestLog;
    OpenLog m_robotLog;
    OpenLog m_busScanFile;
    platform::WorkbookSaver &m_reports;
    std::unique_ptr<platform::Workbook> m_report;
    QString m_reportPath;
    // The cycle's first save keeps a file an earlier run left there.
    bool m_reportSaved = false;
};

} // namespace qvx::benches
