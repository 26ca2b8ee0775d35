/*
 * A top-level window whose designer-built widgets are reached through the public ui.
 */
#pragma once

#include "ui_tversionform.h"

#include <QWidget>

class TVersionForm : public QWidget {
    Q_OBJECT
public:
    explicit TVersionForm(QWidget *parent = nullptr);

    Ui::TVersionForm ui;
};
