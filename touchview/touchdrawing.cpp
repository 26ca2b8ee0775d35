/*
 * Draws touch points, strokes, key states and guide lines into fixed images, one per slot, and
 * records which slots and areas changed for the window to refresh. DrawTouchPoint is the entry for
 * each point: it sets the pen width, restarts the previous position on a touch-down, and hands the
 * point to DrawStroke and, for the first point, to the guide tracking. MapToCanvas turns sensor
 * positions into image pixels, scaled by the resolution or the channel count and flipped unless
 * TopDownMap is set. Drawing code reports its area through imageChanged, which sets the slot's bit
 * in m_changed and widens the slot's dirty rect.
 */
#include "touchview/touchdrawing.h"

#include "profiles/panelprofile.h"

#include <QColor>
#include <QIODevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qvx::touchview {

namespace CfgAt = profiles::CfgAt;
namespace CfgBit = profiles::CfgBit;

namespace {
constexpr int ChannelUnits = 32;
constexpr int BarSensor = 1;
constexpr int DefaultPen = 4;
constexpr int OuterMark = 5, InnerMark = 3;
} // namespace

QColor toQColor(quint32 bgr)
{
    // The lowest byte is red, then green, then blue: 0x0000FF gives red (255, 0, 0).
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

TouchDrawing::TouchDrawing(const profiles::PanelProfile &profile,
                           const profiles::PanelGeometry &geometry)
    : m_profile(profile), m_geometry(geometry)
{
    m_brush.fill(Colour::Black);
    m_penWidth.fill(DefaultPen);
    for (auto &image : m_images) {
        image = QImage(ImageWidth, ImageHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
    }
}

void TouchDrawing::setCanvasSize(int width, int height)
{
    QImage &canvas = m_images[CanvasSlot];
    // A resize to the same size keeps the drawing; any other size starts a new, cleared canvas.
    if (canvas.width() == width && canvas.height() == height)
        return;
    // Sizes below 1 are raised to 1, so the image is never null.
    canvas = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    canvas.fill(toQColor(m_brush[CanvasSlot]));
    imageChanged(CanvasSlot, canvas.rect());
}

QPoint TouchDrawing::MapToCanvas(int slot, float x, float y) const
{
    const QImage &image = m_images[size_t(slot)];
    const int w = image.width(), h = image.height();
    const auto &cfg = m_profile.DeviceCfg;
    // Relative outputs move in image pixels: they map one to one.
    const bool relative = cfg.Output == Output::Ps2 || cfg.Output == Output::Uart;
    const int xres = relative ? w : m_geometry.XRes;
    const int yres = relative ? h : m_geometry.YRes;
    // With no resolution set, the size falls back to 32 units per channel: 20 X channels give 640.
    int rx = xres != 0 ? xres : m_profile.PanelCfg.XCh() * ChannelUnits;
    int ry = yres != 0 ? yres : m_profile.PanelCfg.YCh() * ChannelUnits;
    if (cfg.SensorType == BarSensor &&
        m_profile.PanelCfg.bits(CfgAt::ModeBits, CfgBit::XYExchange)) {
        // On a bar sensor with the axes exchanged, the two resolutions swap roles.
        rx = yres;
        ry = xres;
    }
    // The scales are single floats; the division is in double, so 512 on a
    // 1024-wide sensor lands on 179.
    const float sx = float(rx) / float(w);
    const float sy = float(ry) / float(h);
    // A scale of 0 (no resolution and no channels) puts every position on
    // the origin's edge; far positions are held where an int still holds them.
    const auto along = [](float v, float scale) {
        const double q = double(v) / double(scale);
        return std::isfinite(q) ? q : 0.0;
    };
    const auto pixel = [](double v) { return int(std::clamp(v, -1e6, 1e6)); };
    const double down = along(y, sy);
    // Unless TopDownMap is set, y is measured up from the image's bottom: y 0 lands on row h.
    return {pixel(along(x, sx)), pixel(options.TopDownMap ? down : double(h) - down)};
}

void TouchDrawing::ClearCanvas(int slot)
{
    if (slot < 0 || slot >= Slots)
        return;
    QImage &image = m_images[size_t(slot)];
    QPainter p(&image);
    // The clear paints the slot's brush colour with a 5-pixel white border, and the whole image is
    // marked changed.
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(toQColor(m_brush[size_t(slot)]));
    p.drawRect(image.rect());
    imageChanged(slot, image.rect());
}

void TouchDrawing::SetKeyShapeColor(int key, int slot, bool pressed)
{
    if (key < 1 || key > Keys || slot < 0 || slot >= Slots)
        return;
    // Keys are numbered from 1. Only a real change of state flags KeysBit, so repeating the same
    // state causes no redraw.
    bool &k = m_keys[size_t(slot)][size_t(key - 1)];
    if (k != pressed)
        m_changed |= KeysBit;
    k = pressed;
}

void TouchDrawing::ShowPointText(int point, int x, int y, int width)
{
    if (point < 0 || point > 1)
        return;
    m_texts[size_t(point)] = {x, y, width};
    m_changed |= TextsBit;
}

void TouchDrawing::HandleGesture(int code, int slot)
{
    if (gesture)
        gesture(code, slot);
}

void TouchDrawing::DrawTouchPoint(TouchPoint &point, int i, int slot)
{
    // With the brush on, the point's width is shifted down by BrushNumber, then 1 is added: width
    // 40 and BrushNumber 3 give a 6-pixel pen.
    m_penWidth[size_t(slot)] = options.BrushEnabled
                                   ? (point.width >> std::clamp(options.BrushNumber, 0, 31)) + 1
                                   : DefaultPen;
    // On a touch-down or a restart the previous position is set to the current one, so the stroke
    // begins with a dot instead of a line from a stale position.
    if (point.event == EventDown || point.restart) {
        point.prevX = point.x;
        point.prevY = point.y;
        point.restart = false;
    }
    // In mouse-input mode the point is not drawn, but the guide and the point-one callback still
    // see it.
    if (!options.MouseInput)
        DrawStroke(point, slot);
    if (i == 0 && options.GuideLine)
        TrackGuideStroke(point, slot);
    if (i == 0 && pointOne)
        pointOne(point, slot);
    // The previous position is updated only after drawing, so the next move draws from here.
    point.prevX = point.x;
    point.prevY = point.y;
}

void TouchDrawing::TrackGuideStroke(const TouchPoint &point, int slot)
{
    // Inactive points and slots out of range never touch the guide strokes.
    if (!point.active || slot < 0 || slot >= Slots)
        return;
    GuideStroke &g = m_guides[size_t(slot)];
    const auto step = point.event == EventDown ? GuideStroke::Step::Down
                      : point.event == EventUp ? GuideStroke::Step::Up
                                               : GuideStroke::Step::Move;
    if (g.TrackGuideStroke(step, point.x, point.y, point.prevX, point.prevY))
        DrawGuideLines(g);
}

void TouchDrawing::DrawGuideLines(const GuideStroke &stroke)
{
    const auto lines = GuideLines(stroke, options.SensorPitch);
    if (!lines)
        return;
    // Drawn at once: the window shows them with the next refresh.
    constexpr int GuideSlot = 0;
    // Guide lines always go to slot 0, whatever slot the stroke came from. The fitted line is
    // green and its parallels are blue.
    QPainter p(&m_images[GuideSlot]);
    for (size_t i = 0; i < lines->size(); ++i) {
        const QLineF &l = (*lines)[i];
        p.setPen(QPen(toQColor(i == 0 ? Colour::Green : Colour::Blue), 1));
        p.drawLine(MapToCanvas(GuideSlot, float(l.x1()), float(l.y1())),
                   MapToCanvas(GuideSlot, float(l.x2()), float(l.y2())));
    }
    imageChanged(GuideSlot, m_images[GuideSlot].rect());
}

void TouchDrawing::writePointFile()
{
    // Three bytes a field: right-aligned, and at most 999.
    const auto field = [](int v) {
        // 1234 and −5 are written as "999   0" followed by CR LF.
        return QByteArray::number(std::clamp(v, 0, 999)).rightJustified(3, ' ');
    };
    const QByteArray record = field(rows.LastPointX) + ' ' + field(rows.LastPointY) + "\r\n";
    // A point file that cannot take the record is not reported; drawing goes on.
    RecordFile->write(record);
}

void TouchDrawing::DrawStroke(const TouchPoint &point, int slot)
{
    // In point-log mode the point goes to a row and is not drawn; the row number is the new count
    // plus one.
    if (rows.ExcelPointLog) {
        rows.LastPointX = int(point.x);
        rows.LastPointY = int(point.y);
        ++rows.ExcelPointCount;
        if (rows.writeRow) {
            const QTime t = now();
            rows.writeRow(rows.ExcelPointCount + 1,
                          {QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second()),
                           QString::number(rows.LastPointX), QString::number(rows.LastPointY),
                           QString::number(rows.CurrentThreshold)});
        }
        return;
    }
    if (writeToFile && RecordFile) {
        rows.LastPointX = int(point.x);
        rows.LastPointY = int(point.y);
        writePointFile();
    }
    // The stroke callback fires only for slots below the canvas slot.
    if (slot < CanvasSlot && strokeDrawn)
        strokeDrawn(slot);
    QImage &image = m_images[size_t(slot)];
    const QPoint to = MapToCanvas(slot, point.x, point.y);
    // Outside line mode, each point is drawn as a dot at its own position.
    const QPoint from = options.LineMode ? MapToCanvas(slot, point.prevX, point.prevY) : to;
    QPainter p(&image);
    QPen pen(toQColor(point.colour), m_penWidth[size_t(slot)], Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(toQColor(m_brush[size_t(slot)]));
    // A line from a point to itself is a dot of the pen's width.
    if (from == to)
        p.drawPoint(to);
    else
        p.drawLine(from, to);
    // Down and up events get a ring of radius 5 in the point's colour, with an inner ring of
    // radius 3 that is black on a touch-down and white on a lift.
    if (options.DownUpMark && (point.event == EventDown || point.event == EventUp)) {
        p.drawEllipse(QRect(to - QPoint(OuterMark, OuterMark), to + QPoint(OuterMark, OuterMark)));
        pen.setColor(point.event == EventDown ? Qt::black : Qt::white);
        p.setPen(pen);
        p.drawEllipse(QRect(to - QPoint(InnerMark, InnerMark), to + QPoint(InnerMark, InnerMark)));
    }
    // The pen reaches half its width past the line, the marks their radius
    // past the point. Points far off the image are brought to its edge first,
    // so the rect cannot overflow.
    const int reach = pen.width() + OuterMark + 1;
    const QRect near = image.rect().adjusted(-reach, -reach, reach, reach);
    const auto onNear = [&near](QPoint q) {
        return QPoint(std::clamp(q.x(), near.left(), near.right()),
                      std::clamp(q.y(), near.top(), near.bottom()));
    };
    imageChanged(slot, QRect(onNear(from), onNear(to))
                           .normalized()
                           .adjusted(-reach, -reach, reach, reach));
}

void TouchDrawing::imageChanged(int slot, const QRect &rect)
{
    // Each slot owns one bit of m_changed. Rects add up until the window takes them, and each is
    // cut to the image first.
    m_changed |= 1u << slot;
    QRect &changed = m_changedRects[size_t(slot)];
    changed |= rect & m_images[size_t(slot)].rect();
}

void TouchDrawing::ApplyRelativeMove(TouchPoint &point, int dx, int dy, bool pressed, int slot)
{
    // The new position wraps to 16 bits: 32000 plus 1000 gives −32536.
    int nx = qint16(dx + int(point.prevX));
    int ny = qint16(dy + int(point.prevY));
    if (!options.MouseInput) {
        const QImage &image = m_images[size_t(slot)];
        // Outside mouse-input mode the point stays between 0 and the image size, both ends
        // included.
        nx = std::clamp(nx, 0, image.width());
        ny = std::clamp(ny, 0, image.height());
    } else {
        // In mouse-input mode the button state decides whether the point counts as a touch-down or
        // a lift.
        point.event = pressed ? EventDown : EventUp;
    }
    point.x = float(nx);
    point.y = float(ny);
    point.width = 0;
    ShowPointText(0, nx, ny, 0);
    // The move is drawn as point 0, so it also feeds the guide stroke and the point-one callback.
    DrawTouchPoint(point, 0, slot);
}

} // namespace qvx::touchview
