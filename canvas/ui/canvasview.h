#pragma once

#include <QWidget>

class QImage;

namespace qvx::canvas {

// Shows the top-left part of the canvas bitmap that fits the widget.
class CanvasView final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setImage(const QImage *image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const QImage *m_image = nullptr;
};

} // namespace qvx::canvas
