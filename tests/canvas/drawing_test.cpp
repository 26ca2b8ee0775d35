/*
 * Checks the drawing canvas by feeding touch points, gestures and key bits straight into a Canvas,
 * then reading back its image pixels, pen, guide and key state, the texts it reports and the input
 * events a recording injector collects. The fixture hands the canvas its options, a 1920 by 1080
 * recording injector, a manual clock and a message sink. Tests change options between calls and
 * expect the canvas to follow from the next call. SetUp fits a 480 by 480 sensor and resets the
 * touch state, and black stands for an empty canvas.
 */
#include "canvas/drawing.h"
#include "platform/clock.h"
#include "platform/ui/inputinjector.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::canvas;
using namespace qvx::canvas::Colour;

namespace {

struct CanvasFixture : ::testing::Test {
    CanvasOptions options;
    platform::RecordingInjector injector{QSize(1920, 1080)};
    platform::ManualClock clock;
    QStringList messages;
    // Must stay below the members it is given, because members are constructed in declaration
    // order; the lambda appends every reported text to messages.
    Canvas canvas{options, injector, clock, [this](const QString &t) { messages << t; }};

    // One sensor unit is one pixel unless told otherwise.
    void SetUp() override
    {
        canvas.fit(480, 480);
        canvas.ResetTouchState();
    }
    QRgb at(int x, int y) const { return canvas.image().pixel(x, y); }
    // The colour within a pixel of (x, y): thin lines round to either side.
    bool nearby(int x, int y, QRgb colour) const
    {
        // Scans the 3 by 3 block centred on (x, y) and returns at the first match.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (at(x + dx, y + dy) == colour)
                    return true;
        return false;
    }
    void touch(int index, int x, int y, int event, int width = 0)
    {
        canvas.StoreTouchPoint(index, quint16(x), quint16(y), quint16(width), event);
    }
};

} // namespace

TEST(CanvasFit, FitsTheResolutionsAspect)
{
    // The area is a 480-pixel square at (8, 8), shrunk to the sensor's aspect and centred: 2048 by
    // 1536 gives 480 by 360 moved down (480 - 360) / 2 = 60 to y 68, 600 by 1000 gives a width of
    // 480 * 600 / 1000 = 288 at x 8 + 96 = 104, and a zero side keeps the full square.
    struct {
        int resX, resY;
        QRect geometry;
    } cases[] = {
        {2048, 1536, {8, 68, 480, 360}},
        {600, 1000, {104, 8, 288, 480}},
        {1000, 1000, {8, 8, 480, 480}},
        {0, 1000, {8, 8, 480, 480}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fitCanvas(c.resX, c.resY), c.geometry) << c.resX << " x " << c.resY;
}

TEST_F(CanvasFixture, MappingFollowsTopDownAndNeverDividesByZero)
{
    // A 480 by 360 canvas: 1024 maps to 1024 * 480 / 2048 = 240 and 768 to 768 * 360 / 1536 = 180,
    // while 2047 gives 479.76, truncated to 479 so the last unit stays inside.
    canvas.fit(2048, 1536);
    EXPECT_EQ(canvas.MapToCanvas(1024, 768), QPoint(240, 180));
    EXPECT_EQ(canvas.MapToCanvas(2047, 0), QPoint(479, 0));
    // With the option off the y axis flips, sensor 0 landing on the height 360 and 1536 on 0, and
    // the screen mapping flips the same way, so (2048, 0) reaches the far corner 1920, 1080.
    options.TopDownMapping = false;
    EXPECT_EQ(canvas.MapToCanvas(0, 0), QPoint(0, 360));
    EXPECT_EQ(canvas.MapToCanvas(0, 1536), QPoint(0, 0));
    EXPECT_EQ(canvas.MapToScreen(0, 1536), QPoint(0, 0));
    EXPECT_EQ(canvas.MapToScreen(2048, 0), QPoint(1920, 1080));
    // A zero-sized sensor makes both mappings return the origin instead of dividing by zero.
    canvas.fit(0, 0);
    EXPECT_EQ(canvas.MapToCanvas(100, 100), QPoint(0, 0));
    EXPECT_EQ(canvas.MapToScreen(100, 100), QPoint(0, 0));
}

TEST_F(CanvasFixture, PenWidthComesFromTheBrush)
{
    struct {
        bool brush;
        int number;
        int width;
        int pen;
    } cases[] = {{true, 1, 200, 101},
                 {true, 1, 0, 1},
                 {false, 1, 200, 4},
                 {true, 0, 7, 8},
                 {true, 40, 255, 1}};
    // With the brush on, number 1 turns width 200 into 101 and width 0 into 1, number 0 turns 7
    // into 8, and number 40 gives 1 even at width 255; with the brush off width 200 gives 4.
    for (const auto &c : cases) {
        options.BrushEnabled = c.brush;
        options.BrushNumber = c.number;
        touch(0, 10, 10, EventDown, c.width);
        EXPECT_EQ(canvas.penWidth(), c.pen) << c.brush << " " << c.number << " " << c.width;
    }
}

TEST_F(CanvasFixture, OneFingerDrawsLinesInThePointsColour)
{
    // Set by hand here, as the frame parsers would set it; state 1 makes moves draw line segments.
    canvas.state().FingerState = 1;
    touch(0, 100, 100, EventDown);
    touch(0, 200, 100, EventMove);
    touch(1, 100, 300, EventDown);
    touch(1, 100, 400, EventMove);
    // Point 0 draws in red, point 1 in blue, and a pixel 10 off the line keeps the empty canvas
    // colour.
    EXPECT_EQ(at(150, 100), Red);
    EXPECT_EQ(at(150, 110), Black);
    EXPECT_EQ(at(100, 350), Blue);
    // Without line mode every segment starts where it ends: nothing shows.
    options.LineMode = false;
    touch(0, 300, 100, EventMove);
    EXPECT_EQ(at(250, 100), Black);
    // No finger state, no segment.
    options.LineMode = true;
    canvas.state().FingerState = 0;
    touch(0, 400, 100, EventMove);
    EXPECT_EQ(at(350, 100), Black);
}

// Frames dropped mid-stroke: no line runs across them.
TEST_F(CanvasFixture, ALineStartsAgainAfterDroppedFrames)
{
    canvas.state().FingerState = 1;
    touch(0, 100, 100, EventDown);
    touch(0, 150, 100, EventMove);
    // The gap between 150 and 250 stays black at 200, while segments on both sides of the break
    // are drawn.
    canvas.BreakLines();
    touch(0, 250, 100, EventMove);
    touch(0, 300, 100, EventMove);
    EXPECT_EQ(at(125, 100), Red);
    EXPECT_EQ(at(200, 100), Black);
    EXPECT_EQ(at(275, 100), Red);
}

TEST_F(CanvasFixture, TwoFingersDrawDiscsThatFollowThem)
{
    // In state 2 points 0 and 1 each get a filled disc of DiscRadius; the pixel DiscRadius - 4 to
    // the right shows the fill reaches near its edge.
    canvas.state().FingerState = 2;
    touch(0, 100, 100, EventDown);
    touch(1, 300, 300, EventDown);
    EXPECT_EQ(at(100, 100), Red);
    EXPECT_EQ(at(100 + Canvas::DiscRadius - 4, 100), Red);
    EXPECT_EQ(at(300, 300), Blue);
    // A move erases the old disc before drawing the new one, so 100, 100 goes back to black.
    touch(0, 200, 100, EventMove);
    EXPECT_EQ(at(100, 100), Black);
    EXPECT_EQ(at(200, 100), Red);
    // A finger that lifts takes its disc with it; the other stays.
    touch(1, 0, 0, EventUp);
    EXPECT_EQ(at(300, 300), Black);
    EXPECT_EQ(at(200, 100), Red);
    // Other points draw nothing in this state.
    touch(2, 400, 400, EventDown);
    EXPECT_EQ(at(400, 400), Black);
}

TEST_F(CanvasFixture, FirstDiscEraseAfterStartIsAroundTheOrigin)
{
    canvas.state().FingerState = 1;
    touch(0, 0, 0, EventDown);
    touch(0, 10, 0, EventMove);
    ASSERT_EQ(at(5, 0), Red);
    // Switching to discs, the first move's erase covers the origin and takes the red at 5, 0 with
    // it.
    canvas.state().FingerState = 2;
    touch(0, 200, 200, EventMove);
    EXPECT_EQ(at(5, 0), Black);
}

TEST_F(CanvasFixture, TwoLineModeDrawsLinesInPlaceOfDiscs)
{
    options.TwoLineMode = true;
    canvas.state().FingerState = 2;
    touch(0, 100, 100, EventDown);
    touch(0, 200, 100, EventMove);
    EXPECT_EQ(at(150, 100), Red);
    // With TwoLineMode two fingers draw segments; the pixel 10 below the end stays black, so no
    // disc was painted there.
    EXPECT_EQ(at(200, 100 + 10), Black);
}

TEST_F(CanvasFixture, DownAndUpMarks)
{
    options.DownUpMark = true;
    canvas.state().FingerState = 1;
    touch(0, 100, 100, EventDown);
    EXPECT_EQ(at(100 - 7, 100), Red); // outer ring in the point's colour
    EXPECT_EQ(at(100, 100), Black);
    touch(0, 200, 200, EventMove);
    // The up carries 0, 0, yet its mark lands at 200, 200, where the point last was.
    touch(0, 0, 0, EventUp);
    EXPECT_EQ(at(200 - 7, 200), Red);
    EXPECT_EQ(at(200, 200), Black);
    EXPECT_EQ(at(200 - 3, 200), White); // the up mark's inner ring
}

TEST_F(CanvasFixture, ClearCanvasLeavesBlackAndKeepsThePen)
{
    canvas.state().FingerState = 1;
    touch(0, 100, 100, EventDown);
    touch(0, 200, 100, EventMove);
    // The image goes black while the pen keeps the red point 0 set.
    canvas.ClearCanvas();
    EXPECT_EQ(at(150, 100), Black);
    EXPECT_EQ(canvas.penColour(), Red);
}

TEST_F(CanvasFixture, KeysLightTheirIndicators)
{
    // Bit n lights key n: 0x81 turns keys 0 and 7 lime with a 16-pixel pen and the rest white.
    canvas.ShowKeys(0x81);
    EXPECT_EQ(canvas.key(0), (KeyPen{Lime, 16}));
    EXPECT_EQ(canvas.key(1), (KeyPen{White, 16}));
    EXPECT_EQ(canvas.key(7), (KeyPen{Lime, 16}));
    // 0x02 lights key 1 and puts key 0 back to white, while key 7 keeps its lime from the earlier
    // call.
    canvas.ShowZtKeys(0x02);
    EXPECT_EQ(canvas.key(0), (KeyPen{White, 16}));
    EXPECT_EQ(canvas.key(1), (KeyPen{Lime, 16}));
    EXPECT_EQ(canvas.key(7), (KeyPen{Lime, 16}));
    // ZT keys change colours only.
    Canvas fresh{options, injector, clock, [](const QString &) {}};
    // A fresh canvas starts its key pens at width 1, and ShowZtKeys leaves that width as it is.
    fresh.ShowZtKeys(0x01);
    EXPECT_EQ(fresh.key(0), (KeyPen{Lime, 1}));
}

TEST_F(CanvasFixture, GesturesInjectOnlyWithMouseInput)
{
    // Every code from 0 to 31 goes through with MouseInput off: nothing is injected or reported,
    // yet the clear on release still gets armed.
    for (int code = 0; code < 32; ++code)
        canvas.HandleGesture(code, 240, 240);
    EXPECT_TRUE(injector.events.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(canvas.state().ClearOnRelease);
}

TEST_F(CanvasFixture, GestureTable)
{
    // Canvas point 240, 240 is the middle of the square, so it maps to the screen's middle 960,
    // 540; a tap is a move, a left press, the same move and a left release.
    options.MouseInput = true;
    const QString click[] = {"move 960,540", "left down", "move 960,540", "left up"};
    struct {
        int code;
        const char *text;
        QStringList events;
    } cases[] = {
        {1, "Gesture: Tap", QStringList(std::begin(click), std::end(click))},
        {2, "Gesture: Double Tap",
         QStringList(std::begin(click), std::end(click)) +
             QStringList(std::begin(click), std::end(click))},
        {3, "Gesture: Slide Up", {"left up", "wheel 1"}},
        {4, "Gesture: Slide Down", {"left up", "wheel -1"}},
        {5, "Gesture: Slide Left", {"left up", "wheel 1"}},
        {6, "Gesture: Slide Right", {"left up", "wheel -1"}},
        {7, "Gesture: Two Finger Slide Up", {"left up", "wheel 1"}},
        {8, "Gesture: Two Finger Slide Down", {"left up", "wheel -1"}},
        {9, "Gesture: Two Finger Slide Left", {}},
        {10,
         "Gesture: Two Finger Slide Right",
         {"left up", "key Control down", "key Shift down", "key N down", "key Control up",
          "key Shift up", "key N up"}},
        {11, "Gesture: Pinch In", {"left up", "wheel -1"}},
        {12, "Gesture: Pinch Out", {"left up", "wheel 1"}},
        {13, "Gesture: Rotate CW", {"left up", "wheel 1"}},
        {14, "Gesture: Rotate CCW", {"left up", "wheel -1"}},
        {0, nullptr, {}},
        {15, nullptr, {}},
        {31, nullptr, {}},
    };
    // Each case starts from empty lists; codes 0, 15 and 31 report and inject nothing.
    for (const auto &c : cases) {
        injector.events.clear();
        messages.clear();
        canvas.HandleGesture(c.code, 240, 240);
        EXPECT_EQ(injector.events, c.events) << c.code;
        EXPECT_EQ(messages, c.text ? QStringList{c.text} : QStringList()) << c.code;
    }
    // Totalled over the whole table, so no other gesture adds any sleep.
    EXPECT_EQ(clock.sleptMs(), 10); // the chord's pause
}

TEST_F(CanvasFixture, HandWritingMovesTheCursorWithPointOne)
{
    options.MouseInput = true;
    canvas.fit(2048, 1536);
    // 1024, 768 is the sensor's middle and becomes the move to 960, 540; HandWriting is on without
    // being set, and point 1's down adds no event.
    touch(0, 1024, 768, EventDown);
    touch(1, 0, 0, EventDown);
    EXPECT_EQ(injector.events, QStringList({"move 960,540"}));
    options.HandWriting = false;
    touch(0, 0, 0, EventMove);
    EXPECT_EQ(injector.events.size(), 1);
}

TEST_F(CanvasFixture, WithoutInputTheWindowIsToldOnce)
{
    // An injector with no screen size and a failure text, so every injection fails.
    platform::RecordingInjector none{QSize(), QStringLiteral("no input here")};
    Canvas c{options, none, clock, [this](const QString &t) { messages << t; }};
    c.fit(480, 480);
    c.ResetTouchState();
    options.MouseInput = true;
    c.StoreTouchPoint(0, 10, 10, 0, EventDown);
    c.HandleGesture(3, 0, 0);
    // The failure text is reported once, ahead of the gesture's own name, and no event is
    // recorded.
    EXPECT_EQ(messages, QStringList({"no input here", "Gesture: Slide Up"}));
    EXPECT_TRUE(none.events.isEmpty());
}

TEST_F(CanvasFixture, GuideLinesFollowTheStrokesSlope)
{
    options.GuideLine = true;
    canvas.state().FingerState = 1;
    touch(0, 100, 100, EventDown);
    touch(0, 110, 120, EventMove);
    touch(0, 120, 140, EventMove);
    touch(0, 0, 0, EventUp);
    // The stroke climbs 40 pixels over 20, so the slope is 40 / 20 = 2 and the guide ends at the
    // last x, 120; the up then sleeps 300 ms on the clock.
    EXPECT_FLOAT_EQ(canvas.guide().slope, 2.0f);
    EXPECT_FLOAT_EQ(canvas.guide().endX, 120.0f);
    EXPECT_EQ(clock.sleptMs(), 300);
    EXPECT_NE(at(110, 120), Black);
}

TEST_F(CanvasFixture, GuideBluesLieAPitchShareAside)
{
    // 120 pixels per sensor unit: a pitch of 5 puts the blues 24 pixels off.
    canvas.fit(4, 4);
    options.GuideLine = true;
    // FingerState 0 still produces a guide; the points map to 0, 120 and 240 on both axes, so the
    // green runs along the diagonal.
    canvas.state().FingerState = 0;
    touch(0, 0, 0, EventDown);
    touch(0, 1, 1, EventMove);
    touch(0, 2, 2, EventMove);
    touch(0, 0, 0, EventUp);
    EXPECT_EQ(at(120, 120), Green);
    // The blues sit perpendicular to the slope-1 guide, 24 / sqrt 2 = 16.97, truncated to 16 per
    // axis: (136, 104) and (104, 136); half that offset must hold no blue.
    const int off = int(24 / std::sqrt(2.0));
    EXPECT_TRUE(nearby(120 + off, 120 - off, Blue));
    EXPECT_TRUE(nearby(120 - off, 120 + off, Blue));
    EXPECT_FALSE(nearby(120 + off / 2, 120 - off / 2, Blue));
}

TEST_F(CanvasFixture, FlatOrMotionlessStrokesGetNoGuide)
{
    options.GuideLine = true;
    touch(0, 100, 100, EventDown);
    touch(0, 110, 100, EventMove);
    touch(0, 0, 0, EventUp);
    // A flat stroke and a motionless tap both leave slope 0, and with no guide nothing sleeps.
    EXPECT_EQ(canvas.guide().slope, 0.0f);
    touch(0, 100, 100, EventDown);
    touch(0, 0, 0, EventUp);
    EXPECT_EQ(canvas.guide().slope, 0.0f);
    EXPECT_EQ(clock.sleptMs(), 0);
}
