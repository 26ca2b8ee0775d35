#include "profiles/panelprofile.h"
#include "touchview/touchdrawing.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::touchview;

namespace {

// A drawing over a profile of the given resolution, with white images.
struct Canvas {
    profiles::PanelProfile profile;
    profiles::PanelGeometry geometry;
    TouchDrawing drawing{profile, geometry};
    SlotTouchState state;

    explicit Canvas(int xres = 360, int yres = 225)
    {
        geometry.XRes = xres;
        geometry.YRes = yres;
        for (int slot = 0; slot < TouchDrawing::Slots; ++slot) {
            drawing.setBrush(slot, Colour::White);
            drawing.ClearCanvas(slot);
        }
        state.ResetTouchPoints();
    }
    // Point 1 of slot 0 at a sensor position with an event.
    void event(int event, float x, float y, int width = 0, int slot = 0)
    {
        TouchPoint &p = state.points[0];
        p.active = 1;
        p.event = event;
        if (event != EventUp) {
            p.x = x;
            p.y = y;
            p.width = width;
        }
        drawing.DrawTouchPoint(p, 0, slot);
    }
    QColor at(int x, int y, int slot = 0) { return drawing.image(slot).pixelColor(x, y); }
    // Pixels of the point's colour in column x.
    int redIn(int x, int slot = 0)
    {
        int n = 0;
        for (int y = 0; y < drawing.image(slot).height(); ++y)
            n += at(x, y, slot) == QColor(Qt::red);
        return n;
    }
};

} // namespace

TEST(TouchDrawing, MapsSensorPositionsToImagePixels)
{
    const struct {
        int xres, yres;
        float x, y;
        bool topDown;
        QPoint want;
    } cases[] = {
        {720, 450, 100, 100, true, {50, 50}},
        {720, 450, 100, 100, false, {50, 175}},
        // The scale is a single float: 1024 / 360 rounds just above 2.8444.
        {1024, 640, 512, 0, true, {179, 0}},
        {360, 225, 360, 225, true, {360, 225}},
    };
    for (const auto &c : cases) {
        Canvas k(c.xres, c.yres);
        k.drawing.options.TopDownMap = c.topDown;
        EXPECT_EQ(k.drawing.MapToCanvas(0, c.x, c.y), c.want) << c.xres << " " << c.x;
    }

    // A resolution of 0 falls back to channels x 32.
    Canvas k(0, 0);
    k.profile.PanelCfg.setByte(profiles::CfgAt::XCh, 45);
    k.profile.PanelCfg.setByte(profiles::CfgAt::YCh, 45);
    EXPECT_EQ(k.drawing.MapToCanvas(0, 400, 0), QPoint(100, 0));
    // A bar sensor with X and Y exchanged swaps the resolutions, without the fallback.
    k.geometry.XRes = 450;
    k.geometry.YRes = 720;
    k.profile.DeviceCfg.SensorType = 1;
    k.profile.PanelCfg.setBits(profiles::CfgAt::ModeBits, profiles::CfgBit::XYExchange, 1, 1);
    EXPECT_EQ(k.drawing.MapToCanvas(0, 100, 100), QPoint(50, 50));

    // No resolution and no channels (the eight-key module): the scale is 0,
    // and a position maps to the image's edge, not to a number from 0 / 0.
    for (const bool topDown : {true, false}) {
        Canvas keys(0, 0);
        keys.drawing.options.TopDownMap = topDown;
        EXPECT_EQ(keys.drawing.MapToCanvas(0, 0, 0), QPoint(0, topDown ? 0 : 225)) << topDown;
        EXPECT_EQ(keys.drawing.MapToCanvas(0, 17, 9), QPoint(0, topDown ? 0 : 225)) << topDown;
    }

    // PS/2 and UART move in image pixels; the geometry stays as it was.
    Canvas r(2000, 2000);
    r.profile.DeviceCfg.Output = Output::Uart;
    EXPECT_EQ(r.drawing.MapToCanvas(0, 100, 50), QPoint(100, 50));
    EXPECT_EQ(r.geometry.XRes, 2000);
    // Each image maps by its own size.
    r.drawing.setCanvasSize(540, 324);
    EXPECT_EQ(r.drawing.MapToCanvas(TouchDrawing::CanvasSlot, 500, 300), QPoint(500, 300));
}

TEST(TouchDrawing, StrokesJoinSuccessivePointsUnlessLineModeIsOff)
{
    Canvas k;
    k.event(EventDown, 100, 100);
    k.event(EventMove, 200, 100);
    EXPECT_EQ(k.at(150, 100), QColor(Qt::red)); // the stroke's middle
    k.event(EventUp, 0, 0);
    EXPECT_EQ(k.at(250, 100), QColor(Qt::white));

    Canvas apart;
    apart.drawing.options.LineMode = false;
    apart.event(EventDown, 100, 50);
    apart.event(EventMove, 200, 50);
    EXPECT_EQ(apart.at(150, 50), QColor(Qt::white));
    EXPECT_EQ(apart.at(100, 50), QColor(Qt::red));
    EXPECT_EQ(apart.at(200, 50), QColor(Qt::red));
}

// Frames dropped mid-stroke: the finger's next point starts a line again,
// so no line is drawn where the finger's path was never read.
TEST(TouchDrawing, ALineStartsAgainAfterDroppedFrames)
{
    Canvas k;
    k.event(EventDown, 100, 100);
    k.event(EventMove, 150, 100);
    k.state.points[0].restart = true;
    k.event(EventMove, 250, 100);
    k.event(EventMove, 300, 100);
    EXPECT_EQ(k.at(125, 100), QColor(Qt::red));
    EXPECT_EQ(k.at(200, 100), QColor(Qt::white));
    EXPECT_EQ(k.at(275, 100), QColor(Qt::red));
}

TEST(TouchDrawing, DownAndUpMarksRingThePoint)
{
    Canvas k;
    k.drawing.options.DownUpMark = true;
    k.event(EventDown, 100, 100);
    EXPECT_EQ(k.at(100 + 6, 100), QColor(Qt::red));   // outer ring in the point's colour
    EXPECT_EQ(k.at(100 + 3, 100), QColor(Qt::black)); // inner ring black at a touch-down
    EXPECT_EQ(k.at(100, 100), QColor(Qt::white));     // filled with the brush
    k.event(EventMove, 150, 100);
    k.event(EventUp, 0, 0);
    EXPECT_EQ(k.at(150 + 6, 100), QColor(Qt::red));
    EXPECT_EQ(k.at(150 + 3, 100), QColor(Qt::white)); // white at the lift
}

TEST(TouchDrawing, PenWidthFollowsTheTouchWidthWithTheBrush)
{
    const struct {
        bool brush;
        int width;
        int pixels;
    } cases[] = {{false, 40, 4}, {true, 0, 1}, {true, 40, 3}, {true, 255, 16}};
    for (const auto &c : cases) {
        Canvas k;
        k.drawing.options.BrushEnabled = c.brush;
        k.drawing.options.BrushNumber = 4;
        k.event(EventDown, 50, 100, c.width);
        k.event(EventMove, 250, 100, c.width);
        EXPECT_EQ(k.redIn(150), c.pixels) << c.brush << " " << c.width;
    }
}

TEST(TouchDrawing, KeyIndicatorsAndClearingFollowTheBrush)
{
    Canvas k;
    k.drawing.takeChanges();
    k.drawing.SetKeyShapeColor(3, 1, true);
    EXPECT_TRUE(k.drawing.keyPressed(1, 3));
    EXPECT_FALSE(k.drawing.keyPressed(0, 3));
    k.drawing.SetKeyShapeColor(9, 1, true); // no such key: nothing
    k.drawing.SetKeyShapeColor(1, 5, true); // no such slot
    EXPECT_EQ(k.drawing.takeChanges(), TouchDrawing::KeysBit);

    // The brushes start black; a stop makes a slot's white.
    profiles::PanelProfile profile;
    profiles::PanelGeometry geometry;
    TouchDrawing fresh(profile, geometry);
    fresh.ClearCanvas(2);
    EXPECT_EQ(fresh.image(2).pixelColor(180, 112), QColor(Qt::black));
    fresh.setBrush(2, Colour::White);
    fresh.ClearCanvas(2);
    EXPECT_EQ(fresh.image(2).pixelColor(180, 112), QColor(Qt::white));
    EXPECT_EQ(fresh.takeChanges(), 1u << 2);
}

TEST(TouchDrawing, RelativeMovesStopAtTheImageEdge)
{
    Canvas k;
    k.profile.DeviceCfg.Output = Output::Ps2;
    TouchPoint &p = k.state.points[0];
    k.drawing.ApplyRelativeMove(p, 100, 50, true, 0);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.event, EventUp); // a relative move keeps the event
    EXPECT_EQ(k.at(50, 25), QColor(Qt::red));
    k.drawing.ApplyRelativeMove(p, 255, 255, true, 0);
    EXPECT_EQ(p.x, 355);
    k.drawing.ApplyRelativeMove(p, 255, 255, true, 0);
    EXPECT_EQ(p.x, 360);
    EXPECT_EQ(p.y, 225);
    k.drawing.ApplyRelativeMove(p, -500, -500, false, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(k.drawing.pointTexts()[0].x, 0);
}

TEST(TouchDrawing, PointRowsReplaceTheStrokesWhileTheLogIsOn)
{
    Canvas k;
    QList<std::pair<int, QStringList>> rows;
    k.drawing.rows.ExcelPointLog = true;
    k.drawing.rows.CurrentThreshold = 42;
    k.drawing.rows.writeRow = [&](int row, const QStringList &cells) { rows.append({row, cells}); };
    k.drawing.now = [] { return QTime(9, 5, 7); };
    k.event(EventDown, 100, 100);
    k.event(EventMove, 150.7f, 120);
    k.event(EventMove, 200, 130);
    k.event(EventUp, 0, 0);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].first, 2);
    EXPECT_EQ(rows[1].second, (QStringList{"09:05:07", "150", "120", "42"}));
    EXPECT_EQ(rows[3].first, 5);
    EXPECT_EQ(k.drawing.rows.ExcelPointCount, 4);
    EXPECT_EQ(k.drawing.rows.LastPointX, 200);
    EXPECT_EQ(k.drawing.rows.LastPointY, 130);
    EXPECT_EQ(k.redIn(150), 0); // nothing drawn
}

TEST(TouchDrawing, PointFileTakesOneRecordPerEvent)
{
    Canvas k;
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    k.drawing.RecordFile = &file;
    k.drawing.writeToFile = true;
    k.event(EventDown, 7, 42);
    k.event(EventMove, 123, 1500);
    k.event(EventUp, 0, 0);
    EXPECT_EQ(file.data(), QByteArray("  7  42\r\n123 999\r\n123 999\r\n"));
    EXPECT_EQ(k.drawing.rows.LastPointY, 1500);
}
