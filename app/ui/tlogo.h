#pragma once

#include <QWidget>

// The start-up splash: a borderless 452 x 293 window of four pictures.
class TLogo : public QWidget {
    Q_OBJECT
public:
    explicit TLogo(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
