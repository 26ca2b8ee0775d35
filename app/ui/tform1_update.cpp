// The main window's writes of an image into a module outside a run: "Update
// FW" per slot, "Update All FW", "Write SBJ To Device", and what the
// raw-data page needs of the window.
#include "app/ui/tform1.h"
#include "app/ui/tform1_run.h"
#include "app/ui/tmainpage.h"
#include "benches/ui/thvnpage.h"
#include "benches/ui/tsbjpage.h"
#include "platform/prompts.h"
#include "station/firmwareupdate.h"
#include "touchview/ui/tdisplaypage.h"

using namespace qvx;
using namespace qvx::station;

// Maps a ProgressBars id to the bar that shows it: raw data on the display page, result image on
// the SBJ page, flash read on the HVN page. Any other id gives nullptr, which callers must handle.
QProgressBar *TForm1::pageBar(int bar) const
{
    if (bar == ProgressBars::RawData)
        return displayPage->ui.ProgressBar5;
    if (bar == ProgressBars::ResultImage)
        return sbjPage->ui.ProgressBar6;
    if (bar == ProgressBars::ReadFlash)
        return hvnPage->ui.PBarReadFlash;
    return nullptr;
}

// Builds a new FirmwareWrites over the station on each call and sends its device errors back to
// this window's ShowDeviceError.
FirmwareWrites TForm1::firmwareWrites()
{
    FirmwareWrites writes(station);
    writes.showDeviceError = [this](int slot, const QString &text) { ShowDeviceError(slot, text); };
    return writes;
}

void TForm1::connectFirmwareWrites()
{
    // Member-pointer table in slot order: the button of slot s calls the s-th handler, so the
    // table order must match the slots.
    const std::array<void (TForm1::*)(), DeviceSlots::Count> update = {
        &TForm1::Update1Click, &TForm1::Update2Click, &TForm1::Update3Click, &TForm1::Update4Click};
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        connect(SlotControls[size_t(slot)].BtnUpdate, &QPushButton::clicked, this,
                [this, handler = update[size_t(slot)]] { guarded([&] { (this->*handler)(); }); });
    }
    connect(mainPage->ui.UpdateAll, &QPushButton::clicked, this,
            [this] { guarded([&] { UpdateAllClick(); }); });
    connect(sbjPage->ui.BtnWriteSBJToDevice, &QPushButton::clicked, this,
            [this] { guarded([&] { BtnWriteSBJToDeviceClick(); }); });

    // Gives the display page the station, plus callbacks that read the ISP checkbox, choose
    // firmware files and record the connection state in DisplayConnected.
    displayPage->attach(station);
    displayPage->enableIsp = [this] { return ui.ChkEnableISP->isChecked(); };
    displayPage->selectFirmwareFiles = [this] { SelectFirmwareFiles(); };
    displayPage->connectedChanged = [this](bool on) { DisplayConnected = on; };
}

namespace {

// An update of one slot (0 to 3) or of all (-1), with its drawing stopped,
// the window's controls off meanwhile and the register boxes hidden.
template <typename Body> void updating(TForm1 &w, int slot, Body body)
{
    // If another operation already holds the busy scope, the update is dropped without a message.
    // The scope lasts until return, which covers the body and the re-enable.
    auto scope = w.busy.enter();
    if (!scope)
        return;
    // A drawing would hold the device: stopped first, as F1 and F9 do.
    if (slot < 0)
        w.StopAllDrawing();
    else
        w.StopDrawing(slot);
    for (int s = 0; s < DeviceSlots::Count; ++s) {
        if (slot < 0 || s == slot)
            w.SlotControls[size_t(s)].GbReg->hide();
    }
    w.EnableControls(false);
    for (int s = 0; s < DeviceSlots::Count; ++s)
        w.setSlotButtonsEnabled(s, false);
    body();
    // Each slot's buttons come back only if a device is present in that slot now, so a slot
    // emptied during the update stays disabled.
    for (int s = 0; s < DeviceSlots::Count; ++s)
        w.setSlotButtonsEnabled(s, w.devicePresent(s));
    w.EnableControls(true);
}

} // namespace

void TForm1::updateSlot(int slot)
{
    updating(*this, slot, [&] {
        // The device is reset only when UpdateDevice reports that the write was attempted. A
        // missing or held device skips the reset.
        if (UpdateDevice(slot))
            station.registers.ResetDevice(Devices.device(slot).get());
    });
}

void TForm1::Update1Click()
{
    updateSlot(0);
}
void TForm1::Update2Click()
{
    updateSlot(1);
}
void TForm1::Update3Click()
{
    updateSlot(2);
}
void TForm1::Update4Click()
{
    updateSlot(3);
}

void TForm1::UpdateAllClick()
{
    // With no device at all, nothing is stopped or disabled; the only trace is the log line.
    if (Devices.DeviceCount() == 0) {
        log.add(QStringLiteral("No Device exist"));
        return;
    }
    updating(*this, -1, [&] {
        for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
            const auto dev = Devices.device(slot);
            // Empty slots are skipped here without the "Device not exist" prompt that a
            // single-slot update would show.
            if (dev && UpdateDevice(slot))
                station.registers.ResetDevice(dev.get());
        }
    });
}

void TForm1::BtnWriteSBJToDeviceClick()
{
    // Writes the SBJ image to slot 0 only. It takes the busy scope itself instead of going through
    // updating, so the other controls are not disabled and the register boxes stay visible.
    auto scope = busy.enter();
    if (!scope)
        return;
    const auto dev = Devices.device(0);
    if (!dev) {
        station.prompts.message(QStringLiteral("Device not exist"));
        return;
    }
    StopDrawing(0);
    if (!DeviceFree(dev.get(), 0, log))
        return;
    station.registers.SetI2CAddress(dev.get());
    station.flash.bars.show(ProgressBars::ResultImage, true);
    firmwareWrites().WriteSbjToDevice(dev.get(), ui.ChkEnableISP->isChecked());
    // The result-image bar is hidden after the write whether the write succeeded or not.
    station.flash.bars.show(ProgressBars::ResultImage, false);
}

bool TForm1::UpdateDevice(int slot)
{
    // Returns true once the write was attempted, whether it passed or failed. It returns false
    // only when the slot has no device or DeviceFree refuses it.
    const auto dev = Devices.device(slot);
    if (!dev) {
        station.prompts.message(QStringLiteral("Device not exist"));
        return false;
    }
    // Refused before anything shows: a module someone else reads is no NG.
    if (!DeviceFree(dev.get(), slot, log))
        return false;
    station.registers.SetI2CAddress(dev.get());
    ClearCanvas(slot);
    update();
    m_runView->showProgress(slot, true);
    SetResultVisible(slot, false);
    const bool passed =
        firmwareWrites().ProcessUpdate(dev.get(), slot, ui.ChkEnableISP->isChecked());
    m_runView->showVerdict(slot, passed);
    // The log numbers slots from 1: slot 0 is logged as device 1.
    log.add(passed ? QStringLiteral("Update device %1 firmware success").arg(slot + 1)
                   : QStringLiteral("Update device %1 firmware fail, panel maybe not connected")
                         .arg(slot + 1));
    m_runView->showProgress(slot, false);
    update();
    return true;
}
