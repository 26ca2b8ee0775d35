/*
 * A page widget whose generated form holds four slot panels.
 */
#pragma once

#include "ui_tmainpage.h"

#include <QWidget>

class TMainPage : public QWidget {
    Q_OBJECT
public:
    explicit TMainPage(QWidget *parent = nullptr);

    Ui::TMainPage ui;
};
