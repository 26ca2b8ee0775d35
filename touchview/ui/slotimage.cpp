/*
 * Paints a widget straight from a bitmap it does not own, copying only the part of the bitmap that
 * falls inside each repaint and filling the rest with black. showChanged turns a changed rect of
 * the bitmap into a widget repaint, so a drawing updates only what changed.
 */
#include "touchview/ui/slotimage.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

namespace qvx::touchview {

SlotImage::SlotImage(QWidget *parent) : QFrame(parent)
{
    // Qt then skips erasing the background before each paint, which holds only because paintEvent
    // covers its whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SlotImage::setSource(const QImage *image)
{
    m_image = image;
    update();
}

bool SlotImage::showChanged(const QRect &rect)
{
    const QRect inner = contentsRect();
    // The rect is in bitmap coordinates: shifted to the contents origin and clipped to it,
    // (0,0,10,10) inside a 2-pixel frame becomes (2,2,10,10).
    const QRect shown = rect.translated(inner.topLeft()) & inner;
    if (shown.isEmpty() || !isVisible())
        return false;
    update(shown);
    return true;
}

void SlotImage::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect inner = contentsRect();
    const QRect area = event->rect() & inner;
    QRegion bare(area);
    if (m_image && !area.isEmpty()) {
        // Only the part of the bitmap inside both the paint area and the bitmap's own size is
        // drawn, read from the bitmap at the same offset.
        const QRect shown = QRect(inner.topLeft(), m_image->size()) & area;
        p.drawImage(shown.topLeft(), *m_image, shown.translated(-inner.topLeft()));
        bare -= shown;
    }
    // Where there is no bitmap (none yet, or smaller than the widget).
    for (const QRect &r : bare)
        p.fillRect(r, Qt::black);
    drawFrame(&p);
}

} // namespace qvx::touchview
