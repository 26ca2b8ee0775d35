#pragma once

#include "platform/serialport.h"
#include "ui_tcomsetupdialog.h"

#include <QDialog>

// The serial port's set-up: the ports present are listed, and any other
// name (a pseudo-terminal's path) may be typed.
class TComSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TComSetupDialog(const qvx::platform::SerialSettings &settings,
                             const QStringList &ports, QWidget *parent = nullptr);
    qvx::platform::SerialSettings settings() const;

    Ui::TComSetupDialog ui;
};
