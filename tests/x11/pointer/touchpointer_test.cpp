// Under a virtual X server: touches sent through XTest move the server's
// real pointer and hold its left button.
#include "platform/ui/inputinjector.h"
#include "profiles/panelprofile.h"
#include "touchview/touchdrawing.h"
#include "touchview/ui/touchinput.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace qvx;
using namespace qvx::touchview;

namespace {

struct Pointer {
    QPoint at;
    bool leftDown = false;
};

// Where the server has the pointer, asked on a connection of our own.
Pointer serverPointer()
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return {};
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    XCloseDisplay(d);
    return {{rx, ry}, (mask & Button1Mask) != 0};
}

TouchPoint pointAt(int x, int y, PointEvent event)
{
    TouchPoint p;
    p.active = 1;
    p.x = float(x);
    p.y = float(y);
    p.event = event;
    return p;
}

} // namespace

TEST(X11TouchPointer, PointOneMovesTheRealPointerToItsMappedPlace)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto injector = platform::createInputInjector();
    ASSERT_TRUE(injector->unavailable().isEmpty()) << injector->unavailable().toStdString();
    const QSize screen = injector->screenSize();
    profiles::PanelProfile profile;
    profiles::PanelGeometry geometry{20, 12, 0, 1280, 1024};
    TouchDrawing drawing{profile, geometry};
    drawing.options.MouseInput = true;
    TouchInput input{drawing, geometry, *injector};

    const QPoint middle = input.MapToScreen(640, 512);
    EXPECT_EQ(middle, QPoint(screen.width() / 2, screen.height() / 2));
    TouchPoint p = pointAt(640, 512, EventDown);
    input.InjectMouseMove(p);
    Pointer now = serverPointer();
    EXPECT_EQ(now.at, middle);
    EXPECT_TRUE(now.leftDown);

    // The sensor origin: the bottom-left corner; the lift lets the button go.
    p = pointAt(0, 0, EventMove);
    input.InjectMouseMove(p);
    p.event = EventUp;
    input.InjectMouseMove(p);
    now = serverPointer();
    EXPECT_EQ(now.at, QPoint(0, screen.height() - 1));
    EXPECT_FALSE(now.leftDown);
}
