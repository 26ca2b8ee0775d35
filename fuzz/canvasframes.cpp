// Marquill's frames: a run of frames of one protocol, parsed and drawn on the
// canvas as the reading thread hands them over. The first byte picks the
// protocol, the next two the resolution; the rest are the frames.

#include "canvas/drawing.h"
#include "canvas/frames.h"
#include "fuzz/fuzzing.h"
#include "platform/clock.h"
#include "platform/ui/inputinjector.h"

using namespace qvx;
using namespace qvx::canvas;

namespace {

constexpr size_t SetupBytes = 3;

// Checks what each parser asks of the drawing, then draws it.
class CheckingSink final : public FrameSink {
public:
    CheckingSink(Canvas &canvas, int maxCoordinate) : m_canvas(canvas), m_max(maxCoordinate) {}
    void StoreTouchPoint(int index, quint16 x, quint16 y, quint16 width, int event) override
    {
        FUZZ_CHECK(index == 0 || index == 1);
        FUZZ_CHECK(event == EventDown || event == EventMove || event == EventUp);
        if (event != EventUp)
            FUZZ_CHECK(x <= m_max && y <= m_max && width <= 255);
        m_canvas.StoreTouchPoint(index, x, y, width, event);
    }
    void HandleGesture(int code, int x, int y) override
    {
        FUZZ_CHECK(code >= 1 && code <= 31);
        m_canvas.HandleGesture(code, x, y);
    }
    void ShowKeys(quint8 bits) override { m_canvas.ShowKeys(bits); }
    void ShowZtKeys(quint8 bits) override
    {
        FUZZ_CHECK(bits < 16);
        m_canvas.ShowZtKeys(bits);
    }
    void ClearCanvas() override { m_canvas.ClearCanvas(); }
    void ShowPoint(int index, int x, int y, int width) override
    {
        FUZZ_CHECK(index == 0 || index == 1);
        FUZZ_CHECK(x >= 0 && x <= m_max && y >= 0 && y <= m_max && width >= 0 && width <= 255);
        m_canvas.ShowPoint(index, x, y, width);
    }

private:
    Canvas &m_canvas;
    int m_max;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < SetupBytes)
        return 0;
    const int protocol = data[0] % 4;
    const ProtocolInfo info = protocolInfo(protocol);

    CanvasOptions options;
    options.MouseInput = data[1] & 1;
    options.GuideLine = data[1] & 2;
    options.DownUpMark = data[1] & 4;
    options.TwoLineMode = data[1] & 8;
    options.BrushEnabled = data[1] & 16;
    options.BrushNumber = data[1] >> 5;
    platform::RecordingInjector injector;
    platform::ManualClock clock;
    Canvas canvas(options, injector, clock, [](const QString &) {});
    canvas.fit(1 + data[2] * 8, 2048 - data[2] * 8);
    canvas.ResetTouchState();
    CheckingSink sink(canvas, protocol == int(Protocol::Zt) ? 0xFFFF : 2047);

    for (size_t at = SetupBytes; at < size; at += size_t(info.frameLength)) {
        FrameBuffer &frame = canvas.frameBuffer();
        const size_t n = std::min(size - at, size_t(info.frameLength));
        std::copy_n(data + at, n, frame.begin());
        info.parser(frame.data(), canvas.state(), sink);
        const TouchState &s = canvas.state();
        FUZZ_CHECK(s.FingerState >= 0 && s.FingerState <= 2);
        for (quint8 f : s.TouchingFlags)
            FUZZ_CHECK(f <= 1);
    }
    // A frame never reaches past the canvas's own pixels.
    FUZZ_CHECK(canvas.image().size() == QSize(Canvas::Size, Canvas::Size));
    return 0;
}
