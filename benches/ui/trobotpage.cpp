/*
 * Runs the robot page. A serial port feeds a robot link, and the bytes it receives collect in a
 * transcript that a timer shows at a limited rate. The stress, power and route tests run over the
 * link and the touch relay and hand their report workbooks to a saver. Every button handler runs
 * inside guarded, which turns any exception into a message. The page owns the port, and the
 * members built on it take a reference before the page takes ownership.
 */
#include "benches/ui/trobotpage.h"

#include "benches/robot/robotframes.h"
#include "benches/ui/tcomsetupdialog.h"
#include "platform/error.h"
#include "platform/prompts.h"
#include "platform/xlsx/xlsxworkbook.h"
#include "station/station.h"

using namespace qvx;

namespace {
// Window timers keep no state of their own: one source serves every page.
platform::QtTimerSource windowTimers;
} // namespace

TRobotPage::TRobotPage(station::Station &station, QWidget *parent)
    : TRobotPage(station, std::make_unique<platform::QtSerialPort>(), windowTimers, nullptr, parent)
{
}

// Members are built in declaration order. ComPort and robot bind to *port before m_port, which is
// declared later, takes it; declaring m_port earlier would leave port empty at that point. In the
// same way, reports needs reportWriter to be declared before it.
TRobotPage::TRobotPage(station::Station &station, std::unique_ptr<platform::SerialPort> port,
                       platform::TimerSource &timers,
                       std::unique_ptr<platform::WorkbookWriter> writer, QWidget *parent)
    : QWidget(parent), ComPort(*port), robot(*port, station.log),
      reportWriter(writer ? std::move(writer) : std::make_unique<platform::XlsxWorkbookWriter>()),
      reports(*reportWriter), stress(station, robot, touch, timers, reports),
      routes(station, robot, touch, timers, reports), m_station(station), m_port(std::move(port))
{
    ui.setupUi(this);
    // Tests can replace this to answer the dialog without showing it.
    execSetup = [](TComSetupDialog &d) { return d.exec() == QDialog::Accepted; };

    // Each click runs its handler inside guarded, so an exception becomes a message.
    const auto on = [this](QAbstractButton *b, void (TRobotPage::*handler)()) {
        connect(b, &QAbstractButton::clicked, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(ui.BtnCOMSetting, &TRobotPage::BtnCOMSettingClick);
    on(ui.BtnCOMOpen, &TRobotPage::BtnCOMOpenClick);
    on(ui.Button_Send, &TRobotPage::Button_SendClick);
    on(ui.BtnClearCOM, &TRobotPage::BtnClearCOMClick);
    on(ui.BtnClearInfo, &TRobotPage::BtnClearInfoClick);
    on(ui.BtnBeginStressTest, &TRobotPage::BtnBeginStressTestClick);
    on(ui.BtnStartPowerTest, &TRobotPage::BtnStartPowerTestClick);
    on(ui.BtnBeginTest, &TRobotPage::BtnBeginTestClick);
    QPushButton *const routeButtons[] = {ui.BtnRoute1, ui.BtnRoute2, ui.BtnRoute3, ui.BtnRoute4};
    // k runs from 1 to 4 and picks array index k - 1.
    for (int k = 1; k <= 4; ++k)
        connect(routeButtons[k - 1], &QPushButton::clicked, this,
                [this, k] { guarded([&] { BtnRouteClick(k); }); });
    // The line edit is the window's own: Enter sends.
    connect(ui.Edit_Data, &QLineEdit::returnPressed, ui.Button_Send, &QPushButton::click);

    connect(&ComPort, &platform::SerialPort::opened, this, &TRobotPage::ComPortAfterOpen);
    connect(&ComPort, &platform::SerialPort::closed, this, &TRobotPage::ComPortAfterClose);
    // Failures and left-out items reported by the saver go to the station log.
    const auto toMemo = [this](const QString &line) { m_station.log.add(line); };
    connect(&reports, &platform::WorkbookSaver::failed, this, toMemo);
    connect(&reports, &platform::WorkbookSaver::leftOut, this, toMemo);
    // A peer may send without a pause: what it sends gathers in the
    // transcript, and the memo shows it at a person's pace, its last lines only.
    ui.MemoCOM->setMaximumBlockCount(benches::Transcript::MaxLines);
    // The timer is a single 100 ms shot, started only when it is idle. Bytes that arrive while it
    // runs just gather, so a burst of frames is shown at most once per interval.
    m_transcriptShow.setSingleShot(true);
    m_transcriptShow.setInterval(TranscriptShowMs);
    connect(&m_transcriptShow, &QTimer::timeout, this, &TRobotPage::showTranscript);
    connect(&robot, &benches::RobotLink::transcript, this, [this](const QByteArray &bytes) {
        m_transcript.addReceived(bytes);
        if (!m_transcriptShow.isActive())
            m_transcriptShow.start();
    });
    const auto toInfo = [this](const QString &line) { ui.MemoInfo->appendPlainText(line); };
    connect(&stress, &benches::StressTest::info, this, toInfo);
    connect(&routes, &benches::RouteTests::info, this, toInfo);
    connect(&stress, &benches::StressTest::captionsChanged, this, [this] {
        ui.BtnBeginStressTest->setText(stress.stressCaption());
        ui.BtnStartPowerTest->setText(stress.powerCaption());
    });
    connect(&routes, &benches::RouteTests::beginCaptionChanged, ui.BtnBeginTest,
            &QPushButton::setText);
    // Edits 0 to 3 are route results 1 to 4; edit 4 is the power test result.
    connect(&routes, &benches::RouteTests::status, this, [this](int edit, const QString &text) {
        QLineEdit *const edits[] = {ui.EdtRouteResult1, ui.EdtRouteResult2, ui.EdtRouteResult3,
                                    ui.EdtRouteResult4, ui.EdtPowerTestResult};
        edits[edit]->setText(text);
    });
    connect(ui.NewLine_CB, &QCheckBox::toggled, this,
            [this](bool ticked) { stress.newLine = ticked; });
    // Read once here so the stress test matches the box before it is first toggled.
    stress.newLine = ui.NewLine_CB->isChecked();
}

TRobotPage::~TRobotPage()
{
    // Drops the port's connections to this page, so a close signalled while the port is torn down
    // does not reach ComPortAfterClose.
    ComPort.disconnect(this);
}

void TRobotPage::guarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        m_station.prompts.message(platform::exceptionText(std::current_exception()));
    }
}

void TRobotPage::BtnCOMSettingClick()
{
    // The dialog starts from the current settings and lists the ports found now.
    TComSetupDialog dialog(ComPort.settings, platform::serialPortNames(), this);
    // Cancelling keeps the old settings.
    if (execSetup(dialog))
        ComPort.settings = dialog.settings();
}

void TRobotPage::BtnCOMOpenClick()
{
    // The button's caption is set by the opened and closed signals, not here.
    if (ComPort.isOpen())
        ComPort.close();
    else
        ComPort.open();
}

void TRobotPage::setStatusTexts(const QString &text)
{
    for (QLineEdit *e : {ui.EdtRouteResult1, ui.EdtRouteResult2, ui.EdtRouteResult3,
                         ui.EdtRouteResult4, ui.EdtPowerTestResult})
        e->setText(text);
}

void TRobotPage::ComPortAfterOpen()
{
    ui.BtnCOMOpen->setText(QStringLiteral("COM Close"));
    setStatusTexts(QStringLiteral("Com ready"));
}

void TRobotPage::ComPortAfterClose()
{
    ui.BtnCOMOpen->setText(QStringLiteral("COM Open"));
    setStatusTexts(QStringLiteral("Com not ready"));
}

void TRobotPage::Button_SendClick()
{
    // Nothing is sent or recorded while the link is not connected.
    if (!robot.connected())
        return;
    QByteArray text = ui.Edit_Data->text().toLatin1();
    if (text.isEmpty()) {
        // A typed text that is no item sends nothing of its own.
        const int item = ui.CbRobot->findText(ui.CbRobot->currentText());
        static constexpr int commandOfItem[] = {benches::PowerOnCommand,
                                                benches::StartRouteCommand};
        if (item == 0 || item == 1)
            text = benches::RobotCommandTable()[size_t(commandOfItem[item])];
        else if (item >= 2)
            text = benches::selectRouteFrame(item - 1);
    }
    // With the box ticked, an empty text still sends the line end on its own.
    if (ui.NewLine_CB->isChecked())
        text += "\r\n";
    robot.send(text);
    m_transcript.addSent(text);
    // Sent text is shown at once instead of waiting for the timer.
    showTranscript();
}

void TRobotPage::showTranscript()
{
    const std::optional<benches::Transcript::Update> update = m_transcript.take();
    // take gives nothing when no text has come in since the last show.
    if (!update)
        return;
    // A replace update rewrites the whole memo; any other update adds its text at the end.
    if (update->replace) {
        ui.MemoCOM->setPlainText(update->text);
    } else {
        ui.MemoCOM->moveCursor(QTextCursor::End);
        ui.MemoCOM->insertPlainText(update->text);
    }
    // Keeps the newest lines in view.
    ui.MemoCOM->moveCursor(QTextCursor::End);
}

void TRobotPage::BtnClearCOMClick()
{
    // The transcript is cleared too, so a later show does not bring back old text.
    m_transcript.clear();
    ui.MemoCOM->clear();
}

void TRobotPage::BtnClearInfoClick()
{
    ui.MemoInfo->clear();
}

void TRobotPage::BtnBeginStressTestClick()
{
    stress.BtnBeginStressTestClick();
}

void TRobotPage::BtnStartPowerTestClick()
{
    stress.BtnStartPowerTestClick();
}

int TRobotPage::routeSpeed() const
{
    if (ui.RadioRouteSpeed_1->isChecked())
        return 1;
    if (ui.RadioRouteSpeed_2->isChecked())
        return 2;
    // With neither radio button checked, the speed is 0.
    return 0;
}

void TRobotPage::BtnRouteClick(int k)
{
    routes.BtnRouteClick(k, routeSpeed());
}

void TRobotPage::BtnBeginTestClick()
{
    routes.BtnBeginTestClick();
}
