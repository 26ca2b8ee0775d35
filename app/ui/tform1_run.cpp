// The production runs of the main window: F9 over every module, F1-F4 over
// one, and the FPC close test. The station runs them; the window gives the
// options and shows what happens.
#include "app/ui/tform1.h"
#include "app/ui/tform1_run.h"
#include "app/ui/tmainpage.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "station/pump.h"
#include "station/tunecheck.h"
#include "touchview/touchview.h"
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::station;

SlotBrokenView::SlotBrokenView(TForm1 &window, int slot)
    : m_window(window), m_slot(slot), m_controls(window.SlotControls[size_t(slot)])
{
}

void SlotBrokenView::start(const QString &text)
{
    m_controls.Broken->setText(text);
    m_controls.Pass->hide();
    m_controls.Broken->show();
}

void SlotBrokenView::setLabel(const QString &text)
{
    m_controls.Broken->setText(text);
}

void SlotBrokenView::setLabel(const QString &text, BrokenColour colour)
{
    m_controls.Broken->setText(text);
    const QColor c = colour == BrokenColour::Red ? QColor(Qt::red) : QColor(0, 0x80, 0);
    m_controls.Broken->setStyleSheet(
        QStringLiteral("color: %1; background-color: transparent;").arg(c.name()));
}

void SlotBrokenView::showError(const QString &text)
{
    m_window.ShowDeviceError(m_slot, text);
}

// The busy guard of the run keeps a second operation out.
void SlotBrokenView::frameRead()
{
    PumpMessagesAtDisplayRate();
}

void TForm1::SlotRunView::runStarting()
{
    m_form.EnableControls(false);
    // No slot's buttons start a second operation while this one runs.
    for (int slot = 0; slot < DeviceSlots::Count; ++slot)
        m_form.setSlotButtonsEnabled(slot, false);
}

void TForm1::SlotRunView::runEnded()
{
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        m_form.SlotControls[size_t(slot)].ProgressBar->hide();
        m_form.setSlotButtonsEnabled(slot, m_form.devicePresent(slot));
    }
    m_form.EnableControls(true);
}

void TForm1::SlotRunView::slotStarting(int slot)
{
    m_form.SetResultVisible(slot, false);
    m_form.update();
}

void TForm1::SlotRunView::startDrawing(int slot)
{
    m_form.DrawOn[size_t(slot)] = true;
    slotOf(slot).BtnDraw->show();
    m_form.StartStopDraw(slot, true);
}

RunOptions TForm1::runOptions(bool tuneLog) const
{
    RunOptions options;
    // A lot number that is no number stops a run that writes the tune log
    // before any module is touched; the close test writes none.
    options.lotNumber =
        tuneLog ? TuneLogLotNumber(station.profile.DeviceCfg.LotNumber,
                                   ui.ChkSetLotNumber->isChecked(), ui.EdtLotNumber->text())
                : station.profile.DeviceCfg.LotNumber;
    options.mode = testModeAt(ui.CbQVXMode->currentIndex());
    options.enableIsp = ui.ChkEnableISP->isChecked();
    options.tuneFailWrite = ui.ChkTuneFailWrite->isChecked();
    options.verifyBroken = ui.ChkVerifyBroken->isChecked();
    options.drawAfterTune = ui.ChkDrawAfterTune->isChecked();
    options.operatorVariant = station.operatorVariant;
    options.profileName = ui.ProfileCB->currentText();
    return options;
}

void TForm1::WriteFWClick()
{
    auto scope = busy.enter();
    if (!scope)
        return;
    // Modules a run never touched must not show "PASS".
    if (ui.CbQVXMode->currentIndex() < 0) {
        log.add(QStringLiteral("Select a test mode first"));
        return;
    }
    // A drawing and a run must not share a device's reports.
    StopAllDrawing();
    if (Devices.DeviceCount() == 0) {
        log.add(QStringLiteral("No Device exist"));
        return;
    }
    if (!station.readyToRun())
        return;
    const RunOptions options = runOptions();
    for (const auto &s : SlotControls)
        s.GbReg->hide();
    station.RunEverySlot(options, *m_runView);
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
    if (!Devices.present(slot)) {
        log.add(QStringLiteral("Device %1 not exist").arg(slot + 1));
        return;
    }
    if (!station.readyToRun())
        return;
    if (ui.CbQVXMode->currentIndex() < 0) {
        log.add(QStringLiteral("Select a test mode first"));
        return;
    }
    const RunOptions options = runOptions();
    SlotControls[size_t(slot)].GbReg->hide();
    StopDrawing(slot);
    station.RunOneSlot(slot, options, *m_runView);
}

void TForm1::BtnFPCTest2Click()
{
    auto scope = busy.enter();
    if (!scope)
        return;
    if (station.TestOpenDone == 0) {
        station.prompts.message(QStringLiteral("Do TEST Open First"));
        return;
    }
    auto &button = *mainPage->ui.BtnFPCTest2;
    button.setEnabled(false);
    if (Devices.DeviceCount() == 0) {
        log.add(QStringLiteral("No Device exist"));
        button.setEnabled(true);
        return;
    }
    if (!station.readyToRun()) {
        button.setEnabled(true);
        return;
    }
    const RunOptions options = runOptions(false);
    StopAllDrawing();
    station.RunCloseTestEverySlot(options, *m_runView);
    button.setEnabled(true);
}
