#pragma once

#include "benches/robot/robotlink.h"
#include "benches/robot/routetests.h"
#include "benches/robot/routetouch.h"
#include "benches/robot/stresstest.h"
#include "benches/robot/transcript.h"
#include "platform/serialport.h"
#include "platform/timer.h"
#include "platform/workbooksaver.h"
#include "ui_trobotpage.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class TComSetupDialog;

namespace qvx::station {
class Station;
}

// The "Robot Operation" page: the robot's serial port, frames by hand, the
// stress and power tests, the route tests and the power state transition test.
class TRobotPage : public QWidget {
    Q_OBJECT
public:
    explicit TRobotPage(qvx::station::Station &station, QWidget *parent = nullptr);
    // With a port and timers of the caller's (tests), and a writer of the
    // report workbooks (none: ".xlsx").
    TRobotPage(qvx::station::Station &station, std::unique_ptr<qvx::platform::SerialPort> port,
               qvx::platform::TimerSource &timers,
               std::unique_ptr<qvx::platform::WorkbookWriter> reportWriter = nullptr,
               QWidget *parent = nullptr);
    ~TRobotPage() override;

    void BtnCOMSettingClick();
    void BtnCOMOpenClick();
    void ComPortAfterOpen();
    void ComPortAfterClose();
    void Button_SendClick();
    void BtnClearCOMClick();
    // Shows in the COM memo what the transcript took in since it last did.
    void showTranscript();
    // How often received bytes are shown at most.
    static constexpr int TranscriptShowMs = 100;
    void BtnClearInfoClick();
    void BtnBeginStressTestClick();
    void BtnStartPowerTestClick();
    // BtnRoute1Click to BtnRoute4Click.
    void BtnRouteClick(int k);
    void BtnBeginTestClick();
    // The RadioRouteSpeed item, 0 to 2.
    int routeSpeed() const;

    Ui::TRobotPage ui;
    // Shows the set-up dialog; true when the operator accepted it.
    std::function<bool(TComSetupDialog &)> execSetup;

    qvx::platform::SerialPort &ComPort;
    qvx::benches::RobotLink robot;
    // The touch side the tests read through; attach its adapter as target.
    qvx::benches::RouteTouchRelay touch;
    std::unique_ptr<qvx::platform::WorkbookWriter> reportWriter;
    // The report workbooks are written off the window thread; the page
    // goes only when the last one is written.
    qvx::platform::WorkbookSaver reports;
    qvx::benches::StressTest stress;
    qvx::benches::RouteTests routes;

private:
    void guarded(const std::function<void()> &body);
    void setStatusTexts(const QString &text);

    qvx::station::Station &m_station;
    std::unique_ptr<qvx::platform::SerialPort> m_port;
    qvx::benches::Transcript m_transcript;
    QTimer m_transcriptShow;
};
