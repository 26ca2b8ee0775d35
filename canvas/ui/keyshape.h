#pragma once

#include <QWidget>

namespace qvx::canvas {

// A key indicator: a white disc whose outline lights up while its key is pressed.
class KeyShape final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setPen(QRgb colour, int width);
    QRgb penColour() const { return m_colour; }
    int penWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRgb m_colour = qRgb(0, 0, 0);
    int m_width = 1;
};

} // namespace qvx::canvas
