#include "canvas/marquill.h"
#include "canvas/reader.h"
#include "canvas/ui/tform1.h"
#include "emulator/emulatedbridge.h"
#include "emulator/emulatedhidcontroller.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/ui/inputinjector.h"
#include "tests/support/emulatorenv.h"
#include "tests/support/stallinghid.h"
#include "tests/support/tempdir.h"
#include "tests/support/waitfor.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui_tform1.h"

using namespace qvx;
using namespace qvx::canvas;

// A finger held still in "INT" mode while the reader is held up for 250 ms
// right after the first report of every fifth frame: each frame it hands
// over is the module's whole frame, never halves of two.
TEST(IntFrames, AReaderHeldUpMidFrameKeepsItsFramesWhole)
{
    platform::SystemClock clock;
    emulator::EmulatedHidController hid(clock, 1);
    hid.bridges()[0]->controller().setAddress(0x38);
    qvxtest::MidPairStallHid stalling(hid, clock, 250, 5);
    platform::RecordingInjector injector;
    platform::ScriptedPrompts prompts;
    Marquill marquill(clock, &stalling, injector, prompts);
    using E = emulator::TouchEvent;
    hid.bridges()[0]->setTouchScript({E{0, E::Down, 0, 300, 400, 20}, E{600000, E::Up, 0, 0, 0}});

    marquill.RGReadOptionClick(0);
    marquill.HidCtlDeviceChange();
    marquill.Button1Click(QStringLiteral("0x38"));
    ASSERT_TRUE(marquill.reading());
    QList<QByteArray> frames;
    QObject::connect(marquill.reader(), &TTouchRead::frameRead, &marquill,
                     [&](const QByteArray &f) { frames << f; });
    const bool enough = qvxtest::waitFor(
        [&] { return stalling.stalls() >= 3 && frames.size() >= 30; }, 60000);
    const std::array<int, 3> text = marquill.canvas().pointText(0);
    marquill.FormClose();
    ASSERT_TRUE(enough) << stalling.stalls() << " stalls, " << frames.size() << " frames";
    for (qsizetype i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].toHex(), frames[0].toHex()) << "frame " << i;
    // One finger at 300, 400, and no key.
    EXPECT_EQ(text[0], 300);
    EXPECT_EQ(text[1], 400);
    for (int k = 0; k < 8; ++k)
        EXPECT_NE(marquill.canvas().key(k).colour, Colour::Lime) << "key " << k;
}

namespace {

// One finger that moves a unit a millisecond and gives its width the same
// step: a whole "HVN" frame's width (second report) matches its position
// (first report).
QList<emulator::TouchEvent> oneMovingFinger()
{
    using E = emulator::TouchEvent;
    QList<E> events{E{0, E::Down, 0, 100, 200, 0}};
    for (int i = 1; i < 256; ++i)
        events << E{i, E::Move, 0, 100 + i, 200, i};
    return events;
}

bool hvnFrameWhole(const QByteArray &f)
{
    const auto b = [&](int i) { return int(quint8(f[i])); };
    const int x = ((b(2) >> 4) & 7) << 8 | b(3);
    return (b(0) & 7) == 1 && b(1) == 0 && b(8) == ((x - 100) & 0xFF);
}

// Marquill reading an "HVN" module in "INT" mode, whose reports take a
// millisecond each, through a device that stalls or spoils the first report
// of every `every`-th frame; reads until `faults` faults have passed and
// `after` frames came after the last.
struct FaultyCanvas {
    platform::SystemClock clock;
    emulator::EmulatedHidController hid{clock, 1};
    qvxtest::MidPairStallHid faulty;
    platform::RecordingInjector injector;
    platform::ScriptedPrompts prompts;
    Marquill marquill{clock, &faulty, injector, prompts};
    QList<QByteArray> frames;

    FaultyCanvas(int stallMs, int every, bool errorInstead)
        : faulty(hid, clock, stallMs, every, errorInstead)
    {
        hid.setReportDelayUs(1000);
        hid.bridges()[0]->controller().setAddress(0x38);
        hid.bridges()[0]->setTouchOutput(emulator::TouchOutput::CanvasHvn);
        hid.bridges()[0]->setTouchScript(oneMovingFinger(), 256);
    }
    bool readThrough(int faults, int after)
    {
        marquill.RGReadOptionClick(0);
        marquill.HidCtlDeviceChange();
        marquill.Button1Click(QStringLiteral("0x38"));
        EXPECT_TRUE(marquill.reading());
        if (!marquill.reading())
            return false;
        QObject::connect(marquill.reader(), &TTouchRead::frameRead, &marquill,
                         [this](const QByteArray &f) { frames << f; });
        qsizetype atLastFault = -1;
        const bool done = qvxtest::waitFor(
            [&] {
                if (faulty.stalls() < faults)
                    return false;
                if (atLastFault < 0)
                    atLastFault = frames.size();
                return frames.size() >= atLastFault + after;
            },
            120000);
        return done;
    }
    void expectWholeFrames()
    {
        for (qsizetype i = 0; i < frames.size(); ++i)
            ASSERT_TRUE(hvnFrameWhole(frames[i]))
                << "frame " << i << ": " << frames[i].toHex(' ').toStdString();
        // One finger and no key: no key indicator lights.
        for (int k = 0; k < 8; ++k)
            EXPECT_NE(marquill.canvas().key(k).colour, Colour::Lime) << "key " << k;
    }
};

} // namespace

// The error answer in place of the first report of every tenth frame: the
// second half left over is never read as a frame's first, so no key lights
// and the point follows the finger.
TEST(IntFrames, MarquillStaysInStepAfterAnErrorInPlaceOfAFirstHalf)
{
    FaultyCanvas f(0, 10, true);
    const bool done = f.readThrough(4, 20);
    f.expectWholeFrames();
    f.marquill.FormClose();
    ASSERT_TRUE(done) << f.faulty.stalls() << " errors, " << f.frames.size() << " frames";
}

// Held up for a second after the first report of every tenth frame while the
// bounded input queue runs full and drops the newer reports: every frame is
// one the module sent, and frames come again after each hold-up.
TEST(IntFrames, MarquillHeldUpOverAFullQueueKeepsItsFramesWhole)
{
    FaultyCanvas f(1000, 10, false);
    const bool done = f.readThrough(3, 20);
    f.expectWholeFrames();
    f.marquill.FormClose();
    ASSERT_TRUE(done) << f.faulty.stalls() << " hold-ups, " << f.frames.size() << " frames";
}

namespace {

// Marquill and its window as main() builds them, on the emulator the
// environment sets up, connected in "INT" in the given protocol; frames
// holds every frame the reader hands over.
struct MarquillAsBuilt {
    platform::SystemClock clock;
    QString refused;
    std::unique_ptr<emulator::EmulatedHidController> hid =
        emulator::EmulatedHidController::fromEnvironment(clock, &refused);
    platform::RecordingInjector injector;
    platform::ScriptedPrompts prompts;
    Marquill marquill{clock, hid.get(), injector, prompts};
    TForm1 form{marquill, prompts};
    QList<QByteArray> frames;

    // False when no reading started.
    bool connectInt(Protocol protocol)
    {
        marquill.start();
        form.show();
        QCoreApplication::processEvents(); // the emulator's device change
        form.ui().CmdProtocolCB->setCurrentIndex(int(protocol));
        form.ui().RGReadOptionInt->click();
        form.ui().Button1->click();
        if (!marquill.reading())
            return false;
        QObject::connect(marquill.reader(), &TTouchRead::frameRead, &marquill,
                         [this](const QByteArray &f) { frames << f; });
        return true;
    }
};

// MarquillAsBuilt on one emulated module streaming `scenario` every 4 ms,
// its reports traced.
struct TracedMarquill {
    qvxtest::TempDir dir;
    qvxtest::TracedEmulation emulation;
    MarquillAsBuilt m;
    explicit TracedMarquill(const char *scenario)
        : emulation(qvxtest::fourMillisecondFrames(dir, scenario))
    {
    }
};

// Handles events, the window held busy 10 ms in every 40, until what
// `measure` gives stood still between two looks 300 ms apart while `ready`
// holds: a minute at most.
template <typename Measure, typename Ready> bool untilStill(Measure measure, Ready ready)
{
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(10); });
    busy.start(40);
    qint64 last = -1;
    bool still = false;
    QElapsedTimer sinceLook;
    sinceLook.start();
    return qvxtest::waitFor(
        [&] {
            if (still || sinceLook.elapsed() < 300)
                return still;
            sinceLook.restart();
            const qint64 now = measure();
            still = ready() && now == last;
            last = now;
            return still;
        },
        60000);
}

} // namespace

// Marquill as its main() builds it, on an emulated bridge set up from the
// environment as a bridge whose reports take a millisecond each, frames
// 4 ms apart and their halves 2 ms apart, while its window thread is held
// busy for 10 ms in every 40 (the reader waits for each frame to be drawn;
// longer hold-ups let a sanitized build on a loaded machine fall 64 reports
// behind, which the reader rightly takes for a possible loss): every frame
// the trace shows the module sent is counted, drawn whole and in order.
TEST(IntFrames, MarquillCountsEveryFrameTheTraceShowsWhileItsWindowIsBusy)
{
    TracedMarquill t("canvas-hvn");
    const QString &trace = t.emulation.trace;
    MarquillAsBuilt &m = t.m;
    ASSERT_NE(m.hid, nullptr) << m.refused.toStdString();
    ASSERT_EQ(m.hid->bridges().size(), 1);
    const std::shared_ptr<emulator::EmulatedBridge> bridge = m.hid->bridges().front();
    ASSERT_TRUE(m.connectInt(Protocol::Hvn)) << m.prompts.messages.join('\n').toStdString();
    Marquill &marquill = m.marquill;
    TForm1 &form = m.form;
    const QList<QByteArray> &frames = m.frames;
    // Until the module has lifted the finger and gone quiet: neither the
    // trace nor the count moves.
    const auto reports = [&] { return qvxtest::traceIntReports(trace).size(); };
    const bool quiet = untilStill(
        [&] { return reports() + (qint64(form.ui().FrameCountText->text().toInt()) << 32); },
        [&] { return reports() > 100; });
    const QString shown = form.ui().FrameCountText->text();
    marquill.FormClose();
    const QList<QByteArray> sent = qvxtest::traceIntFrames(trace, 10);
    ASSERT_TRUE(quiet) << frames.size() << " frames read, " << sent.size() << " sent";
    if (bridge->touchQueuePeak() >= emulator::EmulatedBridge::InputQueueReports) {
        // A machine too loaded for the window to keep up filled the queue:
        // frames may be lost then, but none may be torn.
        for (qsizetype i = 0; i < frames.size(); ++i) {
            if (frames[i][0] != 0) {
                ASSERT_TRUE(hvnFrameWhole(frames[i])) << "frame " << i << ", the queue filled up";
            }
        }
        return;
    }
    EXPECT_EQ(shown.toInt(), sent.size()) << "at most " << bridge->touchQueuePeak() << " waited";
    ASSERT_EQ(frames.size(), sent.size());
    for (qsizetype i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].toHex(' '), sent[i].toHex(' ')) << "frame " << i;
        if (frames[i][0] != 0) {
            ASSERT_TRUE(hvnFrameWhole(frames[i])) << "frame " << i;
        }
    }
}

// "MTK CY" frames are 7 bytes, which the bridge sends as two reports, the
// second carrying nothing: Marquill in "INT" counts and draws one frame per
// two reports, as many as the trace shows the module sent.
TEST(IntFrames, MarquillCountsSevenByteFramesOncePerTwoReports)
{
    TracedMarquill t("canvas-mtk-cy");
    const qvxtest::TracedEmulation &emulation = t.emulation;
    MarquillAsBuilt &m = t.m;
    ASSERT_NE(m.hid, nullptr) << m.refused.toStdString();
    ASSERT_TRUE(m.connectInt(Protocol::MtkCy)) << m.prompts.messages.join('\n').toStdString();
    TForm1 &form = m.form;
    const std::shared_ptr<emulator::EmulatedBridge> bridge = m.hid->bridges().front();
    // Until the module has gone quiet and the count stands: at every frame
    // of the trace, or where a queue that filled on a loaded machine left it.
    const auto sent = [&] { return qvxtest::traceIntFrames(emulation.trace, 7); };
    const auto count = [&] { return form.ui().FrameCountText->text().toInt(); };
    qsizetype lastSent = -1;
    int lastCount = -1;
    bool still = false;
    QElapsedTimer sinceLook;
    sinceLook.start();
    qvxtest::waitFor([&] {
        if (still || sinceLook.elapsed() < 300)
            return still;
        sinceLook.restart();
        const qsizetype now = sent().size();
        const bool filled = bridge->touchReportsReadBeforeFull() >= 0;
        still = now > 0 && now == lastSent && count() == lastCount &&
                (count() >= now || filled);
        lastSent = now;
        lastCount = count();
        return still;
    });
    const int shown = count();
    m.marquill.FormClose();
    const QList<QByteArray> trace = sent();
    ASSERT_TRUE(still) << shown << " frames counted, " << trace.size() << " sent";
    // Never more frames than the module sent; all of them unless the queue
    // filled, and until then every one.
    const int beforeFull = bridge->touchReportsReadBeforeFull();
    const qsizetype sure = beforeFull < 0 ? trace.size() : beforeFull / 2;
    EXPECT_LE(shown, trace.size());
    EXPECT_EQ(shown, m.frames.size());
    ASSERT_GE(m.frames.size(), sure) << "the queue filled after " << beforeFull << " reports";
    if (beforeFull < 0) {
        EXPECT_GT(trace.size(), 300);
        EXPECT_EQ(m.frames.size(), trace.size());
    }
    for (qsizetype i = 0; i < sure; ++i)
        ASSERT_EQ(m.frames[i].toHex(' '), trace[i].toHex(' ')) << "frame " << i;
}

// Marquill as its main() builds it, frames 4 ms apart with their halves
// spread evenly (2 ms), its window busy 10 ms in every 40, and an error
// answer in place of a report mid-stroke: nothing tells the halves apart
// until the lift, so the stroke is held and told, then every frame the
// trace shows the module sent whole is drawn, whole and in order.
TEST(IntFrames, MarquillDrawsEveryFrameAroundAnErrorAnswerAndTellsTheHold)
{
    TracedMarquill t("canvas-hvn+err@300");
    const qvxtest::TracedEmulation &emulation = t.emulation;
    MarquillAsBuilt &m = t.m;
    ASSERT_NE(m.hid, nullptr) << m.refused.toStdString();
    const std::shared_ptr<emulator::EmulatedBridge> bridge = m.hid->bridges().front();
    ASSERT_TRUE(m.connectInt(Protocol::Hvn)) << m.prompts.messages.join('\n').toStdString();
    TForm1 &form = m.form;
    // What came at once is told in one line.
    const auto messages = [&] {
        QStringList out;
        for (int i = 0; i < form.ui().MsgListBox->count(); ++i)
            out << form.ui().MsgListBox->item(i)->text();
        return out.join('\n');
    };
    const QString held = QStringLiteral(
        "INT frames held back after a possible loss until their order is certain");
    const QString again =
        QStringLiteral("INT frames held back after a possible loss are in order again");
    // Until the module has lifted the finger, the held frames came and the
    // count stands.
    const auto count = [&] { return form.ui().FrameCountText->text().toInt(); };
    const bool quiet =
        untilStill(count, [&] { return count() > 100 && messages().contains(again); });
    const QString told = messages();
    m.marquill.FormClose();
    const QList<QByteArray> sent = qvxtest::traceIntFrames(emulation.trace, 10);
    ASSERT_TRUE(quiet) << m.frames.size() << " frames read, " << sent.size() << " sent; "
                       << told.toStdString();
    if (bridge->touchQueuePeak() >= emulator::EmulatedBridge::InputQueueReports) {
        // A machine too loaded for the window to keep up filled the queue:
        // frames may be lost then and held again, but none may be torn.
        EXPECT_GE(told.count(held), 1) << told.toStdString();
        EXPECT_GE(told.count(again), 1) << told.toStdString();
        for (const QByteArray &f : m.frames)
            ASSERT_TRUE(f[0] == 0 || hvnFrameWhole(f)) << f.toHex(' ').toStdString();
        return;
    }
    EXPECT_EQ(told.count(held), 1) << told.toStdString();
    EXPECT_EQ(told.count(again), 1) << told.toStdString();
    ASSERT_EQ(m.frames.size(), sent.size());
    for (qsizetype i = 0; i < m.frames.size(); ++i)
        ASSERT_EQ(m.frames[i].toHex(' '), sent[i].toHex(' ')) << "frame " << i;
}
