#include "platform/ui/inputinjector.h"
#include "profiles/panelprofile.h"
#include "tests/support/waitfor.h"
#include "touchview/touchdrawing.h"
#include "touchview/ui/touchinput.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::touchview;
using qvxtest::waitFor;

namespace {

// An absolute frame: finger count and gesture code, then point 1 when it touches.
QByteArray frame(int fingers, int gesture = 0, int x = -1, int y = -1)
{
    QByteArray f(10, '\0');
    f[0] = char(gesture << 3 | fingers);
    if (x >= 0) {
        f[2] = char(0x80 | (x >> 8) << 4 | (y >> 8));
        f[3] = char(x & 0xFF);
        f[4] = char(y & 0xFF);
        f[5] = 40;
    }
    return f;
}

// The drawing of every slot with desktop input recorded; 720 x 450 sensor
// units map one to one onto the slot images' 360 x 225 at half scale.
struct InputFixture : ::testing::Test {
    profiles::PanelProfile profile;
    profiles::PanelGeometry geometry{20, 12, 0, 720, 450};
    TouchDrawing drawing{profile, geometry};
    platform::RecordingInjector injector{QSize(1920, 1080)};
    TouchInput input{drawing, geometry, injector};
    std::array<SlotTouchState, TouchDrawing::Slots> states;
    QStringList notes;

    InputFixture()
    {
        for (int s = 0; s < TouchDrawing::Slots; ++s) {
            states[size_t(s)].slot = s;
            states[size_t(s)].ResetTouchPoints();
        }
        input.note = [this](const QString &line) { notes << line; };
    }
    void feed(const QByteArray &f, int slot = 1)
    {
        ParseHvnFrame(reinterpret_cast<const quint8 *>(f.constData()), int(f.size()), {},
                      states[size_t(slot)], drawing);
    }
    void gesture(int code)
    {
        feed(frame(1, code));
        feed(frame(0));
    }
};

} // namespace

TEST_F(InputFixture, GesturesTurnTheWheelOrPressTheChord)
{
    drawing.options.MouseInput = true;
    const struct {
        int code;
        QStringList events;
    } cases[] = {
        {1, {"wheel 1"}}, {2, {"wheel 1"}},   {3, {"wheel 1"}},  {4, {"wheel -1"}},
        {5, {"wheel 1"}}, {6, {"wheel -1"}},  {7, {"wheel 1"}},  {8, {"wheel -1"}},
        {9, {}},          {11, {"wheel -1"}}, {12, {"wheel 1"}}, {13, {}},
        {14, {}},         {31, {}},
    };
    for (const auto &c : cases) {
        injector.events.clear();
        gesture(c.code);
        EXPECT_EQ(injector.events, c.events) << c.code;
    }
    // The chord's keys go down at once and up after their hold, without blocking.
    injector.events.clear();
    gesture(ClearGesture);
    EXPECT_EQ(injector.events, QStringList({"key Control down", "key Shift down", "key N down"}));
    ASSERT_TRUE(waitFor([&] { return injector.events.size() == 6; }));
    EXPECT_EQ(injector.events.mid(3), QStringList({"key Control up", "key Shift up", "key N up"}));
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(InputFixture, WithoutMouseInputNothingIsSentButGestureTenStillClears)
{
    drawing.setBrush(1, Colour::White);
    drawing.ClearCanvas(1);
    feed(frame(1, 0, 200, 200));
    feed(frame(0));
    ASSERT_EQ(drawing.image(1).pixelColor(100, 100), QColor(Qt::red));
    for (int code : {1, 4, ClearGesture})
        feed(frame(1, code));
    EXPECT_TRUE(injector.events.isEmpty());
    EXPECT_EQ(drawing.image(1).pixelColor(100, 100), QColor(Qt::red)) << "cleared too early";
    feed(frame(0));
    EXPECT_EQ(drawing.image(1).pixelColor(100, 100), QColor(Qt::white));
    EXPECT_TRUE(injector.events.isEmpty());
}

TEST_F(InputFixture, PointOneDrivesThePointerWithTheLeftButton)
{
    drawing.options.MouseInput = true;
    // The sensor origin is the bottom-left corner, whatever "Top Down Mapping"
    // says; the middle lands a pixel short of it, as the single-float scale has it.
    feed(frame(1, 0, 0, 0));
    feed(frame(1, 0, 360, 225));
    feed(frame(0));
    EXPECT_EQ(injector.events,
              QStringList({"move 0,1079", "left down", "move 960,539", "move 960,539", "left up"}));
    EXPECT_EQ(input.MapToScreen(720, 0), QPoint(1919, 1079)) << "kept on the screen";
    // Nothing is drawn while the touches are input.
    EXPECT_EQ(drawing.image(1).pixelColor(180, 112), QColor(Qt::black));

    // Without "Hand Writing" the pointer stays; gestures still act.
    injector.events.clear();
    drawing.options.HandWriting = false;
    feed(frame(1, 0, 100, 100));
    feed(frame(0));
    gesture(3);
    EXPECT_EQ(injector.events, QStringList({"wheel 1"}));
}

TEST_F(InputFixture, OnlyAButtonPressedHereIsReleased)
{
    drawing.options.MouseInput = true;
    // A wheel turn with the button held lets go of it first; without, it sends no release.
    feed(frame(1, 0, 100, 100));
    gesture(3);
    EXPECT_EQ(injector.events,
              QStringList({"move 266,839", "left down", "left up", "wheel 1", "move 266,839"}))
        << "the lift only moves";
    injector.events.clear();
    feed(frame(1, 0, 100, 100));
    drawing.options.MouseInput = false;
    // Mouse input turned off mid-stroke: the lift still lets the button go.
    feed(frame(0));
    EXPECT_EQ(injector.events, QStringList({"move 266,839", "left down", "left up"}));
    injector.events.clear();
    feed(frame(0));
    feed(frame(1, 0, 100, 100));
    feed(frame(0));
    EXPECT_TRUE(injector.events.isEmpty());
}

TEST(TouchInputUnavailable, SaysWhyOnceAndSendsNothing)
{
    profiles::PanelProfile profile;
    profiles::PanelGeometry geometry{20, 12, 0, 0, 0};
    TouchDrawing drawing{profile, geometry};
    platform::RecordingInjector injector{QSize(1920, 1080), QStringLiteral("no X11 display")};
    TouchInput input{drawing, geometry, injector};
    QStringList notes;
    input.note = [&](const QString &line) { notes << line; };
    drawing.options.MouseInput = true;
    input.HandleGesture(3);
    input.HandleGesture(ClearGesture);
    EXPECT_TRUE(injector.events.isEmpty());
    EXPECT_EQ(notes, QStringList({"no X11 display"}));
}

// Guide lines at 5 image pixels a sensor unit, so the parallels stand apart.
struct GuideFixture : InputFixture {
    GuideFixture()
    {
        geometry.XRes = 72;
        geometry.YRes = 45;
        drawing.options.GuideLine = true;
        drawing.options.SensorPitch = 1;
    }
    void stroke(std::initializer_list<QPoint> points)
    {
        for (QPoint p : points)
            feed(frame(1, 0, p.x(), p.y()));
        feed(frame(0));
    }
    bool blank()
    {
        for (int y = 0; y < TouchDrawing::ImageHeight; ++y)
            for (int x = 0; x < TouchDrawing::ImageWidth; ++x)
                if (drawing.image(0).pixel(x, y) != qRgb(0, 0, 0))
                    return false;
        return true;
    }
};

TEST_F(GuideFixture, AStrokeOfSlopeOneGetsItsLineAndTwoParallelsOnDeviceOnesImage)
{
    // A stroke on Device 2: its guide still goes to Device 1's image.
    stroke({{10, 10}, {12, 12}, {14, 14}});
    EXPECT_FLOAT_EQ(drawing.guide(1).slope, 1.0f);
    const QImage &img = drawing.image(0);
    EXPECT_EQ(img.pixelColor(60, 60), QColor(0, 128, 0));
    // 1 sensor unit along the perpendicular: 5/sqrt(2) pixels each way, 7 apart in y.
    EXPECT_EQ(img.pixelColor(60, 53), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(60, 67), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(60, 56), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(60, 64), QColor(Qt::black));
}

TEST_F(GuideFixture, StrokesWithoutADirectionOrPitchDrawNoGuide)
{
    stroke({{10, 10}});                     // a lift with no move
    stroke({{10, 10}, {14, 10}, {18, 10}}); // slope 0
    drawing.options.SensorPitch = 0;
    stroke({{10, 10}, {12, 12}});
    EXPECT_TRUE(blank());
    // A stroke is kept per slot: another slot's touch-down does not end it.
    drawing.options.SensorPitch = 1;
    feed(frame(1, 0, 10, 10), 1);
    feed(frame(1, 0, 12, 12), 1);
    feed(frame(1, 0, 30, 5), 2);
    feed(frame(1, 0, 14, 14), 1);
    feed(frame(0), 1);
    EXPECT_FLOAT_EQ(drawing.guide(1).slope, 1.0f);
    EXPECT_FLOAT_EQ(drawing.guide(1).startX, 10.0f);
}

TEST(GuideLines, ParallelsLieOneOverThePitchAside)
{
    GuideStroke g;
    g.GuideBegin(0, 0);
    g.GuideAccumulate(10, 10);
    ASSERT_TRUE(g.GuideEnd(10, 10));
    const auto lines = GuideLines(g, 5);
    ASSERT_TRUE(lines);
    const float k = 0.2f / std::sqrt(2.0f);
    EXPECT_EQ((*lines)[0], QLineF(0, 0, 10, 10));
    EXPECT_NEAR((*lines)[1].x1(), k, 1e-6);
    EXPECT_NEAR((*lines)[1].y1(), -k, 1e-6);
    EXPECT_NEAR((*lines)[2].x2(), 10 - k, 1e-5);
    EXPECT_NEAR((*lines)[2].y2(), 10 + k, 1e-5);
    EXPECT_FALSE(GuideLines(g, 0));
    // Moves straight up: the averaged dx is 0 and the slope is the averaged dy.
    g.GuideBegin(0, 0);
    g.GuideAccumulate(0, 4);
    g.GuideAccumulate(0, 2);
    ASSERT_TRUE(g.GuideEnd(0, 6));
    EXPECT_FLOAT_EQ(g.slope, 3.0f);
}
