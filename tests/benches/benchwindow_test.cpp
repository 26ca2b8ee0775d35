// The bench controls of the main window: each hands over to its bench and
// shows what comes back.
#include "benches/ui/flashdumpmodel.h"
#include "benches/ui/thv7650page.h"
#include "benches/ui/thvnpage.h"
#include "emulator/chipflash.h"
#include "tests/station/runfixture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::station;

TEST(BenchWindow, DeviceInfoFillsTheSlotsRegisterBox)
{
    // Two bridges are used, so slot 1 has a device of its own and a fault set on bridge 0 leaves
    // it untouched.
    RunFixture f(2);
    TForm1 &w = f.start(TestMode::PanelConfig);
    const auto &s = w.SlotControls[1];
    ASSERT_TRUE(s.BtnReadReg->isEnabled());
    s.BtnReadReg->click();
    EXPECT_FALSE(s.GbReg->isHidden());
    EXPECT_EQ(s.LVersion->text(), "1.2");
    EXPECT_EQ(s.LXRes->text(), "2048");
    EXPECT_EQ(s.LYRes->text(), "1280");
    EXPECT_EQ(s.LRevision->text(), "539231765");

    // With bridge 0 answering acks with errors, slot 0's read still shows its register box, but it
    // holds N/A and the error text.
    emulator::Faults faults;
    faults.errInsteadOfAck = true;
    f.bridge(0).setFaults(faults);
    const auto &first = w.SlotControls[0];
    first.BtnReadReg->click();
    EXPECT_FALSE(first.GbReg->isHidden());
    EXPECT_EQ(first.LVersion->text(), "N/A");
    EXPECT_EQ(first.EdtErr->text(), "Read rigister fail");
}

TEST(BenchWindow, FlashPageReadsIntoTheGridWithItsBar)
{
    RunFixture f(1);
    TForm1 &w = f.start(TestMode::PanelConfig);
    w.ui.PageControl1->setCurrentIndex(TForm1::HvnPageIndex);
    auto &model = w.hvnPage->flashModel();
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "01");
    // The operator sees the bar move while the page reads.
    w.show();
    // The window is shown first because a child's isVisible stays false while its window is
    // hidden, which would count every move as hidden.
    QList<int> bar;
    int hiddenMoves = 0;
    QProgressBar *progress = w.hvnPage->ui.PBarReadFlash;
    QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
        bar << value;
        hiddenMoves += progress->isVisible() ? 0 : 1;
    });
    QTest::mouseClick(w.hvnPage->ui.BtnStartRead, Qt::LeftButton);
    // Every progress change happened while the bar was visible, and the bar is hidden only once
    // the read is over.
    EXPECT_EQ(bar.size(), 33);
    EXPECT_EQ(bar.value(bar.size() - 1), 100);
    EXPECT_EQ(hiddenMoves, 0);
    EXPECT_TRUE(progress->isHidden());
    const QByteArray flash = f.bridge(0).flash(0x4000, 1);
    // Row 1024, column 0 of the grid shows the flash byte at 0x4000 as two upper-case hex digits.
    EXPECT_EQ(model.data(model.index(1024, 0)).toString(),
              QString::asprintf("%02X", quint8(flash[0])));

    // The read's closing 'E' restarted the controller, busy for its first polls.
    w.hvnPage->ui.BtnGetPowerStatus->click();
    EXPECT_EQ(w.hvnPage->ui.EdtPowerStatus->text(), "N/A");
    // The first click and this loop meet the busy controller, DefaultBusyPolls polls in all; the
    // next click reads the power state.
    for (int poll = 1; poll < emulator::TouchController::DefaultBusyPolls; ++poll)
        w.hvnPage->ui.BtnGetPowerStatus->click();
    w.hvnPage->ui.BtnGetPowerStatus->click();
    EXPECT_EQ(w.hvnPage->ui.EdtPowerStatus->text(), "Power On");
    w.hvnPage->ui.BtnProximityOn->click();
    w.hvnPage->ui.BtnGetProximityStatus->click();
    EXPECT_EQ(w.hvnPage->ui.EdtProximityStatus->text(), "On");
}

TEST(BenchWindow, BridgeChipPageUpdatesFromTheChosenFile)
{
    RunFixture f(1);
    TForm1 &w = f.start(TestMode::PanelConfig);
    auto &page = *w.hv7650Page;
    const QString path = f.dir.file("Data/HV7650Q/hv7650q_demo.bin");
    // The scripted prompt answers the next file dialog with this path.
    f.prompts.fileAnswers << path;
    page.ui.BtnChooseFW->click();
    EXPECT_EQ(page.ui.EdtFirmware->text(), path);
    page.ui.BtnUpdateFW->click();
    EXPECT_EQ(f.prompts.messages.value(f.prompts.messages.size() - 1), "Update Firmware Success");
    // The bar ends at 100 but is hidden once the update is over.
    EXPECT_TRUE(page.ui.ProgressBar7->isHidden());
    EXPECT_EQ(page.ui.ProgressBar7->value(), 100);
    const QByteArray image = f.dir.read("Data/HV7650Q/hv7650q_demo.bin");
    // The chip's flash from address 0 holds the image byte for byte.
    EXPECT_EQ(f.bridge(0).bridge().chipFlash().bytes(0, int(image.size())), image);

    // Cancelling the choice keeps the path.
    page.ui.BtnChooseFW->click();
    EXPECT_EQ(page.ui.EdtFirmware->text(), path);
}

TEST(BenchWindow, UartCalibrationButtonRunsOnDevice1)
{
    RunFixture f(1);
    TForm1 &w = f.start(TestMode::PanelConfig);
    // Hidden as the window defines it; its handler still runs the calibration.
    EXPECT_TRUE(w.mainPage->ui.BtnUART->isHidden());
    EXPECT_EQ(w.mainPage->ui.BtnUART->toolTip(), QStringLiteral("Do UART calibration for Device 1"));
    // The handler is called directly rather than through the hidden button.
    w.BtnUARTClick();
    EXPECT_EQ(f.prompts.messages.value(f.prompts.messages.size() - 1),
              "Device 1 UART Calibration complete");
    EXPECT_TRUE(w.SlotControls[0].ProgressBar->isHidden());
    // After the calibration, the main write button and slot 0's register read are enabled again.
    EXPECT_TRUE(w.mainPage->ui.WriteFW->isEnabled());
    EXPECT_TRUE(w.SlotControls[0].BtnReadReg->isEnabled());
}
