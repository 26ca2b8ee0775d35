#pragma once

#include "touchview/touchframe.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

namespace qvx::platform {
class InputInjector;
}
namespace qvx::profiles {
struct PanelGeometry;
}

namespace qvx::touchview {

class TouchDrawing;

// With "Mouse Input" on, a module's touches drive the desktop: gestures
// turn the wheel or press Ctrl+Shift+N, and with "Hand Writing" point 1
// moves the pointer and holds the left button. Takes the drawing's gesture
// and point-1 hooks; runs on the window thread and never blocks it.
class TouchInput final : public QObject {
    Q_OBJECT
public:
    // How long the chord's keys stay down.
    static constexpr int ChordHoldMs = 10;

    TouchInput(TouchDrawing &drawing, const profiles::PanelGeometry &geometry,
               platform::InputInjector &injector, QObject *parent = nullptr);
    ~TouchInput() override;

    // A line for the message log (input that cannot be sent here, said once).
    std::function<void(const QString &)> note;

    void HandleGesture(int code);
    // Point 1 of any slot, after the drawing took it.
    void InjectMouseMove(const TouchPoint &point);
    // Sensor position to screen pixels; sensor y 0 is the bottom edge.
    QPoint MapToScreen(float x, float y) const;

private:
    void InjectWheel(int direction);
    void InjectCtrlShiftN();
    void releaseLeft();
    void releaseChord();
    // False where no input can be sent; says why once.
    bool canInject();

    TouchDrawing &m_drawing;
    const profiles::PanelGeometry &m_geometry;
    platform::InputInjector &m_injector;
    bool m_leftDown = false;  // only a button pressed here is released
    bool m_chordDown = false; // Ctrl, Shift and N are down until the hold ends
    quint64 m_chords = 0;
    bool m_toldNoInput = false;
};

} // namespace qvx::touchview
