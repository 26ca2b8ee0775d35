/*
 * Builds the main page's widgets from its generated form.
 */
#include "station/ui/tmainpage.h"

TMainPage::TMainPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
}
