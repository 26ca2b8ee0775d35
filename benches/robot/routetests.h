#pragma once

#include "platform/timer.h"
#include "platform/workbook.h"

#include <QObject>
#include <QString>
#include <memory>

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

// The four route tests at three speeds and the power state transition
// test, on Device 1. Each runs on its own timer after its click; their
// waits leave the window thread free for the robot's replies.
class RouteTests : public QObject {
    Q_OBJECT
public:
    // Status edits: EdtRouteResult1 to EdtRouteResult4, then EdtPowerTestResult.
    static constexpr int PowerStatus = 4;
    static constexpr int NextRoutePauseMs = 2000;
    static constexpr int AckLimitMs = 180000;
    static constexpr int PollMs = 10;
    // Route 4 sends its next route while the last point lies in the
    // robot's home window, for at most this many polls.
    static constexpr int Route4Repeats = 200;
    static constexpr int PowerCycles = 12;
    static constexpr int PowerOnPauseMs = 12000;
    static constexpr int SleepPauseMs = 1000;

    // Report.xlsx is written through reports.
    RouteTests(station::Station &station, RobotLink &robot, RouteTouch &touch,
               platform::TimerSource &timers, platform::WorkbookSaver &reports,
               QObject *parent = nullptr);
    ~RouteTests() override;

    // BtnRoute1Click to BtnRoute4Click: route k (1 to 4) at speed index s
    // (0 to 2). A click while a route test runs stops that one.
    void BtnRouteClick(int k, int speed);
    bool routeRunning() const { return m_route != 0; }
    // The robot route a button runs: k + 4 s.
    static int robotRoute(int k, int speed) { return k + 4 * speed; }
    static QString sheetName(int k, int speed);
    QString reportPath() const;

    void BtnBeginTestClick();
    QString beginCaption() const { return m_beginCaption; }
    bool PowerTransitionRunning() const { return m_powerStep >= 0; }

signals:
    void status(int edit, const QString &text);
    void info(const QString &line);
    void beginCaptionChanged(const QString &caption);

private:
    enum class Phase { Idle, Pause, Repeat, WaitAck, Done };
    void say(int edit, const QString &text);
    void routeTick();
    void endRoute(const QString &last);
    void finishRoute();
    void powerTick();
    void endPower(const QString &last);
    void setBeginCaption(const QString &caption);

    station::Station &m_station;
    RobotLink &m_robot;
    RouteTouch &m_touch;
    std::unique_ptr<platform::Timer> m_routeTimer;
    std::unique_ptr<platform::Timer> m_powerTimer;
    platform::WorkbookSaver &m_reports;
    // The routes done in the program's run: each route test puts its own
    // named sheet in when it completes; the others keep their default names.
    std::unique_ptr<platform::Workbook> m_book;
    // The running route's rows, apart until the route completes.
    std::unique_ptr<platform::Workbook> m_run;
    // The first save of the run keeps the file of an earlier one.
    bool m_saved = false;

    int m_route = 0; // button number while a route test runs
    int m_speed = 0;
    Phase m_phase = Phase::Idle;
    qint64 m_deadline = 0;
    int m_repeats = 0;

    QString m_beginCaption = QStringLiteral("Begin");
    std::shared_ptr<bridge::Link> m_powerDevice;
    int m_powerStep = -1; // -1: not running
};

} // namespace qvx::benches
