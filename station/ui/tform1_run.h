#pragma once

// The window's side of a production run, shared by the window's sources.
#include "station/productionrun.h"
#include "station/ui/tform1.h"
#include "station/ui/tmainpage.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

// The slot controls a run writes to.
class TForm1::SlotRunView final : public qvx::RunView {
public:
    explicit SlotRunView(TForm1 &form) : m_form(form) {}

    void setProgress(int slot, int value) override { slotOf(slot).ProgressBar->setValue(value); }
    void showProgress(int slot, bool shown) override
    {
        slotOf(slot).ProgressBar->setValue(0);
        slotOf(slot).ProgressBar->setVisible(shown);
    }
    void showVerdict(int slot, bool pass) override
    {
        slotOf(slot).Pass->setVisible(pass);
        slotOf(slot).NG->setVisible(!pass);
    }
    void showDeviceError(int slot, const QString &text) override
    {
        m_form.ShowDeviceError(slot, text);
    }
    void setFpcTestEnabled(bool enabled) override
    {
        m_form.mainPage->ui.BtnFPCTest2->setEnabled(enabled);
    }
    void selectFirmwareFiles() override { m_form.SelectFirmwareFiles(); }
    void clearCanvas(int slot) override { m_form.ClearCanvas(slot); }

private:
    const qvx::SlotControls &slotOf(int slot) const { return m_form.SlotControls[size_t(slot)]; }
    TForm1 &m_form;
};

// Every control a run disables, every progress bar it shows and the run log
// it opens are put back on every way out of the run.
class TForm1::RunScope {
public:
    RunScope(TForm1 &form, bool runLog) : m_form(form), m_runLog(runLog)
    {
        if (m_runLog)
            m_form.log.OpenLogFile();
        m_form.EnableControls(false);
        // No slot's buttons start a second operation while this one runs.
        for (int slot = 0; slot < qvx::DeviceSlots::Count; ++slot)
            m_form.setSlotButtonsEnabled(slot, false);
    }
    ~RunScope()
    {
        for (int slot = 0; slot < qvx::DeviceSlots::Count; ++slot) {
            m_form.SlotControls[size_t(slot)].ProgressBar->hide();
            m_form.setSlotButtonsEnabled(slot, m_form.devicePresent(slot));
        }
        m_form.EnableControls(true);
        if (m_runLog)
            m_form.log.CloseLogFile();
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    TForm1 &m_form;
    bool m_runLog;
};
