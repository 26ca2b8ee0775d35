#include "benches/ui/thvnpage.h"

#include <QTableWidgetItem>

THvnPage::THvnPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
}

void THvnPage::prepareFlashGrid()
{
    auto *g = ui.SGReadResult;
    g->setColumnCount(17);
    g->setRowCount(1057);
    for (int c = 0; c < 16; ++c)
        g->setItem(0, c + 1, new QTableWidgetItem(QString::asprintf("%02x", c)));
    for (int r = 0; r < 1056; ++r)
        g->setItem(r + 1, 0, new QTableWidgetItem(QString::asprintf("%04x", 16 * r)));
}
