#pragma once

#include "ui_tmarquillpage.h"

#include <QWidget>

class TMarquillPage : public QWidget {
    Q_OBJECT
public:
    explicit TMarquillPage(QWidget *parent = nullptr);

    Ui::TMarquillPage ui;
};
