/*
 * Draws Marquill's touch canvas. Touch points arrive through the FrameSink calls and are mapped
 * from controller units onto the 480-pixel bitmap. They are drawn as lines, discs or marks with a
 * pen, brush and position kept between calls. fit must run with the controller's resolution, or
 * mapping gives only the origin. Point 0 can also feed the guide-stroke fit and, with mouse input
 * on, move the pointer. Gestures become clicks, wheel turns or a key chord, each gated by
 * canInject.
 */
#include "canvas/drawing.h"

#include "platform/clock.h"
#include "platform/ui/inputinjector.h"

#include <QPainter>
#include <cmath>

namespace qvx::canvas {

namespace {

// Margin added on both axes around the centred canvas in fitCanvas.
constexpr int FrameInset = 8;
constexpr int MarkOuter = 5;
constexpr int MarkInner = 3;
constexpr int KeyPenWidth = 16;
constexpr int GuidePauseMs = 100;
constexpr int ChordPauseMs = 10;
using namespace Colour;

// Indices 0, 1 and 2 get red, blue and green; any other index gets black.
QRgb colourOf(int index)
{
    switch (index) {
    case 0:
        return Red;
    case 1:
        return Blue;
    case 2:
        return Green;
    default:
        return Black;
    }
}

} // namespace

QRect fitCanvas(int resX, int resY)
{
    // Keeps the longer side at Size and scales the other one; without a resolution the canvas
    // stays square.
    int w = Canvas::Size, h = Canvas::Size;
    if (resX > 0 && resY > 0) {
        // Example: resX 1280 and resY 720 give h = 720 * 480 / 1280 = 270, so the rectangle is (8,
        // 113, 480, 270).
        if (resY < resX)
            h = resY * Canvas::Size / resX;
        else
            w = resX * Canvas::Size / resY;
    }
    return {(Canvas::Size - w) / 2 + FrameInset, (Canvas::Size - h) / 2 + FrameInset, w, h};
}

Canvas::Canvas(CanvasOptions &options, platform::InputInjector &injector, platform::Clock &clock,
               std::function<void(const QString &)> addMessage)
    : m_options(options), m_injector(injector), m_clock(clock), m_addMessage(std::move(addMessage)),
      m_image(Size, Size, QImage::Format_RGB32)
{
    ClearCanvas();
}

void Canvas::fit(int resX, int resY)
{
    m_resX = resX;
    m_resY = resY;
    const QRect r = fitCanvas(resX, resY);
    m_canvasWidth = r.width();
    m_canvasHeight = r.height();
}

void Canvas::ClearCanvas()
{
    // The pen colour is restored after the fill, while the brush is left black.
    const QRgb pen = m_penColour;
    m_penColour = Black;
    m_brushColour = Black;
    m_image.fill(Black);
    m_penColour = pen;
}

void Canvas::ResetTouchPoints()
{
    for (int i = 0; i < MaxPoints; ++i) {
        TouchPoint &p = m_points[size_t(i)];
        m_state.TouchingFlags[size_t(i)] = 0;
        p.x = p.y = p.prevX = p.prevY = 0;
        p.event = EventUp;
        p.colour = colourOf(i);
    }
}

void Canvas::ResetTouchState()
{
    ResetTouchPoints();
    m_frame.fill(0);
}

QPoint Canvas::MapToCanvas(double x, double y) const
{
    if (m_resX <= 0 || m_resY <= 0)
        return {};
    // Scales sensor units to canvas pixels. With bottom-up mapping y is flipped, so y 0 lands at
    // canvasHeight.
    const int px = int(x / m_resX * m_canvasWidth);
    const double h = y / m_resY * m_canvasHeight;
    return {px, int(m_options.TopDownMapping ? h : m_canvasHeight - h)};
}

QPoint Canvas::MapToScreen(double x, double y) const
{
    const QSize screen = m_injector.screenSize();
    if (m_resX <= 0 || m_resY <= 0)
        return {};
    const double w = screen.width(), h = screen.height();
    const int sx = int(w * x / m_resX);
    const double sy = h * y / m_resY;
    return {sx, int(m_options.TopDownMapping ? sy : h - sy)};
}

void Canvas::ShowPoint(int index, int x, int y, int width)
{
    m_texts[size_t(index)] = {x, y, width};
}

void Canvas::StoreTouchPoint(int index, quint16 x, quint16 y, quint16 width, int event)
{
    TouchPoint &p = m_points[size_t(index)];
    p.active = true;
    p.event = event;
    // An up event keeps the last position and width, so the lift is drawn where the finger last
    // was.
    if (event != EventUp) {
        p.x = x;
        p.y = y;
        p.width = width;
    }
    DrawTouchPoint(p, index);
}

void Canvas::DrawTouchPoint(TouchPoint &p, int index)
{
    if (m_options.BrushEnabled) {
        // Widths are 16 bits: a shift of 16 or more leaves nothing.
        const int n = m_options.BrushNumber;
        // Example: width 40 with BrushNumber 2 gives 40 >> 2 = 10, so the pen is 11 wide; the +1
        // keeps it at least 1.
        m_penWidth = (n >= 0 && n < 16 ? p.width >> n : 0) + 1;
    } else {
        m_penWidth = 4;
    }
    // A new touch, or a restart after dropped frames, moves the previous point onto the current
    // one, so no line joins it to an older stroke.
    if (p.event == EventDown || p.restart) {
        p.prevX = p.x;
        p.prevY = p.y;
        p.restart = false;
    }
    DrawStroke(p, index);
    if (index == 0 && m_options.GuideLine)
        TrackGuideStroke(p);
    if (m_options.MouseInput && m_options.HandWriting && index == 0)
        InjectMouseMove(p);
    p.prevX = p.x;
    p.prevY = p.y;
}

void Canvas::DrawStroke(TouchPoint &p, int index)
{
    // In line mode the pen starts at the previous point and draws a segment. Otherwise it already
    // stands at the current point, and lineTo draws nothing.
    moveTo(m_options.LineMode ? MapToCanvas(p.prevX, p.prevY) : MapToCanvas(p.x, p.y));
    const QPoint c = MapToCanvas(p.x, p.y);
    m_penColour = p.colour;
    // FingerState 1 draws strokes, and 2 draws discs or lines for the first two points only; any
    // other value draws no stroke.
    switch (m_state.FingerState) {
    case 2:
        if (index > 1)
            break;
        setPenAndBrush(Black);
        if (!m_options.TwoLineMode) {
            // The last disc goes before the new one is drawn.
            circle(m_discCentres[size_t(index)], DiscRadius);
            if (p.event != EventUp) {
                setPenAndBrush(p.colour);
                circle(c, DiscRadius);
            }
            // Remembered so that the next call can blot this disc out in black.
            m_discCentres[size_t(index)] = c;
        } else if (p.event != EventUp) {
            setPenAndBrush(p.colour);
            lineTo(c);
        }
        break;
    case 1:
        lineTo(c);
        break;
    default:
        break;
    }
    // Down and up get a ring whose outer circle uses the pen colour the stroke left, filled black
    // for down and white for up.
    if (m_options.DownUpMark && (p.event == EventDown || p.event == EventUp)) {
        circle(c, MarkOuter);
        m_penColour = p.event == EventDown ? Black : White;
        circle(c, MarkInner);
    }
}

void Canvas::setPenAndBrush(QRgb colour)
{
    m_penColour = colour;
    m_brushColour = colour;
}

void Canvas::lineTo(QPoint p)
{
    // A line to where the pen already stands draws nothing: only movement
    // leaves a trace, and a finger that rests makes no dot.
    if (p != m_penAt) {
        QPainter painter(&m_image);
        painter.setPen(
            QPen(QColor(m_penColour), m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(m_penAt, p);
    }
    m_penAt = p;
}

void Canvas::circle(QPoint c, int r)
{
    QPainter painter(&m_image);
    painter.setPen(QPen(QColor(m_penColour), m_penWidth));
    painter.setBrush(QColor(m_brushColour));
    painter.drawEllipse(QRect(c.x() - r, c.y() - r, 2 * r, 2 * r));
}

void Canvas::ShowKeys(quint8 bits)
{
    // Each of the 8 bits lights one key: bit k set shows key k lime and clear shows it white, with
    // a 16-pixel outline.
    for (int k = 0; k < 8; ++k)
        m_keys[size_t(k)] = {(bits >> k & 1) ? Lime : White, KeyPenWidth};
}

void Canvas::ShowZtKeys(quint8 bits)
{
    for (int k = 0; k < 4; ++k)
        m_keys[size_t(k)].colour = (bits >> k & 1) ? Lime : White;
}

QString Canvas::gestureText(int code)
{
    static const char *const texts[] = {"Tap",
                                        "Double Tap",
                                        "Slide Up",
                                        "Slide Down",
                                        "Slide Left",
                                        "Slide Right",
                                        "Two Finger Slide Up",
                                        "Two Finger Slide Down",
                                        "Two Finger Slide Left",
                                        "Two Finger Slide Right",
                                        "Pinch In",
                                        "Pinch Out",
                                        "Rotate CW",
                                        "Rotate CCW"};
    // Codes 1 to 14 index the table from 1, so code 11 reads "Pinch In".
    if (code < 1 || code > 14)
        return {};
    return QStringLiteral("Gesture: ") + QLatin1String(texts[code - 1]);
}

void Canvas::HandleGesture(int code, int x, int y)
{
    // Code 10 asks for a clear on release even when mouse input is off.
    if (code == 10)
        m_state.ClearOnRelease = true;
    if (!m_options.MouseInput)
        return;
    const QString text = gestureText(code);
    if (text.isEmpty())
        return;
    m_addMessage(text);
    // Wheel 1 turns up (+120), 2 down (-120).
    switch (code) {
    case 1:
        InjectClick(x, y);
        break;
    case 2:
        InjectDoubleClick(x, y);
        break;
    case 3:
    case 5:
    case 7:
    case 12:
    case 13:
        InjectWheel(1);
        break;
    case 4:
    case 6:
    case 8:
    case 11:
    case 14:
        InjectWheel(2);
        break;
    case 10:
        InjectCtrlShiftN();
        break;
    default:
        break;
    }
}

bool Canvas::canInject()
{
    const QString why = m_injector.unavailable();
    if (why.isEmpty())
        return true;
    // Says why input cannot be sent only the first time; later calls fail silently.
    if (!m_toldNoInput)
        m_addMessage(why);
    m_toldNoInput = true;
    return false;
}

void Canvas::InjectMouseMove(const TouchPoint &p)
{
    if (!canInject())
        return;
    const QPoint s = MapToScreen(p.x, p.y);
    m_injector.moveTo(s.x(), s.y());
}

void Canvas::InjectClick(double x, double y)
{
    if (!canInject())
        return;
    const QPoint s = MapToScreen(x, y);
    m_injector.moveTo(s.x(), s.y());
    m_injector.leftButton(true);
    m_injector.moveTo(s.x(), s.y());
    m_injector.leftButton(false);
}

void Canvas::InjectDoubleClick(double x, double y)
{
    InjectClick(x, y);
    InjectClick(x, y);
}

void Canvas::InjectWheel(int direction)
{
    if (!canInject())
        return;
    // The wheel event also lets go of the left button.
    m_injector.leftButton(false);
    m_injector.wheel(direction == 2 ? -1 : 1);
}

void Canvas::InjectCtrlShiftN()
{
    if (!canInject())
        return;
    m_injector.leftButton(false);
    const int keys[] = {Qt::Key_Control, Qt::Key_Shift, Qt::Key_N};
    for (int k : keys)
        m_injector.key(k, true);
    // All three keys stay down for ChordPauseMs, then are released in the same order.
    m_clock.sleepMs(ChordPauseMs);
    for (int k : keys)
        m_injector.key(k, false);
}

void Canvas::TrackGuideStroke(TouchPoint &p)
{
    if (!p.active)
        return;
    const auto step = p.event == EventDown ? GuideStroke::Step::Down
                      : p.event == EventUp ? GuideStroke::Step::Up
                                           : GuideStroke::Step::Move;
    if (m_guide.TrackGuideStroke(step, p.x, p.y, p.prevX, p.prevY))
        DrawGuideLines();
}

void Canvas::guideLine(const QLineF &line, QRgb colour)
{
    m_penWidth = 1;
    m_penColour = colour;
    moveTo(MapToCanvas(line.x1(), line.y1()));
    lineTo(MapToCanvas(line.x2(), line.y2()));
    // Waits GuidePauseMs after each line, so the three guide lines wait 300 ms in all.
    m_clock.sleepMs(GuidePauseMs);
}

void Canvas::DrawGuideLines()
{
    const auto lines = touchview::GuideLines(m_guide, m_options.SensorPitch);
    if (!lines)
        return;
    // The first line is drawn green and the other two blue.
    guideLine((*lines)[0], Green);
    guideLine((*lines)[1], Blue);
    guideLine((*lines)[2], Blue);
}

} // namespace qvx::canvas
