#include "touchview/ui/tmarquillpage.h"

TMarquillPage::TMarquillPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
}
