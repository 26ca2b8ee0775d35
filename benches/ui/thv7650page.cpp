#include "benches/ui/thv7650page.h"

THV7650Page::THV7650Page(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
}
