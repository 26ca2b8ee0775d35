#pragma once

#include "ui_thv7650page.h"

#include <QWidget>

class THV7650Page : public QWidget {
    Q_OBJECT
public:
    explicit THV7650Page(QWidget *parent = nullptr);

    Ui::THV7650Page ui;
};
