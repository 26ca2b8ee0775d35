// Under a virtual X server: a progress bar moved while an operation holds the
// window thread reaches the screen as it moves. The bar's pixels are read
// back from the server, on a connection of the test's own, at each move.
#include "app/ui/tform1.h"
#include "app/ui/tmainpage.h"
#include "bridge/link.h"
#include "bridge/report.h"
#include "benches/ui/thvnpage.h"
#include "platform/clock.h"
#include "platform/ui/hotkeys.h"
#include "tests/support/stationrun.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace qvx;
using qvx::station::TestMode;

namespace {

using Pixels = std::vector<unsigned long>;

// The main window shown on the server over one emulated module whose
// reports take two milliseconds each on the real clock: an operation holds
// the window thread for seconds, and a flash block takes longer than the
// bars' pace even where the module catches up on the time a look took.
struct ShownStation {
    explicit ShownStation(TestMode mode, int reportUs = 2000)
    {
        s.hid->setReportDelayUs(reportUs);
        form.FormCreate();
        form.HidCtlDeviceChange();
        form.ui.CbQVXMode->setCurrentIndex(int(mode));
        form.CbQVXModeSelect(int(mode));
        form.ui.ChkVerifyBroken->setChecked(false); // it waits for a finger
        form.show();
        waitUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); });
        x = XOpenDisplay(nullptr);
    }
    ~ShownStation()
    {
        if (x)
            XCloseDisplay(x);
    }

    // Handles window events until done() holds; bounded for a loaded machine.
    static bool waitUntil(const std::function<bool()> &done, int limitMs = 120000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The widget's pixels as the server holds them.
    Pixels grab(const QWidget *w) const
    {
        const QPoint at = w->mapTo(&form, QPoint(0, 0));
        XImage *image = XGetImage(x, Window(form.winId()), at.x(), at.y(), unsigned(w->width()),
                                  unsigned(w->height()), AllPlanes, ZPixmap);
        Pixels out;
        if (!image)
            return out;
        for (int row = 0; row < image->height; ++row) {
            for (int col = 0; col < image->width; ++col)
                out.push_back(XGetPixel(image, col, row));
        }
        XDestroyImage(image);
        return out;
    }

    // The pixels once the server has handled what the window sent it: the
    // same on two looks a little apart. The window thread is held meanwhile,
    // so it sends nothing new.
    Pixels settled(const QWidget *w) const
    {
        Pixels last = grab(w);
        for (int look = 0; look < 100; ++look) {
            QThread::msleep(30);
            Pixels now = grab(w);
            if (now == last)
                return now;
            last = std::move(now);
        }
        return last;
    }

    // A press and release of the left button on the widget, through the server.
    void click(const QWidget *w) const
    {
        const QPoint in = w->mapTo(&form, w->rect().center());
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(x, Window(form.winId()), DefaultRootWindow(x), in.x(), in.y(), &rx,
                              &ry, &child);
        XTestFakeMotionEvent(x, -1, rx, ry, CurrentTime);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
        XFlush(x);
    }

    qvx::platform::SystemClock real;
    qvxtest::StationRun s{1, QStringLiteral(QVX_DEMO_PROFILES), &real};
    qvx::app::StationContext ctx{
        s.station, [](QWidget *) { return std::make_unique<qvx::platform::ManualHotKeys>(); },
        s.dir.path()};
    TForm1 form{ctx};
    Display *x = nullptr;
};

// What the server showed of a bar each time it moved, before the move.
struct Shot {
    int value;
    Pixels before;
};

} // namespace

TEST(X11HeldBars, ReadFlashBarReachesTheScreenAsTheReadMovesIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ShownStation f(TestMode::PanelConfig);
    ASSERT_TRUE(f.x);
    f.form.ui.PageControl1->setCurrentIndex(TForm1::HvnPageIndex);
    QProgressBar *bar = f.form.hvnPage->ui.PBarReadFlash;
    std::vector<Shot> shots;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        shots.push_back({value, f.settled(bar)});
    });
    ASSERT_TRUE(f.waitUntil([&] { return f.form.hvnPage->ui.BtnStartRead->isVisible(); }));
    QGuiApplication::sync();

    f.click(f.form.hvnPage->ui.BtnStartRead);
    ASSERT_TRUE(f.waitUntil([&] { return !shots.empty() && bar->isHidden(); }))
        << "the read did not end";
    ASSERT_EQ(shots.size(), 33u);
    ASSERT_EQ(shots.back().value, 100);
    // Each move finds on the screen the bar the move before it left.
    int unchanged = 0;
    for (size_t i = 1; i < shots.size(); ++i)
        unchanged += shots[i].before == shots[i - 1].before ? 1 : 0;
    EXPECT_EQ(unchanged, 0) << "of " << shots.size() - 1 << " moves, " << unchanged
                            << " left the screen as it was";
}

// The read's last move to 100 % comes too soon after the paint before it
// for the pace (at a millisecond a report, a flash block can), and the read
// then hides its bar: the bar at 100 % reaches the screen before it goes.
TEST(X11HeldBars, ReadFlashBarShowsItsEndBeforeItIsHidden)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ShownStation f(TestMode::PanelConfig);
    ASSERT_TRUE(f.x);
    f.form.ui.PageControl1->setCurrentIndex(TForm1::HvnPageIndex);
    QProgressBar *bar = f.form.hvnPage->ui.PBarReadFlash;
    ASSERT_TRUE(f.waitUntil([&] { return f.form.hvnPage->ui.BtnStartRead->isVisible(); }));
    auto &bars = f.s.station.flash.bars;
    const auto shownAt = [&](int value) {
        bars.position(qvx::bridge::Bar::ReadFlash, value);
        f.waitUntil([] { return false; }, 200);
        QGuiApplication::sync();
        return f.settled(bar);
    };
    bars.show(qvx::bridge::Bar::ReadFlash, true);
    const Pixels full = shownAt(100);
    const Pixels half = shownAt(50);
    ASSERT_NE(full, half);

    // As the read moves and hides the bar, the window held meanwhile.
    const auto held = f.form.busy.enter();
    ASSERT_TRUE(held);
    bool tooSoon = false;
    for (int attempt = 0; attempt < 50 && !tooSoon; ++attempt) {
        bars.position(qvx::bridge::Bar::ReadFlash, 25);
        QThread::msleep(40);
        QElapsedTimer between;
        between.start();
        bars.position(qvx::bridge::Bar::ReadFlash, 50);
        QThread::msleep(5);
        bars.position(qvx::bridge::Bar::ReadFlash, 100);
        tooSoon = between.elapsed() < 25;
    }
    ASSERT_TRUE(tooSoon) << "the two moves never came within the pace of each other";
    bars.show(qvx::bridge::Bar::ReadFlash, false);
    // The hide itself is painted once the read lets the window go.
    QElapsedTimer showing;
    showing.start();
    Pixels shown = f.grab(bar);
    while (shown != full && showing.elapsed() < 10000) {
        QThread::msleep(10);
        shown = f.grab(bar);
    }
    EXPECT_TRUE(shown == full) << "the hidden bar was last seen at "
                               << (shown == half ? "50 %" : "another value");
}

TEST(X11HeldBars, RunBarShowsEachStepWhileTheRunHoldsTheWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ShownStation f(TestMode::SensorTest);
    ASSERT_TRUE(f.x);
    QProgressBar *bar = f.form.SlotControls[0].ProgressBar;
    std::vector<Shot> shots;
    bool ended = false;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        shots.push_back({value, f.settled(bar)});
    });
    QPushButton *f9 = f.form.mainPage->ui.WriteFW;
    QObject::connect(f9, &QPushButton::clicked, bar, [&] { ended = true; });
    ASSERT_TRUE(f.waitUntil([&] { return f9->isVisible() && f9->isEnabled(); }));
    QGuiApplication::sync();

    f.click(f9);
    ASSERT_TRUE(f.waitUntil([&] { return ended; })) << "the run did not end";
    // Between the configuration and the tune nothing but the run's steps
    // moves the bar: the tune's start finds its step before it on the screen.
    size_t tune = 0;
    for (size_t i = 1; i < shots.size() && !tune; ++i) {
        if (shots[i].value == 50 && shots[i - 1].value == 25)
            tune = i;
    }
    ASSERT_NE(tune, 0u) << "the run never moved its bar from 25 to 50";
    EXPECT_TRUE(shots[tune].before != shots[tune - 1].before)
        << "the bar at 25 did not reach the screen before the tune started";
}

// A bar's last move that came too soon after the paint before it for the
// pace: the operation goes on exchanging reports with its module, moves no
// bar and turns no event loop, and the bar at its last position reaches the
// screen all the same.
TEST(X11HeldBars, LastMoveReachesTheScreenWhileTheOperationGoesOn)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ShownStation f(TestMode::PanelConfig);
    ASSERT_TRUE(f.x);
    QProgressBar *bar = f.form.SlotControls[0].ProgressBar;
    const auto link = f.s.station.Devices.device(0);
    ASSERT_TRUE(link);
    const auto shownAt = [&](int value) {
        bar->setValue(value);
        f.waitUntil([] { return false; }, 200);
        QGuiApplication::sync();
        return f.settled(bar);
    };
    bar->show();
    const Pixels full = shownAt(100);
    const Pixels half = shownAt(50);
    ASSERT_NE(full, half);
    shownAt(0);

    const auto held = f.form.busy.enter();
    ASSERT_TRUE(held);
    // The first move paints at once, once the pace allows and nothing is
    // owed; the second must come too soon for the pace, so that only the
    // operation can paint it. A loaded machine may oversleep past the pace:
    // then the second may have painted or be owed, so pay what is owed (a
    // move to where the bar stands does that and moves nothing), wait out
    // the pace and go again.
    bool tooSoon = false;
    for (int attempt = 0; attempt < 50 && !tooSoon; ++attempt) {
        QThread::msleep(40);
        f.s.station.flash.bars.position(0, bar->value());
        QThread::msleep(40);
        QElapsedTimer between;
        between.start();
        f.s.station.flash.bars.position(0, 50);
        QThread::msleep(5);
        f.s.station.flash.bars.position(0, 100);
        tooSoon = between.elapsed() < 25;
    }
    ASSERT_TRUE(tooSoon) << "the two moves never came within the pace of each other";
    // The first move on the screen: nothing else paints while the window
    // thread is held and no exchange runs, so it stays until seen. A loaded
    // server may take a while to show it.
    constexpr qint64 ScreenWaitMs = 60000;
    QElapsedTimer showing;
    showing.start();
    Pixels shown = f.grab(bar);
    while (shown != half && showing.elapsed() < ScreenWaitMs) {
        QThread::msleep(10);
        shown = f.grab(bar);
    }
    ASSERT_TRUE(shown == half) << "the first move did not reach the screen in "
                               << showing.elapsed() << " ms";
    // The operation: a request and the wait for its answer, again and again.
    QElapsedTimer going;
    going.start();
    while (shown != full && going.elapsed() < ScreenWaitMs) {
        const auto exchange = link->exchange();
        link->write(qvx::bridge::makeReport(qvx::bridge::Cmd::FlashQuery));
        qvx::bridge::Report answer;
        link->read(answer, 20);
        shown = f.grab(bar);
    }
    EXPECT_TRUE(shown == full) << "the bar still shows "
                               << (shown == half ? "50" : "something else") << " after "
                               << going.elapsed() << " ms of the operation";
}
