/*
 * Builds the page and gives its four slot panels slots 0 to 3.
 */
#include "app/ui/tmainpage.h"

TMainPage::TMainPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    TSlotPanel *panels[] = {ui.Panel1, ui.Panel2, ui.Panel3, ui.Panel4};
    for (int slot = 0; slot < 4; ++slot)
        panels[slot]->setSlot(slot);
}
