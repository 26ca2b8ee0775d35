/*
 * A top-level window whose designer-built widgets are reached through the public ui.
 */
#pragma once

#include "ui_tform2.h"

#include <QWidget>

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    Ui::TForm2 ui;
};
