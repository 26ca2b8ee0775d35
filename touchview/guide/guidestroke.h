#pragma once

#include <QLineF>
#include <array>
#include <optional>

namespace qvx::touchview {

// The straight-line fit of one stroke of point 1, in sensor units: the
// touch-down, the lift, and the moves summed in between.
struct GuideStroke {
    float startX = 0, startY = 0;
    float endX = 0, endY = 0;
    float slope = 0;
    float dx = 0, dy = 0; // summed moves; their averages once the stroke ended
    float count = 0;      // moves summed

    void GuideBegin(float x, float y);
    void GuideAccumulate(float moveX, float moveY);
    // Ends the stroke at the lift and fits its slope. False when there is
    // nothing to draw: no move at all (no direction to average) or slope 0.
    bool GuideEnd(float x, float y);
    // One event of point 1 at (x, y), previously at (prevX, prevY): a
    // touch-down begins, a lift ends, anything else is a move. True when the
    // lift leaves a line to draw.
    enum class Step { Down, Move, Up };
    bool TrackGuideStroke(Step step, float x, float y, float prevX, float prevY);
};

// The fitted line from the touch-down to the lift's x, then its two
// parallels 1/pitch sensor units to either side; none for slope 0 or a
// pitch that is not positive.
std::optional<std::array<QLineF, 3>> GuideLines(const GuideStroke &stroke, int sensorPitch);

} // namespace qvx::touchview
