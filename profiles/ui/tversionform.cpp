/*
 * Builds the window's widgets from the generated Ui::TVersionForm layout.
 */
#include "profiles/ui/tversionform.h"

TVersionForm::TVersionForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    ui.setupUi(this);
}
