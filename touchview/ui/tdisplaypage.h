#pragma once

#include "ui_tdisplaypage.h"

#include <QWidget>

class TDisplayPage : public QWidget {
    Q_OBJECT
public:
    explicit TDisplayPage(QWidget *parent = nullptr);
    // Header row "Ch", "X", "Y", "K" and rows 0..19 with zeros.
    void prepareRawGrid();

    Ui::TDisplayPage ui;
};
