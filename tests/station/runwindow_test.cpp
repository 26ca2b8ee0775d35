// The window's side of the runs: which key or button starts what, what the
// window refuses, and the controls it gives back afterwards.
#include "tests/station/runfixture.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::station;

TEST(RunWindow, NoModeRunsNothing)
{
    RunFixture f(1, /*operatorVariant=*/true);
    TForm1 &w = f.create();
    w.HidCtlDeviceChange();
    f.bridge(0).clearLog();
    w.WriteFWClick();
    EXPECT_TRUE(f.bridge(0).log().isEmpty());
    EXPECT_TRUE(f.blank(0));
    EXPECT_TRUE(f.memoHas(QStringLiteral("Select a test mode first")));
}

TEST(RunWindow, OnlyThePresentSlotsRun)
{
    RunFixture f(0);
    TForm1 &w = f.start(TestMode::SensorTest);
    w.WriteFWClick();
    EXPECT_TRUE(f.memoHas(QStringLiteral("No Device exist")));

    for (int i = 0; i < 4; ++i)
        f.hid->plug();
    w.HidCtlDeviceChange();
    for (int slot = 0; slot < 3; ++slot)
        w.Devices.release(slot); // "Device 4" alone
    w.Button6Click();            // F1 on an empty slot
    EXPECT_TRUE(f.memoHas(QStringLiteral("Device 1 not exist")));
    w.WriteFWClick();
    EXPECT_TRUE(f.shows(3, true));
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(f.blank(slot)) << slot;
    EXPECT_TRUE(f.memoHas(QStringLiteral("Sensor Test Device[4]")));
    EXPECT_FALSE(f.memoHas(QStringLiteral("Sensor Test Device[1]")));
    // The window is given back.
    for (QPushButton *button : {w.mainPage->ui.WriteFW, w.SlotControls[3].BtnAutotune})
        EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(w.SlotControls[3].ProgressBar->isHidden());
}

TEST(RunWindow, CloseTestNeedsAnOpenTestAndNoLotNumber)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::FpcTest);
    w.BtnFPCTest2Click();
    EXPECT_EQ(f.prompts.messages, QStringList{"Do TEST Open First"});

    w.WriteFWClick();
    ASSERT_TRUE(f.shows(0, true));
    // The close test writes no tune log: a lot number that is no number
    // neither stops it nor leaves its button disabled.
    w.ui.ChkSetLotNumber->setChecked(true);
    w.ui.EdtLotNumber->setText(QStringLiteral("lot A"));
    w.BtnFPCTest2Click();
    EXPECT_EQ(f.prompts.messages.size(), 1);
    EXPECT_TRUE(f.memoHas(QStringLiteral("FPC Close Test Success!")));
    EXPECT_TRUE(f.shows(0, true));
    EXPECT_TRUE(w.mainPage->ui.BtnFPCTest2->isEnabled());
}

TEST(RunWindow, ARunHoldsOffOtherOperationsAndRestoresTheWindow)
{
    RunFixture f(2);
    TForm1 &w = f.start(TestMode::SensorTest);
    bool checkedDuringRun = false;
    // Look at the window from inside the run, while it waits between reports.
    QObject::connect(&w.log, &MessageLog::lineAdded, [&](const QString &line) {
        if (line != QStringLiteral("2: Write Tune command") || checkedDuringRun)
            return;
        checkedDuringRun = true;
        for (const auto &s : w.SlotControls)
            EXPECT_FALSE(s.BtnAutotune->isEnabled());
        EXPECT_FALSE(w.mainPage->ui.WriteFW->isEnabled());
        EXPECT_FALSE(w.ui.CbQVXMode->isEnabled()); // the mode holds for the whole run
        EXPECT_FALSE(w.SlotControls[0].ProgressBar->isHidden());
        // A key that would start a second run is refused.
        const int before = int(w.log.lines().size());
        w.Button7Click();
        EXPECT_EQ(int(w.log.lines().size()), before);
    });
    w.Button6Click(); // F1: one module, with its run log
    EXPECT_TRUE(checkedDuringRun);
    EXPECT_TRUE(f.shows(0, true));
    EXPECT_TRUE(f.blank(1));
    for (const auto &s : w.SlotControls)
        EXPECT_TRUE(s.ProgressBar->isHidden());
    EXPECT_TRUE(w.SlotControls[1].BtnAutotune->isEnabled());
    EXPECT_TRUE(w.ui.CbQVXMode->isEnabled());
    EXPECT_FALSE(w.log.isLogOpen());
    const QByteArray runLog = f.dir.read(QStringLiteral("Data/DEBUG/log.txt"));
    EXPECT_TRUE(runLog.contains("Sensor Test Device[1]\r\n"));
    EXPECT_TRUE(runLog.contains("Sensor Test Complete!\r\n"));
}

TEST(RunWindow, ABadLotNumberStopsTheRunBeforeItStarts)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::SensorTest);
    w.ui.ChkSetLotNumber->setChecked(true);
    w.ui.EdtLotNumber->setText(QStringLiteral("12a"));
    f.bridge(0).clearLog();
    w.mainPage->ui.WriteFW->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"'12a' is not a valid integer value"});
    EXPECT_TRUE(f.bridge(0).log().isEmpty());
    EXPECT_TRUE(w.mainPage->ui.WriteFW->isEnabled());
}
