/*
 * Fits a straight line to one stroke of point 1, then derives the guide lines from that fit.
 * TrackGuideStroke sends a down event to GuideBegin and each move to GuideAccumulate, which sums
 * the move vectors. An up event goes to GuideEnd, which averages those sums into a slope.
 * GuideLines then turns the finished stroke into the fitted line and two parallels.
 */
#include "touchview/guide/guidestroke.h"

#include <cmath>

namespace qvx::touchview {

void GuideStroke::GuideBegin(float x, float y)
{
    startX = x;
    startY = y;
    endX = endY = slope = dx = dy = count = 0;
}

void GuideStroke::GuideAccumulate(float moveX, float moveY)
{
    dx += moveX;
    dy += moveY;
    count += 1;
}

bool GuideStroke::GuideEnd(float x, float y)
{
    endX = x;
    endY = y;
    // A stroke without moves has no direction to average.
    if (count == 0) {
        slope = 0;
        return false;
    }
    // Averaging divides both sums by the same count, so it leaves dy/dx unchanged, and only the
    // averaged values remain in dx and dy.
    dx /= count;
    dy /= count;
    // A stroke with no x movement takes the averaged dy itself as its slope.
    slope = dx != 0 ? dy / dx : dy;
    return slope != 0;
}

bool GuideStroke::TrackGuideStroke(Step step, float x, float y, float prevX, float prevY)
{
    switch (step) {
    case Step::Down:
        GuideBegin(x, y);
        return false;
    case Step::Up:
        return GuideEnd(x, y);
    case Step::Move:
        break;
    }
    // Down and Up record only their positions. Every other event adds the step taken since the
    // previous position.
    GuideAccumulate(x - prevX, y - prevY);
    return false;
}

std::optional<std::array<QLineF, 3>> GuideLines(const GuideStroke &g, int sensorPitch)
{
    const float m = g.slope;
    if (m == 0 || !std::isfinite(m) || sensorPitch <= 0)
        return std::nullopt;
    const float r = 1.0f / float(sensorPitch);
    const float q = -1.0f / m; // the perpendicular
    const float yEnd = (g.endX - g.startX) * m + g.startY;
    // The offset of r along the perpendicular.
    const float s = r / std::sqrt(q * q + 1);
    const float t = q * s;
    return std::array<QLineF, 3>{QLineF(g.startX, g.startY, g.endX, yEnd),
                                 QLineF(g.startX + s, g.startY + t, g.endX + s, yEnd + t),
                                 QLineF(g.startX - s, g.startY - t, g.endX - s, yEnd - t)};
}

} // namespace qvx::touchview
