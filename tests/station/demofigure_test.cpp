// The demo figure an emulated module draws, seen on the slot image the way a
// new user first meets it: after start, and after a passing run.
#include "emulator/touchscript.h"
#include "tests/station/runfixture.h"

#include <QComboBox>
#include <QImage>
#include <QTest>
#include <QRect>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::station;

namespace {

// Where anything but white was drawn on an image.
QRect drawnArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Starts slot 1's drawing and lets the module draw its whole figure.
QRect drawFigure(RunFixture &f)
{
    f.form->ClearClick(0);
    EXPECT_EQ(f.form->touch->drawing.image(0).pixel(0, 0), qRgb(255, 255, 255));
    f.form->BtnDrawClick(0);
    EXPECT_TRUE(f.form->DrawOn[0]);
    EXPECT_TRUE(f.stepUntil([] { return false; }, 20, emulator::DemoFigureMs));
    const QRect area = drawnArea(f.form->touch->drawing.image(0));
    f.form->BtnDrawClick(0);
    return area;
}

// The figure runs from a tenth of the sensor to nine tenths each way: well
// inside the image, and over most of it.
bool inside(const QRect &drawn, const QSize &image)
{
    const int w = image.width(), h = image.height();
    return QRect(w / 20, h / 20, w - w / 10, h - h / 10).contains(drawn) &&
           drawn.width() > w * 6 / 10 && drawn.height() > h * 6 / 10;
}

} // namespace

// On the profile the window selects at start, F10 draws the whole figure
// inside the image, before any run (the program tells the emulated modules
// the start profile's panel) and after a passing one.
TEST(DemoFigure, LandsInsideTheImageOnTheStartProfile)
{
    RunFixture f;
    f.startAsExecutable(TestMode::PanelConfig);
    // The emulator's own device change, before the drawing starts.
    QCoreApplication::processEvents();
    ASSERT_EQ(f.form->ui.ProfileCB->currentText(), "Demo 12x8 Panel with Keys");
    f.bridge(0).setTouchDemo(0);
    const auto inside = [&](const QRect &drawn) {
        return ::inside(drawn, f.form->touch->drawing.image(0).size());
    };
    const QRect before = drawFigure(f);
    EXPECT_TRUE(inside(before)) << before.x() << "," << before.y() << " " << before.width()
                                << "x" << before.height();

    f.form->mainPage->ui.WriteFW->setEnabled(true);
    f.form->WriteFWClick();
    ASSERT_TRUE(f.shows(0, true)) << f.form->log.lines().join('\n').toStdString();
    const QRect after = drawFigure(f);
    EXPECT_TRUE(inside(after)) << after.x() << "," << after.y() << " " << after.width() << "x"
                               << after.height();
}

// The figure follows the profile the user picks in the list, before any
// run: the modules are told each profile's panel as the window loads it.
TEST(DemoFigure, FollowsTheProfilePickedInTheList)
{
    RunFixture f;
    f.startAsExecutable(TestMode::PanelConfig);
    QCoreApplication::processEvents();
    QComboBox *list = f.form->ui.ProfileCB;
    ASSERT_EQ(list->currentText(), "Demo 12x8 Panel with Keys");
    f.bridge(0).setTouchDemo(0);
    const struct {
        Qt::Key key;
        const char *profile;
    } picks[] = {{Qt::Key_Down, "Demo 20x12 Panel"}, {Qt::Key_Up, "Demo 12x8 Panel with Keys"}};
    for (const auto &pick : picks) {
        SCOPED_TRACE(pick.profile);
        list->setFocus();
        QTest::keyClick(list, pick.key);
        ASSERT_EQ(list->currentText(), pick.profile);
        const QRect drawn = drawFigure(f);
        const QSize image = f.form->touch->drawing.image(0).size();
        EXPECT_TRUE(inside(drawn, image))
            << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height()
            << " on " << image.width() << "x" << image.height();
    }
}

// A touch pad's firmware says which output the module reports in. The
// station patches its curve tables into the firmware it writes; after a
// passing run the module still reports in that output and the slot shows
// the figure's strokes, not one edge.
TEST(DemoFigure, TouchPadsDrawAfterAPassingRun)
{
    for (const int output : {profiles::OutputKind::Ps2, profiles::OutputKind::Uart}) {
        SCOPED_TRACE(output);
        RunFixture f;
        f.start(TestMode::PanelConfig);
        QCoreApplication::processEvents();
        auto &dev = f.profile.DeviceCfg;
        dev.Type = profiles::ProductType::TouchPad;
        dev.Interface = 0; // I2C
        dev.Output = output;
        f.bridge(0).setTouchDemo(0);
        f.form->mainPage->ui.WriteFW->setEnabled(true);
        f.form->WriteFWClick();
        ASSERT_TRUE(f.shows(0, true)) << f.form->log.lines().join('\n').toStdString();

        const QRect drawn = drawFigure(f);
        // Relative moves start at the image's corner; strokes reach well in.
        EXPECT_GT(drawn.width(), 200) << drawn.x() << "," << drawn.y();
        EXPECT_GT(drawn.height(), 120) << drawn.x() << "," << drawn.y();
    }
}
