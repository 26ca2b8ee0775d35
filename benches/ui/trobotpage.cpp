#include "benches/ui/trobotpage.h"

TRobotPage::TRobotPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
}
