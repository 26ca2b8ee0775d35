#include "touchview/ui/touchinput.h"

#include "platform/ui/inputinjector.h"
#include "profiles/panelprofile.h"
#include "touchview/touchdrawing.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace qvx::touchview {

namespace {
constexpr int ChannelUnits = 32;
constexpr int WheelUp = 1, WheelDown = 2;
constexpr int ChordKeys[] = {Qt::Key_Control, Qt::Key_Shift, Qt::Key_N};

// Screen position along one axis: the sensor position over the sensor
// units per pixel (a single float), truncated and kept on the screen.
int onScreen(double q, int extent)
{
    if (!std::isfinite(q))
        return 0;
    return int(std::clamp(q, 0.0, double(std::max(extent - 1, 0))));
}
} // namespace

TouchInput::TouchInput(TouchDrawing &drawing, const profiles::PanelGeometry &geometry,
                       platform::InputInjector &injector, QObject *parent)
    : QObject(parent), m_drawing(drawing), m_geometry(geometry), m_injector(injector)
{
    m_drawing.gesture = [this](int code, int) { HandleGesture(code); };
    m_drawing.pointOne = [this](const TouchPoint &point, int) { InjectMouseMove(point); };
}

TouchInput::~TouchInput()
{
    m_drawing.gesture = nullptr;
    m_drawing.pointOne = nullptr;
    // Nothing stays pressed on the desktop once the station lets go.
    releaseChord();
    releaseLeft();
}

void TouchInput::HandleGesture(int code)
{
    // Gesture 10's clear at the release is the parser's, with or without mouse input.
    if (!m_drawing.options.MouseInput)
        return;
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 7:
    case 12:
        InjectWheel(WheelUp);
        break;
    case 4:
    case 6:
    case 8:
    case 11:
        InjectWheel(WheelDown);
        break;
    case ClearGesture:
        InjectCtrlShiftN();
        break;
    default:
        break;
    }
}

QPoint TouchInput::MapToScreen(float x, float y) const
{
    const QSize screen = m_injector.screenSize();
    const int w = screen.width(), h = screen.height();
    const int rx = m_geometry.XRes != 0 ? m_geometry.XRes : m_geometry.XCh * ChannelUnits;
    const int ry = m_geometry.YRes != 0 ? m_geometry.YRes : m_geometry.YCh * ChannelUnits;
    const float sx = float(rx) / float(w);
    const float sy = float(ry) / float(h);
    // The Y axis is inverted whatever "Top Down Mapping" says.
    return {onScreen(double(x) / double(sx), w), onScreen(h - double(y) / double(sy), h)};
}

void TouchInput::InjectMouseMove(const TouchPoint &point)
{
    const auto &o = m_drawing.options;
    const bool follow = o.MouseInput && o.HandWriting;
    // A lift still lets go of a button pressed before the options changed.
    const bool release = point.event == EventUp && m_leftDown;
    if ((!follow && !release) || !canInject())
        return;
    if (follow) {
        const QPoint s = MapToScreen(point.x, point.y);
        m_injector.moveTo(s.x(), s.y());
    }
    if (point.event == EventDown && follow && !m_leftDown) {
        m_injector.leftButton(true);
        m_leftDown = true;
    } else if (release) {
        releaseLeft();
    }
}

void TouchInput::InjectWheel(int direction)
{
    if (!canInject())
        return;
    releaseLeft();
    m_injector.wheel(direction == WheelDown ? -1 : 1);
}

void TouchInput::InjectCtrlShiftN()
{
    if (!canInject())
        return;
    releaseLeft();
    // A chord still held from the last gesture ends before the next starts.
    releaseChord();
    for (int k : ChordKeys)
        m_injector.key(k, true);
    m_chordDown = true;
    // Only this chord's own hold ends it.
    QTimer::singleShot(ChordHoldMs, this, [this, chord = ++m_chords] {
        if (chord == m_chords)
            releaseChord();
    });
}

void TouchInput::releaseLeft()
{
    if (!std::exchange(m_leftDown, false))
        return;
    m_injector.leftButton(false);
}

void TouchInput::releaseChord()
{
    if (!std::exchange(m_chordDown, false))
        return;
    for (int k : ChordKeys)
        m_injector.key(k, false);
}

bool TouchInput::canInject()
{
    const QString why = m_injector.unavailable();
    if (why.isEmpty())
        return true;
    if (!std::exchange(m_toldNoInput, true) && note)
        note(why);
    return false;
}

} // namespace qvx::touchview
