/*
 * Paints the top-left part of the image at the widget's origin, or black before one is set.
 */
#include "canvas/ui/canvasview.h"

#include <QImage>
#include <QPainter>

namespace qvx::canvas {

void CanvasView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_image)
        painter.drawImage(QPoint(0, 0), *m_image, rect());
    else
        painter.fillRect(rect(), Qt::black);
}

} // namespace qvx::canvas
