// What the main window repaints while a run moves the bars and modules draw:
// a bar or a slot image repaints itself when what it shows changed, with the
// window's next update, an image only the part that was drawn on, and the
// panel behind either is left alone.
#include "app/ui/tmainpage.h"
#include "emulator/touchencoders.h"
#include "tests/station/runfixture.h"
#include "tests/support/waitfor.h"
#include "touchview/touchview.h"
#include "touchview/ui/slotimage.h"

#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

using qvxtest::waitFor;

using namespace qvx;

namespace {

// The paint events some widgets get.
class PaintLog final : public QObject {
public:
    explicit PaintLog(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *w : widgets) {
            w->installEventFilter(this);
            m_painted[w];
        }
    }
    int count(const QWidget *w) const { return m_count.value(w); }
    QRegion region(const QWidget *w) const { return m_painted.value(w); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_count[watched];
            m_painted[watched] += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }

private:
    QHash<const QObject *, int> m_count;
    QHash<const QObject *, QRegion> m_painted;
};

// The main window shown, one module in slot 1, nothing drawing.
struct ShownWindow : RunFixture {
    ShownWindow()
    {
        start(station::TestMode::PanelConfig);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get(), qvxtest::GiveUpMs));
        settle();
    }
    // Lets what is pending be painted.
    static void settle() { QTest::qWait(50); }
};

// The pixels where two pictures of the same size differ.
QRegion differing(const QImage &a, const QImage &b)
{
    QRegion out;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                out += QRect(x, y, 1, 1);
        }
    }
    return out;
}

} // namespace

TEST(WindowPaint, ABarPaintsWithTheNextUpdateAndOnlyWhenItsValueChanges)
{
    ShownWindow f;
    QProgressBar *bar = f.form->SlotControls[0].ProgressBar;
    bar->show();
    f.settle();
    QWidget *panel = bar->parentWidget();
    PaintLog paints({bar, panel});
    f.station.flash.bars.position(0, 40);
    // What the run handles between reports, short of the window's update.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(paints.count(bar), 0) << "the bar painted at once";
    ASSERT_TRUE(waitFor([&] { return paints.count(bar) > 0; }));
    EXPECT_EQ(bar->value(), 40);
    for (int i = 0; i < 5; ++i)
        f.station.flash.bars.position(0, 40);
    f.settle();
    EXPECT_EQ(paints.count(bar), 1) << "the same value painted again";
    EXPECT_EQ(paints.count(panel), 0) << "the panel behind the bar was repainted";
    f.station.flash.bars.position(0, 41);
    EXPECT_TRUE(waitFor([&] { return paints.count(bar) == 2; }));
}

TEST(WindowPaint, ASlotImageRepaintsWhatArrivingFramesDrewAndNothingBehindIt)
{
    ShownWindow f;
    QWidget *image = f.form->SlotControls[0].Image;
    QWidget *panel = image->parentWidget();
    const QImage before = image->grab().toImage();
    PaintLog paints({image, panel});

    // A finger goes down and moves, as a reader hands the frames over; no
    // drawing was started from the window.
    emulator::AbsoluteEncoder encoder;
    emulator::TouchState touch;
    touch.fingers[0] = {true, 100, 100, 5};
    auto &view = *f.form->touch;
    view.SyncParseFrame(0, encoder.encode(touch), touchview::steadyNs());
    touch.fingers[0].x = 200;
    view.SyncParseFrame(0, encoder.encode(touch), touchview::steadyNs());
    ASSERT_TRUE(waitFor([&] { return paints.count(image) > 0; })) << "the frames were not shown";
    f.settle();
    const int count = paints.count(image);
    const QRegion painted = paints.region(image);
    EXPECT_EQ(count, 1) << "no frames came, yet the image was painted again";
    EXPECT_EQ(paints.count(panel), 0) << "the panel behind the image was repainted";

    const QRegion drawn = differing(before, image->grab().toImage());
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE((drawn - painted).isEmpty()) << "drawn but not repainted";
    const QRect box = painted.boundingRect();
    EXPECT_LT(box.width() * box.height(), image->width() * image->height() / 4)
        << "repainted " << box.width() << " x " << box.height();
}

// A stroke that lands only where the image's frame covers the bitmap (the
// edge a point past the panel is held to) has nothing to show: its frames do
// not count as waiting for the screen, so the next paint's wait is not theirs.
TEST(WindowPaint, FramesThatDrewOutOfSightWaitForNoPaint)
{
    ShownWindow f;
    auto &view = *f.form->touch;
    QLabel *x = f.form->ui.P1X;
    emulator::AbsoluteEncoder encoder;
    emulator::TouchState touch;
    const auto handOver = [&](int px, int py) {
        touch.fingers[0] = {true, px, py, 5};
        const QString before = x->text();
        view.SyncParseFrame(0, encoder.encode(touch), touchview::steadyNs());
        // The point texts follow the images, so once they show the frame, its
        // drawing was handed to the image.
        return waitFor([&] { return x->text() != before; });
    };
    view.shown();                      // whatever the window showed before
    ASSERT_TRUE(handOver(2000, 1500)); // past the panel's 1280 x 768
    ASSERT_TRUE(handOver(2040, 1500));
    EXPECT_LT(view.shown(), 0) << "frames that drew nothing in sight wait for the screen";

    // The stroke comes into sight.
    ASSERT_TRUE(handOver(200, 100));
    bool shown = false; // shown() tells once
    EXPECT_TRUE(waitFor([&] { return shown = shown || view.shown() >= 0; }))
        << "a stroke in sight was not shown";
}
