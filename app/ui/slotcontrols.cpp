/*
 * Copies each slot panel's control set from the main page into the table: Panel1 fills slot 0
 * through Panel4 into slot 3.
 */
#include "app/ui/slotcontrols.h"

#include "app/ui/tslotpanel.h"
#include "ui_tmainpage.h"

namespace qvx::app {

void InitControlTables(Ui::TMainPage &page, SlotControlTable &table)
{
    const TSlotPanel *panels[] = {page.Panel1, page.Panel2, page.Panel3, page.Panel4};
    for (size_t slot = 0; slot < table.size(); ++slot)
        table[slot] = panels[slot]->controls();
}

} // namespace qvx::app
