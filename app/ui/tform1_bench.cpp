// The engineering benches the main window reaches: the pages' station, the
// "Device Info." buttons of the slots and the UART calibration button.
#include "app/ui/tform1.h"
#include "app/ui/tform1_run.h"
#include "app/ui/tmainpage.h"
#include "benches/controllerbench.h"
#include "benches/uartcalibration.h"
#include "benches/ui/thv7650page.h"
#include "benches/ui/thvnpage.h"

using namespace qvx;
using namespace qvx::station;

// Each slot's "Device Info." button and the UART button run their handlers through guarded, so an
// exception ends in a message box.
void TForm1::connectBenches()
{
    hvnPage->bind(station);
    hv7650Page->bind(station);
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        connect(SlotControls[size_t(slot)].BtnReadReg, &QPushButton::clicked, this,
                [this, slot] { guarded([&] { BtnReadRegClick(slot); }); });
    }
    connect(mainPage->ui.BtnUART, &QPushButton::clicked, this,
            [this] { guarded([&] { BtnUARTClick(); }); });
}

void TForm1::BtnReadRegClick(int slot)
{
    const auto &s = SlotControls[size_t(slot)];
    // The register box shows before the read, so it stays visible even when the read fails and the
    // error lands in the slot's error box.
    s.GbReg->setVisible(true);
    const auto info = benches::ControllerBench(station).ShowDeviceInfo(
        slot, [&](const QString &text) { ShowDeviceError(slot, text); });
    // With no info the error was already shown through the callback, and the labels keep their
    // earlier text.
    if (!info)
        return;
    s.LVersion->setText(info->LVersion);
    s.LTimeOut->setText(info->LTimeOut);
    s.LXRes->setText(info->LXRes);
    s.LYRes->setText(info->LYRes);
    s.LMaxDrift->setText(info->LMaxDrift);
    s.LRevision->setText(info->LRevision);
}

void TForm1::BtnUARTClick()
{
    // The calibration reports through the same run view the production runs use.
    benches::UartCalibration(station, *m_runView).RunUartCalibration(0);
}
