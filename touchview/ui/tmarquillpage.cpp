#include "touchview/ui/tmarquillpage.h"

TMarquillPage::TMarquillPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    // The protocol list is not offered: this station reads the first protocol.
    ui.LblProtocol->hide();
    ui.CmdProtocolCB->hide();
    connect(ui.CmdProtocolCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TMarquillPage::CmdProtocolCBChange);
}

std::array<QLabel *, 8> TMarquillPage::keys() const
{
    return {ui.Key0Shape, ui.Key1Shape, ui.Key2Shape, ui.Key3Shape,
            ui.Key4Shape, ui.Key5Shape, ui.Key6Shape, ui.Key7Shape};
}
