#pragma once

#include <QtGlobal>
#include <array>

namespace qvx::touchview {

// Point events.
enum PointEvent : qint32 { EventDown = 2, EventMove = 3, EventUp = 4 };

// Colours are 0x00BBGGRR.
namespace Colour {
constexpr quint32 Red = 0x0000FF, Green = 0x008000, Lime = 0x00FF00, Blue = 0xFF0000,
                  White = 0xFFFFFF, Black = 0;
} // namespace Colour

// The drawing state of one point of a reading slot.
struct TouchPoint {
    quint8 active = 0;  // set once an absolute frame stored the point; never cleared
    float x = 0, y = 0; // sensor units for absolute frames, image pixels for relative ones
    float prevX = 0, prevY = 0;
    qint32 width = 0;
    quint32 colour = Colour::Black;
    qint32 event = EventUp;
    bool restart = false; // frames before were dropped: the line starts again here
};

// What the parser keeps for one reading slot (0 to 3, 4 the canvas page):
// a gesture, a release clear or a UART packet of one module never touches
// another's.
struct SlotTouchState {
    static constexpr int Points = 10;

    int slot = 0;
    std::array<TouchPoint, Points> points;
    std::array<bool, Points> touching{}; // touching in the slot's previous frame
    bool gestureSkip = false;            // points are ignored until a frame with no finger
    bool clearOnRelease = false;         // clear the image at the next frame with no finger
    std::array<quint8, 3> uartPacket{};
    int uartState = 0;

    // Touching flags cleared; positions 0, event up, colours red, blue,
    // green, then black. Active flags and widths stay.
    void ResetTouchPoints();
};

// Where the parser's results go: the drawing of the slot images, the key
// indicators, the point texts and gestures.
class TouchSink {
public:
    virtual ~TouchSink() = default;
    // Key k (1 to 8) of the slot pressed or released.
    virtual void SetKeyShapeColor(int key, int slot, bool pressed) = 0;
    // A point event stored in point i of the slot's state: draw it.
    virtual void DrawTouchPoint(TouchPoint &point, int i, int slot) = 0;
    // A relative move of point 1 (PS/2 and UART outputs).
    virtual void ApplyRelativeMove(TouchPoint &point, int dx, int dy, bool pressed, int slot) = 0;
    virtual void ClearCanvas(int slot) = 0;
    // Gestures beyond the release clear, which the parser keeps itself.
    virtual void HandleGesture(int code, int slot) = 0;
    // The texts P1X, P1Y, P1W (point 0) or P2X, P2Y, P2W (point 1).
    virtual void ShowPointText(int point, int x, int y, int width) = 0;
};

// How the frames of a slot are laid out: the profile's output (0 absolute
// "RAW", 1 PS/2, 2 UART) and, for PS/2, where the packet starts.
struct FrameFormat {
    int output = 0;
    bool ps2Remote = true; // "Remote": the packet at frame byte 1; "Stream": at byte 0
};

// Output kinds.
namespace Output {
constexpr int Raw = 0, Ps2 = 1, Uart = 2;
}

// The gesture that clears the image at the next release.
constexpr int ClearGesture = 10;

// One frame of length bytes (missing bytes read as 0), on the window thread.
void ParseHvnFrame(const quint8 *frame, int length, const FrameFormat &format,
                   SlotTouchState &state, TouchSink &sink);

// Key indicators 1 to 8 from the key bits.
void ShowKeys(quint8 bits, int slot, TouchSink &sink);

// Movement of a PS/2 packet byte with its sign bit.
int Ps2Movement(quint8 byte, bool sign);

} // namespace qvx::touchview
