#include "touchview/ui/tdisplaypage.h"

#include "profiles/panelprofile.h"

#include <QTableWidgetItem>
using namespace qvx::profiles;

TDisplayPage::TDisplayPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
}

void TDisplayPage::prepareRawGrid()
{
    auto *g = ui.SGRaw;
    g->setColumnCount(4);
    g->setRowCount(21);
    const char *head[] = {"Ch", "X", "Y", "K"};
    for (int c = 0; c < 4; ++c)
        g->setItem(0, c, new QTableWidgetItem(QString::fromLatin1(head[c])));
    for (int r = 0; r < 20; ++r) {
        g->setItem(r + 1, 0, new QTableWidgetItem(QString::number(r)));
        for (int c = 1; c < 4; ++c)
            g->setItem(r + 1, c, new QTableWidgetItem(QStringLiteral("0")));
    }
}

void TDisplayPage::showThresholds(const qvx::profiles::PanelProfile &profile)
{
    using namespace qvx::profiles::CfgAt;
    const auto &cfg = profile.PanelCfg;
    const struct {
        QLineEdit *edit;
        int at;
    } edits[] = {
        {ui.EdtDTShiftX, DataThShift},  {ui.EdtDTOffsetX, DataThOffset},
        {ui.EdtDTShiftY, DataThShiftY}, {ui.EdtDTOffsetY, DataThOffsetY},
        {ui.EdtDTShiftK, DataThShiftK}, {ui.EdtDTOffsetK, DataThOffsetK},
        {ui.EdtPTShift, PointThShift},  {ui.EdtPTOffset, PointThOffset},
    };
    for (const auto &e : edits)
        e.edit->setText(QString::number(cfg.byte(e.at)));
}
