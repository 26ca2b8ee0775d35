/*
 * Tests TDisplayThread against one emulated module on a manual clock. ThreadFixture builds the
 * bridge and its link, a shared capture, and settings of 12 and 8 channels with threshold shifts,
 * then turns the controller's raw output on. start() claims the link under the thread's name,
 * wires the thread's signals straight into mutex-guarded lists and starts it. Its frameShown and
 * frameCounted handlers call delivered() for every frame. Each test waits for shown frames, the
 * bridge log or the capture index, then calls requestStop() and wait() before checking what was
 * handed over.
 */
#include "touchview/displaythread.h"

#include "bridge/link.h"
#include "bridge/registers.h"
#include "emulator/emulatedbridge.h"
#include "platform/clock.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

#include "qvx_config.h"

#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

using namespace qvx;
using namespace qvx::touchview;
using emulator::RawFrameScript;
using emulator::TouchController;

namespace {

// One emulated module behind a link, its raw output on, and what a thread
// on it hands over.
struct ThreadFixture {
    platform::ManualClock clock;
    std::shared_ptr<emulator::EmulatedBridge> bridge =
        std::make_shared<emulator::EmulatedBridge>(0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock);
    std::shared_ptr<bridge::Link> link = std::make_shared<bridge::Link>(bridge, clock);
    std::shared_ptr<SharedCapture> capture = std::make_shared<SharedCapture>();
    DisplaySettings settings;

    std::mutex mutex;
    QList<ShownFrame> frames;
    QStringList memo;

    ThreadFixture()
    {
        bridge->keepLog(true);
        // This gives 12 channels in the first group, 8 in the second and none in the third, hence
        // 12 and 8 bars and no third baseline.
        settings.counts = ChannelCounts::fitted(12, 8, 0);
        settings.thresholds.dtShift = {3, 3, 3};
        settings.thresholds.ptShift = 4;
        bridge->controller().setReg(TouchController::Control, TouchController::ControlRaw);
    }

    std::unique_ptr<TDisplayThread> start(TDisplayThread::Mode mode,
                                          std::unique_ptr<QFile> file = nullptr)
    {
        // The link must be claimed under the thread's name before the thread starts; the claim is
        // expected to return an empty string.
        EXPECT_EQ(link->claim(QLatin1String(TDisplayThread::ClaimName)), "");
        auto t =
            std::make_unique<TDisplayThread>(mode, link, clock, capture, settings, std::move(file));
        // Collected on the thread itself: the test has no event loop.
        QObject::connect(
            t.get(), &TDisplayThread::frameShown, t.get(),
            [this, raw = t.get()](const ShownFrame &f) {
                const std::lock_guard lock(mutex);
                frames << f;
                // delivered() tells the thread the frame was taken. The last test leaves it out
                // and sees only the baseline frame.
                raw->delivered();
            },
            Qt::DirectConnection);
        QObject::connect(
            t.get(), &TDisplayThread::frameCounted, t.get(),
            [raw = t.get()](int) { raw->delivered(); }, Qt::DirectConnection);
        QObject::connect(
            t.get(), &TDisplayThread::memoLine, t.get(),
            [this](const QString &text) {
                const std::lock_guard lock(mutex);
                memo << text;
            },
            Qt::DirectConnection);
        t->start();
        return t;
    }
    int shown()
    {
        const std::lock_guard lock(mutex);
        return int(frames.size());
    }
    // Polls without a time limit of its own; ctest ends a test that hangs.
    template <typename Pred> static void waitFor(Pred pred)
    {
        while (!pred())
            QThread::msleep(1);
    }
};

} // namespace

TEST(DisplayThread, ShowsFromThe113thFrameWithBaselineAndThresholds)
{
    ThreadFixture f;
    RawFrameScript script;
    script.idle.fill(512);
    f.bridge->controller().rawFrames().setScript(script);
    // Worked: dt = 512 - (512 >> 3) - 10 = 438 and pt = 512 - (512 >> 4) - 5 = 475, as checked
    // below.
    f.settings.thresholds.dtOffset = {10, 10, 10};
    f.settings.thresholds.ptOffset = 5;
    auto t = f.start(TDisplayThread::Mode::Show);
    ThreadFixture::waitFor([&] { return f.shown() >= 2; });
    t->requestStop();
    t->wait();
    EXPECT_EQ(f.link->claimedBy(), ""); // let go at its end
    const ShownFrame &first = f.frames[0];
    EXPECT_EQ(first.frameCount, 113);
    ASSERT_TRUE(first.baselines[0].has_value());
    EXPECT_EQ(*first.baselines[0], 512);
    EXPECT_FALSE(first.baselines[2].has_value()); // no K channels
    ASSERT_TRUE(first.thresholds[1].has_value());
    EXPECT_EQ(first.thresholds[1]->dt, 438);
    EXPECT_EQ(first.thresholds[1]->pt, 475);
    EXPECT_FALSE(first.thresholds[2].has_value());
    EXPECT_EQ(first.charts[0].bars.size(), 12);
    EXPECT_EQ(first.charts[1].bars.size(), 8);
    EXPECT_EQ(f.frames[1].frameCount, 114);
    // Only the first shown frame carries a baseline.
    EXPECT_FALSE(f.frames[1].baselines[0].has_value());
}

TEST(DisplayThread, DeltaModeSwitchesTheOutputAtFrame112)
{
    ThreadFixture f;
    RawFrameScript script;
    script.idle.fill(500);
    // A finger on channel 0 from frame 120 on.
    script.touches << RawFrameScript::Touch{120, 1000, 80, 0x1};
    f.bridge->controller().rawFrames().setScript(script);
    f.settings.dataMode = DataMode::Delta;
    auto t = f.start(TDisplayThread::Mode::Show);
    ThreadFixture::waitFor([&] { return f.shown() >= 10; });
    t->requestStop();
    t->wait();
    // After the run, the delta bit is set and the raw bit is cleared.
    EXPECT_EQ(f.bridge->controller().reg(TouchController::Control) &
                  (TouchController::ControlRaw | TouchController::ControlDelta),
              TouchController::ControlDelta);
    // The baseline frame is raw, every later one a delta.
    EXPECT_EQ(f.frames[0].values[0], 500);
    EXPECT_EQ(f.frames[1].values[0], 0);
    // frames[1] is frame 114, before the touch at 120, so it reads 0. frames[9] is frame 122, so
    // it reads the touch's 80.
    EXPECT_EQ(f.frames[9].values[0], 80);
    // Delta thresholds from the raw baseline: (500 >> 3), (500 >> 4).
    EXPECT_EQ(f.frames[0].thresholds[0]->dt, 62);
    EXPECT_EQ(f.frames[0].thresholds[0]->pt, 31);
}

TEST(DisplayThread, ACaptureGoesOnAcrossConnects)
{
    ThreadFixture f;
    auto t = f.start(TDisplayThread::Mode::Show);
    ThreadFixture::waitFor([&] { return f.shown() >= 1; });
    t->requestStop();
    t->wait();
    // The first thread has ended, so the list is cleared without taking the lock.
    f.frames.clear();
    auto again = f.start(TDisplayThread::Mode::Show);
    ThreadFixture::waitFor([&] { return f.shown() >= 1; });
    again->requestStop();
    again->wait();
    // The capture is shared by both threads, so the count goes on from where the first run left it
    // and does not restart at 113.
    EXPECT_GT(f.frames[0].frameCount, 113);
}

TEST(DisplayThread, TwoChannelHistoryFollowsTheChosenChannels)
{
    ThreadFixture f;
    RawFrameScript script;
    for (int c = 0; c < 32; ++c)
        script.idle[size_t(c)] = quint16(400 + c);
    f.bridge->controller().rawFrames().setScript(script);
    f.settings.option = DisplayOption::TwoChannels;
    f.settings.c1 = 3;
    f.settings.c2 = 15;
    auto t = f.start(TDisplayThread::Mode::Show);
    ThreadFixture::waitFor([&] { return f.shown() >= 3; });
    t->requestStop();
    t->wait();
    const auto &charts = f.frames[2].charts;
    // At the third shown frame, bar 17 already holds channel 3 while bar 16 is still 0. The
    // history fills toward bar 19.
    EXPECT_EQ(charts[0].bars[16].value, 0);
    EXPECT_EQ(charts[0].bars[17].value, 403);
    EXPECT_EQ(charts[1].bars[19].value, 415);
    EXPECT_EQ(charts[0].bars[19].label, "19");
}

TEST(DisplayThread, ReadsEndOnTheErrorPatternAndOnSilenceAndTheStopIsSeen)
{
    for (const bool silent : {false, true}) {
        ThreadFixture f;
        emulator::Faults faults;
        // One pass answers with an error instead of an ack, and the other never answers.
        faults.errInsteadOfAck = !silent;
        faults.silent = silent;
        f.bridge->setFaults(faults);
        auto t = f.start(TDisplayThread::Mode::Show);
        // More than 20 log entries show the thread kept trying. Yet no frame was shown and the
        // capture index stayed 0.
        ThreadFixture::waitFor([&] { return f.bridge->log().size() > 20; });
        t->requestStop();
        t->wait();
        EXPECT_EQ(f.shown(), 0) << silent;
        const std::lock_guard lock(f.capture->mutex);
        EXPECT_EQ(f.capture->capture.frameIndex(), 0) << silent;
    }
}

TEST(DisplayThread, RecordingWritesOneLinePerFrameAndClosesAfterTheLast)
{
    ThreadFixture f;
    qvxtest::TempDir dir;
    auto file = std::make_unique<QFile>(dir.file(QStringLiteral("rec.txt")));
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    QFile *raw = file.get();
    auto t = f.start(TDisplayThread::Mode::Record, std::move(file));
    ThreadFixture::waitFor([&] { return f.shown() >= 2; });
    t->requestStop();
    t->wait();
    // The thread closes the file after the last frame, before wait() returns.
    EXPECT_FALSE(raw->isOpen());
    const int frames = t->framesRead();
    QFile written(dir.file(QStringLiteral("rec.txt")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray all = written.readAll();
    // Each frame read is one 102-byte line, so the file size follows framesRead().
    EXPECT_EQ(all.size(), 102 * frames);
    EXPECT_TRUE(all.startsWith(" 500  500 "));
    // Every fifth frame is previewed, without thresholds.
    EXPECT_EQ(f.frames[0].frameCount % TDisplayThread::PreviewEvery, 0);
    EXPECT_TRUE(f.frames[0].preview);
    // The second chart's bars are numbered on from the first chart's 12 channels.
    EXPECT_EQ(f.frames[0].charts[1].bars[0].label, "12");
}

TEST(DisplayThread, RecordingSetsTheOutputOfTheDataMode)
{
    ThreadFixture f;
    // Control is cleared first, so the delta bit checked below can only have been set by the
    // thread.
    f.bridge->controller().setReg(TouchController::Control, 0);
    f.settings.dataMode = DataMode::Delta;
    qvxtest::TempDir dir;
    auto file = std::make_unique<QFile>(dir.file(QStringLiteral("rec.txt")));
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    auto t = f.start(TDisplayThread::Mode::Record, std::move(file));
    ThreadFixture::waitFor([&] { return f.shown() >= 1; });
    t->requestStop();
    t->wait();
    EXPECT_EQ(f.bridge->controller().reg(TouchController::Control) & TouchController::ControlDelta,
              TouchController::ControlDelta);
    EXPECT_EQ(f.frames[0].values[0], 0);
}

TEST(DisplayThread, ARecordTheDiskCannotTakeIsToldOnce)
{
    ThreadFixture f;
    qvxtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("rec.txt"));
    auto file = std::make_unique<QFile>(path);
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    {
        // The limit holds only inside this block. 200 frames of 102-byte lines pass 1000 bytes.
        const qvxtest::FileSizeLimit limit(1000);
        auto t = f.start(TDisplayThread::Mode::Record, std::move(file));
        ThreadFixture::waitFor([&] { return t->framesRead() >= 200; });
        t->requestStop();
        t->wait();
    }
    // Exactly one memo line despite many failed writes.
    EXPECT_EQ(f.memo, QStringList{QStringLiteral("Write %1 fail").arg(path)});
}

TEST(DisplayThread, AWindowThatHasNotCaughtUpGetsNoMoreThanTheBaselineFrame)
{
    ThreadFixture f;
    // start() is not used here, so the link is claimed by hand.
    f.link->claim(QLatin1String(TDisplayThread::ClaimName));
    TDisplayThread t(TDisplayThread::Mode::Show, f.link, f.clock, f.capture, f.settings);
    std::mutex mutex;
    QList<ShownFrame> frames;
    // Nothing is ever taken as shown.
    QObject::connect(
        &t, &TDisplayThread::frameShown, &t,
        [&](const ShownFrame &frame) {
            const std::lock_guard lock(mutex);
            frames << frame;
        },
        Qt::DirectConnection);
    t.start();
    // More than 150 frames pass through the capture while no frame is acknowledged.
    ThreadFixture::waitFor([&] {
        const std::lock_guard lock(f.capture->mutex);
        return f.capture->capture.frameIndex() > 150;
    });
    t.requestStop();
    t.wait();
    ASSERT_EQ(frames.size(), 1);
    // The only frame handed over is the baseline frame, number 113.
    EXPECT_EQ(frames[0].frameCount, 113);
    EXPECT_TRUE(frames[0].baselines[0].has_value());
}
