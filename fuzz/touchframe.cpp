// Touch frames as the station parses and draws them: any bytes, in any of
// the outputs, keep the parser's state within its bounds and draw only on
// the slot's own image.

#include "touchview/touchframe.h"
#include "fuzz/fuzzing.h"
#include "profiles/panelprofile.h"
#include "touchview/touchdrawing.h"

using namespace qvx;
using namespace qvx::touchview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the output, the PS/2 layout and the resolution.
    const uint8_t choice = data[0];
    profiles::PanelProfile profile;
    profile.DeviceCfg.Output = choice % 3;
    profiles::PanelGeometry geometry{20, 12, 0, (choice >> 2) * 37, (choice >> 3) * 11};
    TouchDrawing drawing(profile, geometry);
    drawing.options.BrushEnabled = choice & 0x40;
    drawing.options.DownUpMark = choice & 0x80;
    drawing.options.TopDownMap = choice & 0x20;
    const FrameFormat format{profile.DeviceCfg.Output, bool(choice & 0x10)};
    SlotTouchState state;
    state.slot = 1;
    state.ResetTouchPoints();
    const QImage untouched = drawing.image(2);
    // Ten bytes a frame, as the reading thread hands them over.
    for (size_t at = 1; at < size; at += 10) {
        const int length = int(std::min<size_t>(10, size - at));
        ParseHvnFrame(data + at, length, format, state, drawing);
        FUZZ_CHECK(state.uartState >= 0 && state.uartState < 3);
        for (const TouchPoint &p : state.points)
            FUZZ_CHECK(p.event == EventDown || p.event == EventMove || p.event == EventUp);
        if (format.output != Output::Raw) {
            const TouchPoint &p = state.points[0];
            FUZZ_CHECK(p.x >= 0 && p.x <= TouchDrawing::ImageWidth);
            FUZZ_CHECK(p.y >= 0 && p.y <= TouchDrawing::ImageHeight);
        }
    }
    FUZZ_CHECK(drawing.image(2) == untouched);
    return 0;
}
