#include "station/tunecheck.h"
#include "tests/station/runfixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;

namespace {
// Reads the station makes of one bridge during a clean Panel Config. run.
int readsOfACleanRun()
{
    RunFixture f;
    f.start(TestMode::PanelConfig);
    f.bridge(0).clearLog();
    f.form->WriteFWClick();
    EXPECT_TRUE(f.shows(0, true));
    int reads = 0;
    for (const auto &r : f.bridge(0).log())
        reads += r.toBridge ? 0 : 1;
    return reads;
}
} // namespace

// A fault anywhere in a run ends that module's run with its verdict and
// harms nothing else: the other module still runs, the profiles stay as
// they were and no result image is left half-written.
TEST(RunFaults, AFaultAnywhereInARunIsContained)
{
    const int reads = readsOfACleanRun();
    ASSERT_GT(reads, 100);
    enum Kind { Unplug, Err, Silence };
    for (Kind kind : {Unplug, Err, Silence}) {
        for (double at : {0.01, 0.2, 0.5, 0.8, 0.99}) {
            const int k = std::max(1, int(at * reads));
            SCOPED_TRACE(testing::Message() << "fault " << kind << " at read " << k);
            RunFixture f(2);
            TForm1 &w = f.start(TestMode::PanelConfig);
            const QByteArray profiles = f.dir.read(QStringLiteral("Data/profiles.xml"));

            auto faults = f.bridge(0).faults();
            (kind == Unplug ? faults.unplugAtRead
             : kind == Err  ? faults.errAtRead
                            : faults.silentFromRead) = k;
            f.bridge(0).setFaults(faults);
            w.WriteFWClick();

            if (kind == Err) {
                // An error pattern where the protocol polls again can still end well.
                EXPECT_TRUE(f.shows(0, false) || f.shows(0, true));
            } else {
                EXPECT_TRUE(f.shows(0, false)) << w.log.lines().join('\n').toStdString();
            }
            EXPECT_TRUE(f.shows(1, true));
            EXPECT_EQ(f.dir.read(QStringLiteral("Data/profiles.xml")), profiles);
            const QDir sbj(w.paths.SbjDir);
            for (const QFileInfo &file : sbj.entryInfoList(QDir::Files | QDir::Hidden))
                EXPECT_EQ(file.size(), 16384) << file.fileName().toStdString();
            // The window is usable again.
            EXPECT_FALSE(w.busy.busy());
            EXPECT_TRUE(w.mainPage->ui.WriteFW->isEnabled());
            EXPECT_TRUE(w.SlotControls[1].BtnAutotune->isEnabled());
        }
    }
}

TEST(RunFaults, ARunHoldsOffOtherOperationsAndRestoresTheWindow)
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

TEST(RunFaults, ABadLotNumberStopsTheRunBeforeItStarts)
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
