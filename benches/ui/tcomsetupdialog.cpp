/*
 * Shows a serial port's settings in the set-up dialog's combo boxes and reads them back. The
 * parity and flow codes sit in two tables whose positions match the combo items. The stop-bit
 * field maps to items by a fixed pairing.
 */
#include "benches/ui/tcomsetupdialog.h"

namespace {
constexpr char kParity[] = {'N', 'O', 'E', 'M', 'S'};
constexpr char kFlow[] = {'N', 'H', 'S'};

int indexOf(const char *codes, int n, char code)
{
    for (int i = 0; i < n; ++i)
        if (codes[i] == code)
            return i;
    // A code missing from the table selects the first item.
    return 0;
}
} // namespace

TComSetupDialog::TComSetupDialog(const qvx::platform::SerialSettings &s, const QStringList &ports,
                                 QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    ui.CbPort->addItems(ports);
    ui.CbPort->setCurrentText(s.portName);
    ui.CbBaudRate->setCurrentText(QString::number(s.baudRate));
    ui.CbDataBits->setCurrentText(QString::number(s.dataBits));
    ui.CbParity->setCurrentIndex(indexOf(kParity, int(sizeof kParity), s.parity));
    // Stop bits 2 select item 2, 3 select item 1, and any other value selects item 0. settings()
    // maps them back the same way.
    ui.CbStopBits->setCurrentIndex(s.stopBits == 2 ? 2 : s.stopBits == 3 ? 1 : 0);
    ui.CbFlowControl->setCurrentIndex(indexOf(kFlow, int(sizeof kFlow), s.flow));
}

qvx::platform::SerialSettings TComSetupDialog::settings() const
{
    qvx::platform::SerialSettings s;
    s.portName = ui.CbPort->currentText().trimmed();
    bool ok = false;
    const int baud = ui.CbBaudRate->currentText().toInt(&ok);
    // A text that is not a positive number leaves the default baud rate in place.
    if (ok && baud > 0)
        s.baudRate = baud;
    // A text that is not a number gives 0.
    s.dataBits = ui.CbDataBits->currentText().toInt();
    // The clamp turns no selection (index -1) into the first code.
    s.parity = kParity[std::clamp(ui.CbParity->currentIndex(), 0, int(sizeof kParity) - 1)];
    const int stop = ui.CbStopBits->currentIndex();
    s.stopBits = stop == 2 ? 2 : stop == 1 ? 3 : 1;
    s.flow = kFlow[std::clamp(ui.CbFlowControl->currentIndex(), 0, int(sizeof kFlow) - 1)];
    return s;
}
