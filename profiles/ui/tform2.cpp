/*
 * Builds the window's widgets from the generated Ui::TForm2 layout.
 */
#include "profiles/ui/tform2.h"

TForm2::TForm2(QWidget *parent) : QWidget(parent, Qt::Window)
{
    ui.setupUi(this);
}
