#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>

namespace qvx::emulator {

// One thing a finger, a key or the controller's gesture engine does, at a
// time in milliseconds from the start of reporting, in sensor units.
struct TouchEvent {
    enum Kind { Down, Move, Up, KeyDown, KeyUp, Gesture };
    static constexpr int KeepWidth = -1;

    qint64 ms = 0;
    Kind kind = Down;
    int finger = 0; // 0 or 1
    int x = 0;
    int y = 0;
    int width = KeepWidth; // a down or move without one keeps the finger's width
    int key = 0;           // 0 to 7
    int gesture = 0;       // 1 to 31

    bool operator==(const TouchEvent &) const = default;
};

// What the emulated modules do, module by module (index 0 is module 1), each
// module's events in time order. A repeating script starts again every
// repeatMs.
struct TouchScript {
    static constexpr int Modules = 8;
    static constexpr int MaxCoordinate = 2047; // 11 bits, as the absolute frames carry them
    static constexpr int MaxWidth = 255;
    static constexpr int MaxGesture = 31;
    static constexpr int Keys = 8;
    static constexpr qint64 MaxMs = 24LL * 3600 * 1000;

    std::array<QList<TouchEvent>, Modules> modules;
    qint64 repeatMs = 0; // 0: plays once
};

struct TouchScriptParse {
    TouchScript script;
    QString error; // "line N: why"; then script is empty
};

// One event a line; '#' starts a comment, blank lines are skipped:
//   <module 1-8> <ms> down|move|up <finger 1|2> <x> <y> [width]
//   <module> <ms> key <0-7> down|up
//   <module> <ms> gesture <code>
// The first malformed line refuses the whole text.
TouchScriptParse parseTouchScript(QByteArrayView text);

// The figure a module draws when nobody scripted it: strokes over the whole
// sensor of width x height units, two fingers at once and a key press,
// repeating.
QList<TouchEvent> demoFigure(int width, int height);
constexpr qint64 DemoFigureMs = 6000;
// A module drawing the demo figure first waits this long after its reporting
// starts, as an operator looks at the verdict before touching.
constexpr qint64 DemoStartMs = 3000;

} // namespace qvx::emulator
