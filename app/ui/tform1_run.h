/*
 * Connects the station's run callbacks to the main window's per-slot controls. SlotRunView looks
 * up each slot's SlotControls by index and sets that slot's progress bar and Pass/NG labels, or
 * passes the call on to TForm1 methods such as ShowDeviceError and ClearCanvas. For each
 * open/short test it hands out a new SlotBrokenView bound to the same window and slot. Both types
 * hold references into the window, so neither may outlive it.
 */
#pragma once

// The window's side of a production run, shared by the window's sources.
#include "app/ui/tform1.h"
#include "app/ui/tmainpage.h"
#include "station/brokentest.h"
#include "station/productionrun.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

// The open/short test on one slot's controls.
class SlotBrokenView final : public qvx::station::BrokenTestView {
public:
    SlotBrokenView(TForm1 &window, int slot);
    void start(const QString &text) override;
    void setLabel(const QString &text) override;
    void setLabel(const QString &text, qvx::station::BrokenColour colour) override;
    void showError(const QString &text) override;
    void frameRead() override;

private:
    TForm1 &m_window;
    const int m_slot;
    // Refers into the window's controls for m_slot, so it is valid only while the window lives.
    const qvx::app::SlotControls &m_controls;
};

// The slot controls a run writes to.
class TForm1::SlotRunView final : public qvx::station::RunView {
public:
    explicit SlotRunView(TForm1 &form) : m_form(form) {}

    void setProgress(int slot, int value) override
    {
        m_form.moveBar(slotOf(slot).ProgressBar, value);
    }
    void showProgress(int slot, bool shown) override
    {
        // The bar is reset to zero before it is shown or hidden, so each newly shown bar starts
        // empty.
        m_form.moveBar(slotOf(slot).ProgressBar, 0);
        slotOf(slot).ProgressBar->setVisible(shown);
    }
    void showVerdict(int slot, bool pass) override
    {
        // After a verdict exactly one of Pass and NG is visible.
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
    void clearCanvas(int slot) override { m_form.ClearCanvas(slot); }
    void selectFirmwareFiles() override { m_form.SelectFirmwareFiles(); }
    void runStarting() override;
    void runEnded() override;
    void slotStarting(int slot) override;
    std::unique_ptr<qvx::station::BrokenTestView> brokenTestView(int slot) override
    {
        // Each call makes a new view that the caller owns through the returned unique_ptr.
        return std::make_unique<SlotBrokenView>(m_form, slot);
    }
    void startDrawing(int slot) override;

private:
    const qvx::app::SlotControls &slotOf(int slot) const
    {
        // The slot is not range-checked here, so it must be a valid index into SlotControls.
        return m_form.SlotControls[size_t(slot)];
    }
    TForm1 &m_form;
};
