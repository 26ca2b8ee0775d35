// The "Display Raw Data" page on an emulated module: connect and disconnect,
// what it refuses, recording, and "Write Autotune".
#include "emulator/scenarios.h"
#include "emulator/touchcontroller.h"
#include "platform/datafile.h"
#include "tests/station/runfixture.h"
#include "tests/support/waitfor.h"
#include "touchview/ui/tdisplaypage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::station;
using emulator::TouchController;

namespace {

// Starts the window in panel-configuration mode with the requested number of emulated bridges and
// keeps its display page at hand. prepareRawGrid runs before any test connects the display.
struct RawPageFixture : RunFixture {
    TForm1 &w;
    TDisplayPage &page;

    explicit RawPageFixture(int bridges = 1)
        : RunFixture(bridges), w(start(TestMode::PanelConfig)), page(*w.displayPage)
    {
        page.prepareRawGrid();
    }
    // A test that ends still connected would leave the display thread running. The toggle
    // disconnects it here, before the base fixture's members are destroyed.
    ~RawPageFixture()
    {
        if (page.displayConnected())
            page.ConnectDisplayClick();
    }
    // Keeps bits 0x30 of the controller's Control register, which the tests compare with
    // ControlRaw, ControlDelta and 0.
    quint8 output() { return bridge(0).controller().reg(TouchController::Control) & 0x30; }
    // An empty or non-numeric count text gives 0.
    int frameCount() const { return page.ui.FrameCountText->text().toInt(); }
    // Handles the window's events until the thread has shown that many frames.
    void waitForFrame(int frame) const
    {
        // No time limit, unlike the waitFor calls below: a display that never reaches the frame
        // keeps the test here.
        while (frameCount() < frame) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }
    QString cell(int row, int column) const
    {
        const auto *item = page.ui.SGRaw->item(row, column);
        // A cell with no item reads as an empty string.
        return item ? item->text() : QString();
    }
};

} // namespace

TEST(RawDisplay, TheShowIntervalMustBeAbove50)
{
    RawPageFixture f;
    // 50 is refused and 51 accepted, so the bound is strict.
    f.page.ui.EdtShowInterval->setText(QStringLiteral("50"));
    f.page.ConnectDisplayClick();
    EXPECT_EQ(f.prompts.messages, QStringList{"Show data interval should slower than 50ms"});
    EXPECT_FALSE(f.page.displayConnected());
    EXPECT_EQ(f.page.displayThread(), nullptr);

    f.page.ui.EdtShowInterval->setText(QStringLiteral("51"));
    f.page.ConnectDisplayClick();
    EXPECT_TRUE(f.page.displayConnected());
    EXPECT_TRUE(f.w.DisplayConnected);
    EXPECT_EQ(f.page.ui.ConnectDisplay->text(), "Disconnect");
    // While connected, the data mode cannot be changed.
    EXPECT_FALSE(f.page.ui.RadioDataMode->isEnabled());
}

TEST(RawDisplay, ConnectRefusals)
{
    {
        // With no bridges there is no device to connect to.
        RawPageFixture f(0);
        f.page.ConnectDisplayClick();
        EXPECT_EQ(f.prompts.messages, QStringList{"No Device exist"});
    }
    RawPageFixture f;
    // Another reader holds the device.
    ASSERT_EQ(f.w.Devices.device(0)->claim(QStringLiteral("Touch reader")), "");
    f.page.ConnectDisplayClick();
    // The claim is released after the refusal, so the next two refusals come from the channel
    // fields alone.
    f.w.Devices.device(0)->unclaim(QStringLiteral("Touch reader"));
    f.page.ui.RadioDisplay_1->setChecked(true);
    // Display mode 1 asks for two channel numbers and enables their fields.
    f.page.RadioDisplayClick();
    EXPECT_TRUE(f.page.ui.EdtChannel1->isEnabled());
    f.page.ui.EdtChannel2->clear();
    f.page.ConnectDisplayClick();
    // 32 lies just outside 0 to 31.
    f.page.ui.EdtChannel2->setText(QStringLiteral("32"));
    f.page.ConnectDisplayClick();
    EXPECT_EQ(f.prompts.messages,
              (QStringList{"Device 1 is in use by Touch reader", "Please input 2 channel number",
                           "Channel number should be 0 to 31"}));
    EXPECT_FALSE(f.page.displayConnected());
    // None of the refused connects leaves a claim behind.
    EXPECT_EQ(f.w.Devices.device(0)->claimedBy(), "");
}

TEST(RawDisplay, ConnectSetsPage0AndDisconnectSwitchesTheOutputOffAfterTheThread)
{
    RawPageFixture f;
    // Left on page 2 by an earlier read: the block would be garbage.
    f.bridge(0).controller().setReg(TouchController::Page, 2);
    // Connecting must move the controller back to page 0; after that, the first cell and the X
    // baseline read 500.
    f.page.ConnectDisplayClick();
    EXPECT_EQ(f.output(), TouchController::ControlRaw);
    EXPECT_EQ(f.w.Devices.device(0)->claimedBy(), "Raw data");
    f.waitForFrame(114);
    EXPECT_EQ(f.cell(1, 1), "500");
    EXPECT_EQ(f.page.ui.EdtXBaseline->text(), "500");
    EXPECT_FALSE(f.page.ui.EdtXDT->text().isEmpty());

    // The second click disconnects. The test expects the thread gone, the output bits back to 0
    // and the "Raw data" claim released.
    f.page.ConnectDisplayClick();
    EXPECT_FALSE(f.page.displayConnected());
    EXPECT_EQ(f.page.displayThread(), nullptr);
    EXPECT_EQ(f.output(), 0);
    EXPECT_EQ(f.w.Devices.device(0)->claimedBy(), "");
    EXPECT_EQ(f.page.ui.ConnectDisplay->text(), "Connect to Draw");
    EXPECT_TRUE(f.page.ui.RadioDataMode->isEnabled());
}

TEST(RawDisplay, ADisplayWhoseModuleWentAwayStillDisconnects)
{
    RawPageFixture f;
    f.page.ConnectDisplayClick();
    // Releases device 0 under the connected display, so the next click finds no device.
    f.w.Devices.release(0);
    f.page.ConnectDisplayClick();
    // The click reports the missing device and still tears the display down.
    EXPECT_EQ(f.prompts.messages, QStringList{"No Device exist"});
    EXPECT_FALSE(f.page.displayConnected());
    EXPECT_EQ(f.page.displayThread(), nullptr);
    EXPECT_TRUE(f.page.ui.RadioDataMode->isEnabled());
}

TEST(RawDisplay, LeavingForTheMainPageDisconnects)
{
    RawPageFixture f;
    f.page.ConnectDisplayClick();
    // Leaving for the main page ends the display without a click.
    f.w.PageControl1Change(TForm1::MainPageIndex);
    EXPECT_FALSE(f.page.displayConnected());
    EXPECT_FALSE(f.w.DisplayConnected);
}

TEST(RawDisplay, ResetBaselineAndDataModeStartTheCaptureAgain)
{
    RawPageFixture f;
    f.page.ConnectDisplayClick();
    f.waitForFrame(113);
    // The display is stopped before the baseline reset, which sets the frame count and the capture
    // index back to 0.
    f.page.ConnectDisplayClick();
    f.page.BtnScanBaselineClick();
    EXPECT_TRUE(f.memoHas(QStringLiteral("Reset baseline success")));
    EXPECT_EQ(f.page.ui.FrameCountText->text(), "0");
    EXPECT_EQ(f.page.capture().capture.frameIndex(), 0);

    f.page.ui.RadioDataMode_1->setChecked(true);
    // Data mode 1 switches the axis ranges, for example X high 400 and K low 0. Mode 0 below gives
    // Y high 600 and low 200.
    f.page.RadioDataModeClick();
    EXPECT_EQ(f.page.ui.EdtXAxisHigh->text(), "400");
    EXPECT_EQ(f.page.ui.EdtKAxisLow->text(), "0");
    // No baseline yet: delta output waits for one taken from raw values.
    f.page.ConnectDisplayClick();
    // The first frames come in raw mode; by frame 114 the output has switched to delta.
    EXPECT_EQ(f.output(), TouchController::ControlRaw);
    f.waitForFrame(114);
    EXPECT_EQ(f.output(), TouchController::ControlDelta);
    f.page.ConnectDisplayClick();

    f.page.ui.RadioDataMode_0->setChecked(true);
    f.page.RadioDataModeClick();
    EXPECT_EQ(f.page.ui.EdtYAxisHigh->text(), "600");
    EXPECT_EQ(f.page.ui.EdtYAxisLow->text(), "200");
}

TEST(RawDisplay, RecordingWritesItsFileUntilStop)
{
    RawPageFixture f;
    f.page.ConnectDisplayClick(); // a recording ends the display first
    f.page.BtnRecordClick();
    EXPECT_FALSE(f.page.displayConnected());
    EXPECT_EQ(f.page.displayMode(), TDisplayPage::DisplayRecord);
    EXPECT_FALSE(f.page.ui.ConnectDisplay->isEnabled());
    EXPECT_FALSE(f.page.ui.BtnRecord->isEnabled());
    const QString path = f.page.recordPath();
    // The emulated display's reads move the test clock on, so only the form is
    // fixed here; the name's fields are checked against a set time elsewhere.
    EXPECT_TRUE(QRegularExpression("^rec_0102_\\d{6}\\.txt$").match(QFileInfo(path).fileName()).hasMatch())
        << QFileInfo(path).fileName().toStdString();
    EXPECT_EQ(f.page.ui.EdtRecordFilename->text(), path);
    f.waitForFrame(10);

    f.page.BtnStopClick();
    EXPECT_EQ(f.page.displayMode(), TDisplayPage::DisplayRecordStopped);
    EXPECT_TRUE(f.page.ui.BtnRecord->isEnabled());
    EXPECT_EQ(f.output(), 0);
    const auto &g = f.w.station.geometry;
    // One line per frame: 5 bytes per channel plus "\r\n". With 12 X and 8 Y channels that is 5 ×
    // 20 + 2 = 102 bytes.
    const int lineBytes = 5 * (g.XCh + g.YCh) + 2;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    // The length is an exact multiple of the line size, so no partial line is left after Stop.
    EXPECT_EQ(all.size(), qsizetype(lineBytes) * f.frameCount());
    EXPECT_TRUE(all.endsWith("\r\n"));
}

// A bad answer or a failed read costs one block; a device that is gone ends
// the recording, says so once and puts the page back to stopped.
TEST(RawDisplay, ARecordingGoesOnPastBadAnswersAndEndsOnlyWithItsDevice)
{
    // Starts a recording without a display connected first.
    RawPageFixture f;
    f.page.BtnRecordClick();
    ASSERT_EQ(f.page.displayMode(), TDisplayPage::DisplayRecord);
    ASSERT_TRUE(qvxtest::waitFor([&] { return f.frameCount() >= 5; }, 60000));
    // Each fault hits one read. The recording must still gain 20 frames and stay in Record mode.
    for (const emulator::Faults faults :
         {emulator::Faults{.errAtRead = 3}, emulator::Faults{.failReadAt = 3}}) {
        f.bridge(0).setFaults(faults);
        const int before = f.frameCount();
        EXPECT_TRUE(qvxtest::waitFor([&] { return f.frameCount() >= before + 20; }, 60000))
            << before << " then " << f.frameCount();
        EXPECT_EQ(f.page.displayMode(), TDisplayPage::DisplayRecord);
    }
    const QString path = f.page.recordPath();
    const QString ended = QStringLiteral("Device 1: Write 0x72(Read) fail, recording stopped");
    // Unplugging makes the 0x72 write named in the message fail, which ends the recording.
    f.bridge(0).unplug();
    ASSERT_TRUE(qvxtest::waitFor(
        [&] { return f.page.displayMode() == TDisplayPage::DisplayRecordStopped; }, 60000));
    // The message is counted, not just searched for, so a repeat would fail the test.
    EXPECT_EQ(f.w.log.lines().count(ended), 1) << f.w.log.lines().join('\n').toStdString();
    EXPECT_EQ(f.page.displayThread(), nullptr);
    // Every page control listed returns enabled once the recording has ended on its own.
    for (QWidget *w : std::initializer_list<QWidget *>{
             f.page.ui.BtnRecord, f.page.ui.RadioDataMode, f.page.ui.RadioDisplay,
             f.page.ui.ConnectDisplay, f.page.ui.BtnScanBaseline, f.page.ui.EdtWriteAutotune})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Every frame counted is a whole line in the file.
    const auto &g = f.w.station.geometry;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), qint64(5 * (g.XCh + g.YCh) + 2) * f.frameCount());
    // Stopping an already stopped recording adds no second message.
    f.page.BtnStopClick(); // nothing left to stop
    EXPECT_EQ(f.w.log.lines().count(ended), 1);
}

TEST(RawDisplay, ADisplayWhoseDeviceFailsSaysSoOnceAndDisconnects)
{
    RawPageFixture f;
    f.page.ConnectDisplayClick();
    ASSERT_TRUE(f.page.displayConnected());
    ASSERT_TRUE(qvxtest::waitFor([&] { return f.frameCount() >= 1; }, 60000));
    // Unplugging mid-display ends the display without a click; the wait gives it up to 60 seconds.
    f.bridge(0).unplug();
    ASSERT_TRUE(qvxtest::waitFor([&] { return !f.page.displayConnected(); }, 60000));
    EXPECT_EQ(f.w.log.lines().count(QStringLiteral("Device 1: Write 0x72(Read) fail, display stopped")),
              1)
        << f.w.log.lines().join('\n').toStdString();
    EXPECT_FALSE(f.w.DisplayConnected);
    EXPECT_EQ(f.page.displayThread(), nullptr);
    EXPECT_EQ(f.page.ui.ConnectDisplay->text(), "Connect to Draw");
    EXPECT_TRUE(f.page.ui.RadioDataMode->isEnabled());
}

TEST(RawDisplay, StopOutsideARecordingLeavesAConnectedDisplaysOutputOn)
{
    RawPageFixture f;
    f.page.ConnectDisplayClick();
    // Stop outside a recording leaves the raw output of a connected display on.
    f.page.BtnStopClick();
    EXPECT_EQ(f.output(), TouchController::ControlRaw);
    // Disconnects, then leaves delta output set on the controller; this time Stop switches it off.
    f.page.ConnectDisplayClick();
    f.bridge(0).controller().setReg(TouchController::Control, TouchController::ControlDelta);
    f.page.BtnStopClick();
    EXPECT_EQ(f.output(), 0);
}

TEST(RawDisplay, WriteAutotuneLeavesTheAutotuneFirmwareOnPage0)
{
    RawPageFixture f;
    // With ISP enabled, the write logs the ISP file step as step 1 before the autotune file.
    f.w.ui.ChkEnableISP->setChecked(true);
    f.page.ConnectDisplayClick();
    f.page.EdtWriteAutotuneClick();
    EXPECT_FALSE(f.page.displayConnected());
    // The image is looked up the way the window finds it, by folder and the station's file name,
    // then compared with flash from address 0.
    QFile file(platform::findDataFile(f.w.paths.AutotuneDir, f.w.station.AutotuneFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();
    EXPECT_EQ(f.bridge(0).flash(0, int(image.size())), image);
    // "Enable ISP" is ticked from the start.
    EXPECT_TRUE(f.memoHas(QStringLiteral("1. Write ISP file")));
    EXPECT_TRUE(f.memoHas(QStringLiteral("2. Write ") + f.w.station.AutotuneFile));
    // The hidden progress bar and the enabled Connect button show the page is back to idle after
    // the write.
    EXPECT_TRUE(f.page.ui.ProgressBar5->isHidden());
    EXPECT_TRUE(f.page.ui.ConnectDisplay->isEnabled());
    // The controller is left on page 0, as the test name requires.
    EXPECT_EQ(f.bridge(0).controller().page(), 0);
}

// A module that stops answering is told once, by the display and by a
// recording alike; both go on asking, say so again when the module answers,
// and take its frames again.
TEST(RawDisplay, AModuleThatStopsAnsweringIsToldOnceAndAgainWhenItAnswers)
{
    const QString silent =
        QStringLiteral("Device 1: no answer from the module (USB Read Time out)");
    const QString again = QStringLiteral("Device 1: the module answers again");
    // The scenario text is parsed for one module, and its error must be empty before it is
    // applied.
    const auto silentNow = emulator::parseScenarios(QStringLiteral("silent@1"), 1);
    ASSERT_TRUE(silentNow.error.isEmpty());
    // The same steps run once for the display and once for a recording.
    for (const bool record : {false, true}) {
        RawPageFixture f;
        const auto memo = [&] { return f.w.log.lines().join('\n').toStdString(); };
        if (record)
            f.page.BtnRecordClick();
        else
            f.page.ConnectDisplayClick();
        ASSERT_TRUE(qvxtest::waitFor([&] { return f.frameCount() >= 2; }, 60000)) << record;
        // Applies the silent scenario to bridge 0 while frames are coming in.
        silentNow.modules[0].setUp(f.bridge(0));
        ASSERT_TRUE(qvxtest::waitFor([&] { return f.memoHas(silent); }, 60000))
            << record << memo();
        // Silence does not end the display or the recording: the mode and the thread remain.
        EXPECT_EQ(f.page.displayMode(),
                  record ? TDisplayPage::DisplayRecord : TDisplayPage::DisplayShow);
        EXPECT_NE(f.page.displayThread(), nullptr);

        // Clearing the faults lets the module answer again.
        f.bridge(0).setFaults({});
        ASSERT_TRUE(qvxtest::waitFor([&] { return f.memoHas(again); }, 60000))
            << record << memo();
        const int before = f.frameCount();
        EXPECT_TRUE(qvxtest::waitFor([&] { return f.frameCount() >= before + 3; }, 60000))
            << record;
        const QString path = f.page.recordPath();
        if (record)
            f.page.BtnStopClick();
        else
            f.page.ConnectDisplayClick();
        // Handles pending events before the messages are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.w.log.lines().count(silent), 1) << record << memo();
        EXPECT_EQ(f.w.log.lines().count(again), 1) << record << memo();
        if (record) {
            const auto &g = f.w.station.geometry;
            // As in the recording test, the file holds exactly one line per counted frame.
            EXPECT_EQ(QFileInfo(path).size(), qint64(5 * (g.XCh + g.YCh) + 2) * f.frameCount());
        }
    }
}
