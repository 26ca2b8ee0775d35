#pragma once

#include "ui_tmarquillpage.h"

#include <QWidget>
#include <array>

class QLabel;

class TMarquillPage : public QWidget {
    Q_OBJECT
public:
    explicit TMarquillPage(QWidget *parent = nullptr);

    // The key indicators "1" to "8" of the canvas slot.
    std::array<QLabel *, 8> keys() const;
    // The protocol row the page's reader uses; the list is hidden, so it stays 0.
    int TouchProtocol = 0;
    void CmdProtocolCBChange(int index) { TouchProtocol = index; }

    Ui::TMarquillPage ui;
};
