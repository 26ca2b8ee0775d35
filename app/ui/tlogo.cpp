/*
 * Draws the start-up splash as a fixed-size frameless window centred on the primary screen. Each
 * repaint fills four quarter panels with a crossing grid, a curved stroke, a bar chart and a
 * caption. All of the geometry comes from width() and height(), so the pictures follow the fixed
 * size.
 */
#include "app/ui/tlogo.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

TLogo::TLogo(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TLogo"));
    setFixedSize(452, 293);
    // With no primary screen the window keeps its default position; the offset uses rect(), so it
    // must come after setFixedSize.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width() / 2, h = height() / 2;
    // The quarters are in reading order; at 452 x 293, w = 226 and h = 146, so the bottom pixel
    // row (y = 292) lies outside every quarter.
    const QRect quarter[] = {{0, 0, w, h}, {w, 0, w, h}, {0, h, w, h}, {w, h, w, h}};

    // 1: a sensor grid of crossing electrodes.
    p.fillRect(quarter[0], QColor(16, 40, 72));
    p.setPen(QPen(QColor(80, 170, 255), 2));
    for (int i = 1; i < 8; ++i) {
        // Seven lines each way at eighths of the quarter, stopping 8 px short of its edges; i = 1
        // gives x = 226 / 8 = 28 and y = 18.
        const int x = quarter[0].left() + i * w / 8, y = quarter[0].top() + i * h / 8;
        p.drawLine(x, quarter[0].top() + 8, x, quarter[0].bottom() - 8);
        p.drawLine(quarter[0].left() + 8, y, quarter[0].right() - 8, y);
    }
    // 2: a stroke drawn by a finger.
    p.fillRect(quarter[1], Qt::white);
    QPainterPath stroke;
    stroke.moveTo(quarter[1].left() + 20, quarter[1].bottom() - 30);
    stroke.cubicTo(quarter[1].left() + 80, quarter[1].top() + 10, quarter[1].left() + 140,
                   quarter[1].bottom() - 10, quarter[1].right() - 20, quarter[1].top() + 30);
    p.setPen(QPen(QColor(0, 128, 0), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stroke);
    // 3: raw counts as bars.
    p.fillRect(quarter[2], QColor(24, 24, 24));
    for (int i = 0; i < 12; ++i) {
        // For h = 146 this is 20 + (37i mod 106); i = 3 gives 20 + 5 = 25, and the tallest bar
        // (125) still ends 10 px below the quarter's top.
        const int bh = 20 + (i * 37) % (h - 40);
        p.fillRect(quarter[2].left() + 10 + i * 17, quarter[2].bottom() - 10 - bh, 12, bh,
                   QColor(255, 200, 0));
    }
    // 4: the program's name.
    p.fillRect(quarter[3], QColor(0, 96, 160));
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(26);
    f.setBold(true);
    p.setFont(f);
    p.drawText(quarter[3], Qt::AlignCenter, QStringLiteral("Quorvex"));
}
