#pragma once

#include "ui_thvnpage.h"

#include <QWidget>

class THvnPage : public QWidget {
    Q_OBJECT
public:
    explicit THvnPage(QWidget *parent = nullptr);

    // Column headers 00..0f and row headers 0000.. for the flash dump.
    void prepareFlashGrid();

    Ui::THvnPage ui;
};
