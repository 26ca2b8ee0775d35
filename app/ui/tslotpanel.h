#pragma once

#include "app/ui/slotcontrols.h"
#include "ui_tslotpanel.h"

#include <QGroupBox>

// The controls of one device slot; the main page holds four.
class TSlotPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TSlotPanel(QWidget *parent = nullptr);

    // Called once: names and captions the controls for slot 0 to 3 ("Image1", "Button6",
    // "Autotune (F1)" for slot 0).
    void setSlot(int slot);
    qvx::app::SlotControls controls() const;

    Ui::TSlotPanel ui;
};
