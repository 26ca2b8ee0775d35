/*
 * Paints a key indicator as an antialiased white disc. Its outline colour and width are set
 * through setPen.
 */
#include "canvas/ui/keyshape.h"

#include <QPainter>

namespace qvx::canvas {

void KeyShape::setPen(QRgb colour, int width)
{
    // An unchanged pen causes no repaint.
    if (colour == m_colour && width == m_width)
        return;
    m_colour = colour;
    m_width = width;
    update();
}

void KeyShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(m_colour), m_width));
    painter.setBrush(Qt::white);
    // The outline stays inside the shape's square.
    const qreal inset = m_width / 2.0;
    painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

} // namespace qvx::canvas
