/*
 * Builds one slot's group of controls from its form. Once the panel has its slot, it renames and
 * captions those controls so the four copies on the main page can be told apart. controls() then
 * hands out the widgets as one plain bundle.
 */
#include "app/ui/tslotpanel.h"

TSlotPanel::TSlotPanel(QWidget *parent) : QGroupBox(parent)
{
    ui.setupUi(this);
}

void TSlotPanel::setSlot(int slot)
{
    // Names use the one-based number n, so slot 0 gets the suffix 1.
    const int n = slot + 1;
    const QString number = QString::number(n);
    // The window, its hot keys and its tests find the controls by these names.
    for (QWidget *w : findChildren<QWidget *>()) {
        QString name = w->objectName();
        // Unnamed widgets and Qt's internal children keep their names.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        if (name.startsWith(QLatin1String("Key_")))
            name.insert(3, number); // Key1_0
        else
            name += number;
        w->setObjectName(name);
    }
    // These replace the suffixed names given above; slot 3 (n = 4) gives Button5 and Button9.
    ui.BtnClear->setObjectName(QStringLiteral("Button%1").arg(n + 1));
    ui.BtnAutotune->setObjectName(QStringLiteral("Button%1").arg(n + 5));

    ui.LabelDevice->setText(QStringLiteral("Device %1").arg(n));
    ui.BtnAutotune->setText(QStringLiteral("Autotune (F%1)").arg(n));
    ui.BtnDraw->setText(QStringLiteral("Start Draw(F%1)").arg(n + 4));
}

qvx::app::SlotControls TSlotPanel::controls() const
{
    // The bundle points at this panel's child widgets, so it is usable only while the panel
    // exists; the form's Update becomes BtnUpdate.
    qvx::app::SlotControls s;
    s.Image = ui.Image;
    s.Pass = ui.Pass;
    s.NG = ui.NG;
    s.Broken = ui.Broken;
    s.EdtErr = ui.EdtErr;
    s.ProgressBar = ui.ProgressBar;
    s.BtnClear = ui.BtnClear;
    s.BtnAutotune = ui.BtnAutotune;
    s.BtnUpdate = ui.Update;
    s.BtnReadReg = ui.BtnReadReg;
    s.BtnDraw = ui.BtnDraw;
    s.BtnStopGetValue = ui.BtnStopGetValue;
    s.GbReg = ui.GbReg;
    s.LVersion = ui.LVersion;
    s.LTimeOut = ui.LTimeOut;
    s.LXRes = ui.LXRes;
    s.LYRes = ui.LYRes;
    s.LMaxDrift = ui.LMaxDrift;
    s.LRevision = ui.LRevision;
    s.Keys = {ui.Key_0, ui.Key_1, ui.Key_2, ui.Key_3, ui.Key_4, ui.Key_5, ui.Key_6, ui.Key_7};
    return s;
}
