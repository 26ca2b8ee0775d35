// The production runs of the main window: F9 over every module, F1-F4 over
// one, and the FPC close test.
#include "station/ui/tform1_run.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "station/productionrun.h"
#include "station/tunecheck.h"
#include "station/ui/tform1.h"
#include "station/ui/tmainpage.h"

using namespace qvx;

// Creates the slot view and the run on first use and returns the same run afterwards. The view
// comes first because the run is built with a reference to it, and the run's context is taken from
// the form's members only at that creation.
ProductionRun &TForm1::productionRun()
{
    if (!m_runView)
        m_runView = std::make_unique<SlotRunView>(*this);
    if (!m_run) {
        const RunContext ctx{m_ctx.profile, m_ctx.clock, log,        m_ctx.prompts, paths,
                             registers,     images,      countRange, TouchFile,     AutotuneFile};
        m_run = std::make_unique<ProductionRun>(ctx, *m_runView);
    }
    return *m_run;
}

void TForm1::prepareRun()
{
    // The run object outlives each click, so its options are refreshed from the window before
    // every run. TuneLogLotNumber is called first, so a lot text that is not a number throws
    // before any other option changes.
    auto &run = productionRun();
    // A lot number that is no number stops the run before any module is touched.
    run.options.lotNumber =
        TuneLogLotNumber(m_ctx.profile.DeviceCfg.LotNumber, ui.ChkSetLotNumber->isChecked(),
                         ui.EdtLotNumber->text());
    run.options.mode = ui.CbQVXMode->currentIndex();
    run.options.enableIsp = ui.ChkEnableISP->isChecked();
    run.options.tuneFailWrite = ui.ChkTuneFailWrite->isChecked();
    run.options.operatorVariant = m_ctx.operatorVariant;
    run.options.profileName = ui.ProfileCB->currentText();
}

void TForm1::WriteFWClick()
{
    // An empty scope means another operation holds the window, and the click is dropped.
    auto scope = busy.enter();
    if (!scope)
        return;
    // Modules a run never touched must not show "PASS".
    if (ui.CbQVXMode->currentIndex() < 0) {
        log.add(QStringLiteral("Select a test mode first"));
        return;
    }
    // A drawing and a run must not share a device's reports.
    for (int slot = 0; slot < DeviceSlots::Count; ++slot)
        if (DrawOn[size_t(slot)])
            StartStopDraw(slot, false);
    if (Devices.DeviceCount() == 0) {
        log.add(QStringLiteral("No Device exist"));
        return;
    }
    prepareRun();
    // Every slot's register box is hidden, including slots with no device.
    for (const auto &s : SlotControls)
        s.GbReg->hide();
    runEverySlot([this](BridgeLink *dev, int slot) { ProcessDevice(dev, slot); });
}

// One scope spans all slots and does not open the run log. Slots with no device are skipped, and
// each slot's verdict is hidden and the window repainted before its processing starts, so an old
// result is not shown during the run. The scope's destructor restores the controls however the
// loop ends.
void TForm1::runEverySlot(const std::function<void(BridgeLink *, int)> &process)
{
    RunScope run(*this, false);
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        const auto dev = Devices.device(slot);
        if (!dev)
            continue;
        SetResultVisible(slot, false);
        repaint();
        process(dev.get(), slot);
    }
}

void TForm1::Button6Click()
{
    AutotuneDevice(0);
}
void TForm1::Button7Click()
{
    AutotuneDevice(1);
}
void TForm1::Button8Click()
{
    AutotuneDevice(2);
}
void TForm1::Button9Click()
{
    AutotuneDevice(3);
}

void TForm1::AutotuneDevice(int slot)
{
    auto scope = busy.enter();
    if (!scope)
        return;
    const auto dev = Devices.device(slot);
    if (!dev) {
        log.add(QStringLiteral("Device %1 not exist").arg(slot + 1));
        return;
    }
    if (ui.CbQVXMode->currentIndex() < 0) {
        log.add(QStringLiteral("Select a test mode first"));
        return;
    }
    prepareRun();
    SlotControls[size_t(slot)].GbReg->hide();
    if (DrawOn[size_t(slot)]) {
        StartStopDraw(slot, false);
        m_ctx.clock.sleepMs(100);
    }
    // Unlike the F9 path, this scope opens the run log and keeps it open for the single run.
    RunScope run(*this, true);
    SetResultVisible(slot, false);
    repaint();
    ProcessDevice(dev.get(), slot);
}

void TForm1::ProcessDevice(BridgeLink *dev, int slot)
{
    auto &run = productionRun();
    // The reset, the broken test and the drawing follow only when RunProcessWrite reports the
    // write as done.
    if (!run.RunProcessWrite(dev, slot))
        return;
    registers.ResetDevice(dev);
    if (ui.ChkVerifyBroken->isChecked()) {
        m_ctx.clock.sleepMs(500);
        ProcessBrokenTest(dev, slot);
    }
    ClearCanvas(slot);
    if (ui.ChkDrawAfterTune->isChecked()) {
        DrawOn[size_t(slot)] = true;
        SlotControls[size_t(slot)].BtnDraw->show();
        StartStopDraw(slot, true);
    }
}

void TForm1::BtnFPCTest2Click()
{
    auto scope = busy.enter();
    if (!scope)
        return;
    auto &run = productionRun();
    if (run.TestOpenDone == 0) {
        m_ctx.prompts.message(QStringLiteral("Do TEST Open First"));
        return;
    }
    auto &button = *mainPage->ui.BtnFPCTest2;
    // The button is disabled only around this run; the no-device exit and the end of the loop each
    // enable it again.
    button.setEnabled(false);
    if (Devices.DeviceCount() == 0) {
        log.add(QStringLiteral("No Device exist"));
        button.setEnabled(true);
        return;
    }
    prepareRun();
    // run is captured by reference and stays valid because the form keeps it in m_run.
    runEverySlot([&run](BridgeLink *dev, int slot) { run.ProcessFpcCloseTest(dev, slot); });
    button.setEnabled(true);
}
