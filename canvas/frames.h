#pragma once

#include <QtGlobal>
#include <array>

namespace qvx::canvas {

// The report protocols of "Cmd Protocol:", by item index.
enum class Protocol { Hvn = 0, Zt = 1, MtkCy = 2, InnoluxCy = 3 };

constexpr int FrameBufferSize = 512;
using FrameBuffer = std::array<quint8, FrameBufferSize>;
constexpr int MaxPoints = 10;

// 2 down, 3 move, 4 up, as the drawing stores them.
enum PointEvent { EventNone = 0, EventDown = 2, EventMove = 3, EventUp = 4 };

// What the parsers keep from one frame to the next; the drawing resets the
// touching flags at each connection start and sets ClearOnRelease (gesture 10).
struct TouchState {
    std::array<quint8, MaxPoints> TouchingFlags{};
    int FingerState = 0; // fingers drawn: 0 none, 1 strokes, 2 discs
    bool MultiTouch = false;
    bool ClearOnRelease = false;
    // Options the parsers read: "Single Point" and the hidden "Two Line mode".
    bool SinglePoint = false;
    bool TwoLineMode = false;
};

// What a parsed frame asks of the drawing.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // x, y and width are ignored for an up event.
    virtual void StoreTouchPoint(int index, quint16 x, quint16 y, quint16 width, int event) = 0;
    virtual void HandleGesture(int code, int x, int y) = 0;
    // All eight key indicators, bit 0 the rightmost.
    virtual void ShowKeys(quint8 bits) = 0;
    // Only the colours of the four keys of a ZT module (bits 0 to 3).
    virtual void ShowZtKeys(quint8 bits) = 0;
    virtual void ClearCanvas() = 0;
    // The X, Y and W read-outs of point 1 or 2 (index 0 or 1).
    virtual void ShowPoint(int index, int x, int y, int width) = 0;
};

// Each parser reads at most the protocol's frame length from frame.
using ParserProc = void (*)(const quint8 *frame, TouchState &state, FrameSink &sink);

struct ProtocolInfo {
    int frameLength;
    quint8 frameRegister;
    ParserProc parser;
};

// Any index past the list reads "HVN" frames, as "Innolux CY" does.
ProtocolInfo protocolInfo(int index);

void ParseHvnFrame(const quint8 *frame, TouchState &state, FrameSink &sink);
void ParseZtFrame(const quint8 *frame, TouchState &state, FrameSink &sink);
void ParseMtkCyFrame(const quint8 *frame, TouchState &state, FrameSink &sink);

// The gesture code of an MTK CY gesture report's kind and direction bytes; 0 for none.
int mtkCyGesture(quint8 kind, quint8 direction);

} // namespace qvx::canvas
