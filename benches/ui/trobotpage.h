#pragma once

#include "ui_trobotpage.h"

#include <QWidget>

class TRobotPage : public QWidget {
    Q_OBJECT
public:
    explicit TRobotPage(QWidget *parent = nullptr);

    Ui::TRobotPage ui;
};
