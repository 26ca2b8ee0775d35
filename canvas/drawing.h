#pragma once

#include "canvas/frames.h"
#include "touchview/guide/guidestroke.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <functional>

namespace qvx::platform {
class Clock;
class InputInjector;
} // namespace qvx::platform

namespace qvx::canvas {

// The colours the canvas draws in.
namespace Colour {
constexpr QRgb Black = 0xFF000000;
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Blue = 0xFF0000FF;
constexpr QRgb Green = 0xFF008000;
constexpr QRgb Lime = 0xFF00FF00;
} // namespace Colour

// The options of "Setup", each as its control holds it (1 checked).
struct CanvasOptions {
    bool TopDownMapping = true;
    bool LineMode = true;
    bool SinglePoint = false;
    bool DownUpMark = false;
    bool TwoLineMode = false; // the hidden "Two Line mode" box
    bool GuideLine = false;
    int SensorPitch = 5;
    bool BrushEnabled = false;
    int BrushNumber = 1;
    bool MouseInput = false;
    bool HandWriting = true;
    int TouchProtocol = 0;
};

struct TouchPoint {
    bool active = false;
    float x = 0, y = 0;
    float prevX = 0, prevY = 0;
    int width = 0;
    QRgb colour = 0;
    int event = EventUp;
    bool restart = false; // frames before were dropped: the line starts again here
};

using touchview::GuideStroke;

// The outline of one key indicator.
struct KeyPen {
    QRgb colour = Colour::Black;
    int width = 1;
    bool operator==(const KeyPen &) const = default;
};

// Where the canvas shows inside its 496 x 496 frame, fitted to the
// controller's aspect ratio; the drawing uses its top-left w x h part.
QRect fitCanvas(int resX, int resY);

// The canvas of Marquill and everything drawn on it: points, strokes, discs,
// marks, key indicators, gestures and the guide fit. Runs on the window
// thread; the drawing pen, brush and position carry over between calls as
// on a painted bitmap.
class Canvas final : public FrameSink {
public:
    static constexpr int Size = 480;
    static constexpr int DiscRadius = 18;

    Canvas(CanvasOptions &options, platform::InputInjector &injector, platform::Clock &clock,
           std::function<void(const QString &)> addMessage);

    const QImage &image() const { return m_image; }
    TouchState &state() { return m_state; }
    FrameBuffer &frameBuffer() { return m_frame; }
    const TouchPoint &point(int index) const { return m_points[size_t(index)]; }
    // Frames were dropped: each finger's next point starts a line.
    void BreakLines()
    {
        for (TouchPoint &p : m_points)
            p.restart = true;
    }
    const GuideStroke &guide() const { return m_guide; }
    const KeyPen &key(int k) const { return m_keys[size_t(k)]; }
    // X, Y and W last shown for point 1 or 2.
    const std::array<int, 3> &pointText(int index) const { return m_texts[size_t(index)]; }
    QRgb penColour() const { return m_penColour; }
    int penWidth() const { return m_penWidth; }

    // The resolution and the canvas fitted to it; resX and resY above 0.
    void fit(int resX, int resY);
    int canvasWidth() const { return m_canvasWidth; }
    int canvasHeight() const { return m_canvasHeight; }

    void ResetTouchPoints();
    void ResetTouchState();
    QPoint MapToCanvas(double x, double y) const;
    QPoint MapToScreen(double x, double y) const;

    // FrameSink
    void StoreTouchPoint(int index, quint16 x, quint16 y, quint16 width, int event) override;
    void HandleGesture(int code, int x, int y) override;
    void ShowKeys(quint8 bits) override;
    void ShowZtKeys(quint8 bits) override;
    void ClearCanvas() override;
    void ShowPoint(int index, int x, int y, int width) override;

    static QString gestureText(int code);

private:
    void DrawTouchPoint(TouchPoint &p, int index);
    void DrawStroke(TouchPoint &p, int index);
    void TrackGuideStroke(TouchPoint &p);
    void DrawGuideLines();

    void InjectMouseMove(const TouchPoint &p);
    void InjectClick(double x, double y);
    void InjectDoubleClick(double x, double y);
    void InjectWheel(int direction);
    void InjectCtrlShiftN();
    // False where no input can be sent; says why once.
    bool canInject();

    // The bitmap's pen and brush.
    void moveTo(QPoint p) { m_penAt = p; }
    void lineTo(QPoint p);
    void circle(QPoint c, int r);
    void setPenAndBrush(QRgb colour);
    // A line between two points in sensor units.
    void guideLine(const QLineF &line, QRgb colour);

    CanvasOptions &m_options;
    platform::InputInjector &m_injector;
    platform::Clock &m_clock;
    std::function<void(const QString &)> m_addMessage;

    QImage m_image;
    QRgb m_penColour = Colour::Black;
    int m_penWidth = 1;
    QRgb m_brushColour = Colour::White;
    QPoint m_penAt;

    TouchState m_state;
    FrameBuffer m_frame{};
    std::array<TouchPoint, MaxPoints> m_points{};
    std::array<QPoint, 2> m_discCentres{};
    GuideStroke m_guide;
    std::array<KeyPen, 8> m_keys{};
    std::array<std::array<int, 3>, 2> m_texts{};
    int m_resX = 0, m_resY = 0;
    int m_canvasWidth = Size, m_canvasHeight = Size;
    bool m_toldNoInput = false;
};

} // namespace qvx::canvas
