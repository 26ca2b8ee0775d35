#pragma once

#include <QFrame>

class QImage;

namespace qvx::touchview {

// A slot's drawing on the window: shows the bitmap the drawing keeps, as it
// stands and without a copy, and repaints only the parts that changed. It
// paints every pixel it covers, so nothing behind it is repainted.
class SlotImage final : public QFrame {
    Q_OBJECT
public:
    explicit SlotImage(QWidget *parent = nullptr);

    // The bitmap shown; it must outlive this widget or be replaced first.
    void setSource(const QImage *image);
    const QImage *source() const { return m_image; }
    // Repaints where the bitmap's rect is shown; false when none of it is
    // in sight (outside the frame), so nothing waits for the screen.
    bool showChanged(const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage *m_image = nullptr;
};

} // namespace qvx::touchview
