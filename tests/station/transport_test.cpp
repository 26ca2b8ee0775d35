#include "bridge/slots.h"
#include "bridge/transport.h"
#include "tests/station/linkfixture.h"
#include "tests/support/inttimeline.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <functional>

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::station;
using emulator::Report9;

namespace {
Report9 rep(std::initializer_list<quint8> bytes)
{
    return LinkFixture::rep(bytes);
}
const Report9 Ack = rep({0x55, 0xAA, 0x5A, 0xA5, 0x33, 0x66, 0x99, 0xAA});
const Report9 Err = rep({0xAA, 0x55, 0xA5, 0x5A, 0x11, 0x44, 0x77, 0x88});

struct TransportFixture : LinkFixture {
    DeviceSlots devices{clock, QVX_VENDOR_ID, QVX_PRODUCT_ID};
    Transport transport{devices};
    bridge::Link *dev = &link;
    quint8 out[32] = {};

    QByteArray frame(int n) const { return QByteArray(reinterpret_cast<const char *>(out), n); }
};
} // namespace

TEST(Transport, PolledFrame)
{
    TransportFixture f;
    for (int i = 0; i < 11; ++i)
        f.bridge->controller().setReg(quint8(0x10 + i), quint8(0xB0 + i));
    f.bridge->setFaults({.strayBeforeAck = 3, .secondAck = true});
    f.out[10] = 0xEE;
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Ok);
    EXPECT_EQ(f.sent(), QList<Report9>{rep({0x72, 0x0A, 0x10})});
    EXPECT_EQ(f.frame(11).toHex(), "b0b1b2b3b4b5b6b7b8b9ee");
    EXPECT_EQ(f.bridge->pendingInput(), 0);
}

TEST(Transport, PolledFrameWaitsThroughErrorsOnlyUntilItsBound)
{
    TransportFixture f;
    f.bridge->setFaults({.errInsteadOfAck = true});
    f.out[0] = 0xEE;
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Errors); // told as errors, not as silence
    EXPECT_EQ(f.out[0], 0); // cleared before the request
    EXPECT_LE(f.clock.monotonicMs(), Transport::PollFrameTimeoutMs);
    EXPECT_TRUE(f.log.lines().isEmpty());

    f.bridge->setFaults({.unplugAtRead = 2});
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Failed);
}

TEST(Transport, InterruptFrame)
{
    TransportFixture f;
    f.transport.ReadOption = ReadMode::Int;
    f.bridge->queueInput(rep({0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
    f.bridge->queueInput(rep({0x01, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7}));
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 11, 0x10), TouchRead::Ok);
    EXPECT_EQ(f.frame(11).toHex(), "a1a2a3a4a5a6a7b1b2b3b4");

    // A short frame takes one report.
    f.bridge->queueInput(rep({0x01, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7}));
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 6, 0x10), TouchRead::Ok);
    EXPECT_EQ(f.frame(6).toHex(), "c1c2c3c4c5c6");
    EXPECT_TRUE(f.sent().isEmpty()); // nothing is requested in INT mode
}

TEST(Transport, InterruptFrameEndsOnOtherReportsFailuresAndLongFrames)
{
    TransportFixture f;
    f.transport.ReadOption = ReadMode::Int;
    f.out[0] = 0xEE;
    f.out[1] = 0xEE;
    f.bridge->queueInput(rep({0x01, 0xA1}));
    f.bridge->queueInput(Ack);
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Nothing);
    EXPECT_EQ(f.out[0], 0);
    EXPECT_EQ(f.out[1], 0xEE); // out unchanged apart from its first byte
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Nothing); // no touch
    EXPECT_TRUE(f.log.lines().isEmpty());

    QString refused;
    QString gone;
    f.bridge->queueInput(rep({0x01}));
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 14, 0x10, &refused), TouchRead::Failed);
    EXPECT_EQ(f.bridge->pendingInput(), 1); // refused without reading
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 13, 0x10), TouchRead::Nothing);

    f.bridge->unplug();
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10, &gone), TouchRead::Failed);
    EXPECT_EQ(refused, "INT reading takes frames of 1 to 13 bytes, not 14");
    EXPECT_EQ(gone, "Read data fail");
}

namespace {

using qvxtest::IntTimelineDevice;
using qvxtest::MicroClock;

// One way the wire or the reader lets a stream of frames down, at frame
// FaultFrame of its first stroke.
struct IntFault {
    enum Kind {
        None,
        OpenMidStroke,  // the device is opened while the module streams
        StrayBeside,    // an acknowledge and a data report between the halves
        ErrorFirst,     // the error answer in place of the first half
        ErrorSecond,    // ... of the second
        ErrorBeside,    // an error answer between the halves
        ErrorThenHoldUp, // an error beside, and the reader held up on the next frame
        HoldUp,
        LostBurst,      // three reports from the second half on never arrive (on the wire)
        OtherReader,    // somebody else reads one report between two frames
        AnsweredStart,  // the bridge answers the start requests as the reads they are
        TwoErrors,      // error answers beside two frames of one stroke, ten apart
        ErrorThenOtherReader, // an error beside, and another reader five frames on
        LostAfterLift,  // the first report of the second stroke never arrives
    };
    Kind kind = None;
    int holdMs = 0;
    int half = 0;            // the hold-up comes after the reader took this half
    bool insideRead = false; // the read itself is held up before it returns
};

constexpr int FaultFrame = 15;
constexpr int SecondFaultFrame = 25;
constexpr int StrokeFrames = 40;

struct IntCase {
    int periodMs = 10;
    int endPeriodMs = 0; // a period drifting to this
    int lateUs = 0;      // a waiting read wakes up late by up to this
    int spacingUs = 1000; // -1: the halves evenly spaced
    IntFault fault;
    bool starts = false;  // the reader asks the module to start, as both programs do
};

std::string describe(const IntCase &c)
{
    static const char *const kinds[] = {"none",         "open mid-stroke", "stray beside",
                                        "error first",  "error second",    "error beside",
                                        "error beside + hold-up 300 ms",   "hold-up",
                                        "3 reports lost on the wire", "another reader",
                                        "start answered", "two errors beside",
                                        "error beside + another reader",
                                        "first report after a lift lost"};
    // Appended piece by piece: a literal put in front of a temporary string
    // makes gcc 12 warn of a copy past any object's size, wrongly.
    std::string s = "period ";
    s += std::to_string(c.periodMs);
    if (c.endPeriodMs)
        s.append("->").append(std::to_string(c.endPeriodMs));
    s.append(" ms, late 0-").append(std::to_string(c.lateUs)).append(" us, halves ");
    s.append(c.spacingUs < 0 ? "even" : std::to_string(c.spacingUs) + " us");
    s.append(" apart, ").append(c.starts ? "started, " : "").append(kinds[c.fault.kind]);
    if (c.fault.kind == IntFault::HoldUp)
        s.append(" ").append(std::to_string(c.fault.holdMs)).append(" ms after half ")
            .append(std::to_string(c.fault.half))
            .append(c.fault.insideRead ? " inside the read" : "");
    return s;
}

struct IntTally {
    int frames = 0;   // whole frames the queue received
    int read = 0;
    int torn = 0;     // frames of two frames' halves, repeated or out of order
    int lost = 0;     // whole frames never handed over
    int lostLate = 0; // ... of those, frames past the stroke the fault hit
    int tardy = 0;    // handed over later than two periods after their second report
    int lostFar = 0;  // lost more than two frames from where a report was or may have been
    bool doubt = false; // a report was lost or may have been
    bool fullQueue = false;
};

// Reads the case's stream to its end on the microsecond clock and counts
// what went wrong.
IntTally runIntCase(const IntCase &c, unsigned seed)
{
    using K = IntFault;
    const IntFault &f = c.fault;
    const int periodUs = c.periodMs * 1000;
    const int lastPeriodUs = c.endPeriodMs > 0 ? c.endPeriodMs * 1000 : periodUs;
    const qint64 shortestUs = std::min(periodUs, lastPeriodUs);
    const qint64 longestUs = std::max(periodUs, lastPeriodUs);
    const int holdMs = f.kind == K::ErrorThenHoldUp ? 300 : f.holdMs;
    const int strokes = 3 + holdMs / (StrokeFrames * c.periodMs);
    IntTimelineDevice::Stream stream{1000,        periodUs,   c.endPeriodMs * 1000,
                                     c.spacingUs, strokes * StrokeFrames, StrokeFrames,
                                     80000};
    MicroClock clock;
    auto device = std::make_shared<IntTimelineDevice>(
        clock, stream, 64, IntTimelineDevice::WhenFull::DropNewer, c.lateUs, seed);
    if (c.starts)
        device->startOnRequest();
    switch (f.kind) {
    case K::None:
    case K::OtherReader:
        break;
    case K::AnsweredStart:
        device->answerRequests();
        break;
    case K::OpenMidStroke:
        clock.setUs(device->frameUs(FaultFrame) + c.periodMs * 300);
        break;
    case K::StrayBeside:
    case K::ErrorBeside:
    case K::ErrorThenHoldUp:
    case K::TwoErrors:
    case K::ErrorThenOtherReader: {
        const qint64 at = device->halfUs(FaultFrame, 0);
        if (f.kind == K::StrayBeside) {
            device->addAt(at, IntTimelineDevice::Ack);
            device->addAt(at, IntTimelineDevice::Data);
        } else {
            device->addAt(at, IntTimelineDevice::Err);
        }
        if (f.kind == K::ErrorThenHoldUp)
            device->holdUpAfter(FaultFrame + 1, 0, 300000, false);
        if (f.kind == K::TwoErrors)
            device->addAt(device->halfUs(SecondFaultFrame, 0), IntTimelineDevice::Err);
        break;
    }
    case K::LostAfterLift:
        device->lose(StrokeFrames, 0, 1);
        break;
    case K::ErrorFirst:
    case K::ErrorSecond:
        device->errorInPlaceOf(FaultFrame, f.kind == K::ErrorFirst ? 0 : 1);
        break;
    case K::HoldUp:
        device->holdUpAfter(FaultFrame, f.half, qint64(f.holdMs) * 1000, f.insideRead);
        break;
    case K::LostBurst:
        device->lose(FaultFrame, 1, 3);
        break;
    }
    DeviceSlots devices{clock, QVX_VENDOR_ID, QVX_PRODUCT_ID};
    Transport transport{devices};
    transport.ReadOption = ReadMode::Int;
    Link link{device, clock};
    if (c.starts) {
        const quint8 start[8] = {Cmd::ReadRegs, 10, 0x10, 0x01};
        transport.StartInterruptReports(&link, start);
    }
    std::vector<qint64> secondUs;
    for (int k = 0; k < device->frames(); ++k)
        secondUs.push_back(device->halfUs(k, 1));
    QList<int> got;
    IntTally t;
    bool otherRead = false;
    qint64 stolenUs = -1;
    const qint64 endUs = device->lastUs() + 300000;
    while (clock.monotonicUs() < endUs) {
        quint8 out[10] = {};
        QString note;
        const TouchRead r = transport.ReadTouchFrame(&link, out, 10, 0x10, &note);
        EXPECT_NE(r, TouchRead::Failed) << describe(c) << ": " << note.toStdString();
        if (r == TouchRead::Failed)
            break;
        if (r != TouchRead::Ok)
            continue;
        const int k = IntTimelineDevice::frameOf(out);
        if (qEnvironmentVariableIsSet("QVX_INT_TRACE"))
            std::printf("%8lld us: %s\n", clock.monotonicUs(),
                        QByteArray(reinterpret_cast<const char *>(out), 10).toHex().constData());
        if (k < 0 || (!got.isEmpty() && k <= got.back())) {
            ++t.torn;
        } else {
            got << k;
            // Frames that waited out a hold-up are late whatever the reader
            // does. Periods as the module's had drifted to by then.
            const qint64 period = k > 0 ? std::clamp(device->frameUs(k) - device->frameUs(k - 1),
                                                     shortestUs, longestUs)
                                        : qint64(periodUs);
            if (secondUs[size_t(k)] > device->holdUpEndedUs() &&
                clock.monotonicUs() > secondUs[size_t(k)] + 2 * period + c.lateUs)
                ++t.tardy;
        }
        const int stealAt = f.kind == K::ErrorThenOtherReader ? FaultFrame + 5 : FaultFrame;
        if ((f.kind == K::OtherReader || f.kind == K::ErrorThenOtherReader) && !otherRead &&
            k >= stealAt) {
            Report stolen;
            link.read(stolen, 20);
            otherRead = true;
            stolenUs = clock.monotonicUs();
        }
    }
    const QList<int> whole = device->framesQueued();
    t.frames = int(whole.size());
    t.read = int(got.size());
    // The stroke in which the fault ended: frames of the strokes after it are all due.
    const int lastFaultFrame = f.kind == K::LostAfterLift ? StrokeFrames
                               : f.kind == K::TwoErrors   ? SecondFaultFrame
                                                          : FaultFrame;
    const qint64 faultEndUs =
        std::max({device->frameUs(lastFaultFrame), device->holdUpEndedUs(), stolenUs});
    int faultStroke = 0;
    for (int k = 0; k < device->frames() && device->frameUs(k) <= faultEndUs; ++k)
        faultStroke = k / StrokeFrames;
    // Where a report was or may have been lost: the frames the fault hit,
    // or what the reader took while the stolen report was due.
    QList<int> faultFrames{FaultFrame};
    if (f.kind == K::TwoErrors)
        faultFrames << SecondFaultFrame;
    if (f.kind == K::LostAfterLift)
        faultFrames = {StrokeFrames};
    if (stolenUs >= 0) {
        for (int k = 0; k < device->frames(); ++k) {
            if (device->frameUs(k) <= stolenUs && stolenUs <= device->frameUs(k) + 3 * periodUs)
                faultFrames << k;
        }
    }
    for (const int k : whole) {
        if (got.contains(k))
            continue;
        ++t.lost;
        if (k / StrokeFrames > faultStroke)
            ++t.lostLate;
        if (std::none_of(faultFrames.begin(), faultFrames.end(),
                         [&](int at) { return std::abs(k - at) <= 2; }))
            ++t.lostFar;
    }
    // A queue found at its depth may have dropped reports, as far as the
    // reader can tell.
    // Acknowledges and data answers only ever come beside the frames.
    t.doubt = (f.kind != K::None && f.kind != K::HoldUp && f.kind != K::AnsweredStart &&
               f.kind != K::StrayBeside) ||
              device->peak() >= 64;
    t.fullQueue = device->peak() >= 64;
    return t;
}

QList<IntCase> intCases()
{
    using K = IntFault;
    QList<IntFault> faults = {{K::None},       {K::OpenMidStroke}, {K::StrayBeside},
                              {K::ErrorFirst}, {K::ErrorSecond},   {K::ErrorBeside},
                              {K::ErrorThenHoldUp}, {K::LostBurst}, {K::OtherReader},
                              {K::AnsweredStart}, {K::TwoErrors}, {K::ErrorThenOtherReader},
                              {K::LostAfterLift}};
    for (const int holdMs : {1, 3, 50, 200, 2000})
        for (const int half : {0, 1})
            faults << IntFault{K::HoldUp, holdMs, half, half == 1};
    QList<IntCase> cases;
    for (const auto &[period, endPeriod] : {std::pair{4, 0}, std::pair{10, 0}, std::pair{25, 0},
                                            std::pair{4, 25}, std::pair{25, 4}})
        for (const int late : {0, 4000})
            for (const int spacing : {0, 1000, 2500, -1})
                for (const IntFault &fault : faults)
                    for (const bool starts : {false, true})
                        if (starts ? fault.kind != K::OpenMidStroke
                                   : fault.kind != K::AnsweredStart)
                            cases << IntCase{period, endPeriod, late, spacing, fault, starts};
    return cases;
}

} // namespace

// Every interrupt frame is read whole or not at all, on a microsecond clock
// whose reader wakes up late by up to 4 ms, with the halves 0 to 2.5 ms
// apart or evenly spaced, at periods from 4 to 25 ms or drifting between:
// whatever comes between the reports (reports of other kinds, error answers
// beside or in place of a half), a reader held up from a millisecond to two
// seconds while the queue of 64 runs full, reports lost on the way, another
// reader, a stream already running at open. Nothing is lost while no report
// was; after a fault frames come again by the next stroke at the latest.
// QVX_INT_TABLE=1 prints torn and lost frames per case.
TEST(Transport, InterruptFramesStayWholeAndResumeAfterEveryFault)
{
    const bool print = qEnvironmentVariableIsSet("QVX_INT_TABLE");
    // QVX_INT_SEED=n draws other wake-ups for every case.
    unsigned seed = 1 + 100000u * unsigned(qEnvironmentVariableIntValue("QVX_INT_SEED"));
    int torn = 0;
    int lost = 0;
    const QByteArray only = qgetenv("QVX_INT_CASE");
    for (const IntCase &c : intCases()) {
        ++seed;
        if (!only.isEmpty() && describe(c).find(only.toStdString()) == std::string::npos)
            continue;
        const IntTally t = runIntCase(c, seed);
        torn += t.torn;
        lost += t.lost;
        if (print)
            std::printf("%-90s frames %4d torn %3d lost %4d far %3d late %3d tardy %4d\n",
                        describe(c).c_str(), t.frames, t.torn, t.lost, t.lostFar, t.lostLate,
                        t.tardy);
        // A report lost on the wire leaves no trace a host could see: the
        // frames it tears are counted, not ruled out; where the module's
        // rhythm shows and the reader wakes on time, it tears at most two.
        const bool unseen = c.fault.kind == IntFault::LostBurst ||
                            c.fault.kind == IntFault::LostAfterLift;
        const bool rhythmShows = c.lateUs == 0 && c.endPeriodMs == 0 && c.spacingUs > 0;
        if (!unseen) {
            EXPECT_EQ(t.torn, 0) << describe(c);
        } else if (rhythmShows) {
            EXPECT_LE(t.torn, 2) << describe(c);
        }
        // Where the rhythm shows, a doubt costs only the frames beside it:
        // the reports held since an earlier one are placed, not dropped.
        if (rhythmShows && !unseen && !t.fullQueue) {
            EXPECT_EQ(t.lostFar, 0) << describe(c);
        }
        if (!t.doubt) {
            EXPECT_EQ(t.lost, 0) << describe(c);
        }
        EXPECT_EQ(t.lostLate, 0) << describe(c);
        // A reader that waits for each report knows when it came: where the
        // rhythm shows, frames come again at once after a possible loss.
        const bool seenDoubt =
            c.fault.kind == IntFault::ErrorFirst || c.fault.kind == IntFault::ErrorSecond ||
            c.fault.kind == IntFault::ErrorBeside || c.fault.kind == IntFault::TwoErrors ||
            c.fault.kind == IntFault::OtherReader ||
            c.fault.kind == IntFault::ErrorThenOtherReader;
        if (c.starts && rhythmShows && seenDoubt) {
            EXPECT_LE(t.tardy, 2) << describe(c);
        }
        // A reader that did not start the stream places it by what bridges
        // send, where the frames lie farther apart than a frame's halves
        // ever do: within a few frames, not at the lift.
        const bool framesFar = rhythmShows && (c.periodMs >= 10 || c.spacingUs <= 1000);
        if (!c.starts && framesFar && (seenDoubt || c.fault.kind == IntFault::None ||
                                       c.fault.kind == IntFault::StrayBeside)) {
            EXPECT_LE(t.tardy, 8) << describe(c);
        }
        // Answers beside the frames leave a started reader in step. One that
        // wakes up to 4 ms late may take its own late wake-ups for a report
        // lost now and then, and hold a few frames back; they still come
        // whole, none lost (above).
        if (c.starts && c.lateUs == 0 &&
            (c.fault.kind == IntFault::None || c.fault.kind == IntFault::StrayBeside ||
             c.fault.kind == IntFault::AnsweredStart)) {
            EXPECT_EQ(t.tardy, 0) << describe(c);
        }
    }
    if (print)
        std::printf("all cases: torn %d lost %d\n", torn, lost);
}

// Starts the device's stream as both programs do and reads it to its end,
// handing each whole or torn frame's number (-1 for torn) to `take`, with
// whether frames were dropped before it; what the reads tell goes to *notes,
// and `idle` runs after each read that brought no frame.
template <typename Take>
void readStartedStream(MicroClock &clock, const std::shared_ptr<IntTimelineDevice> &device,
                       const std::string &what, Take take, QStringList *notes = nullptr,
                       const std::function<void()> &idle = {})
{
    DeviceSlots devices{clock, QVX_VENDOR_ID, QVX_PRODUCT_ID};
    Transport transport{devices};
    transport.ReadOption = ReadMode::Int;
    Link link{device, clock};
    const quint8 start[8] = {Cmd::ReadRegs, 10, 0x08, 0x01};
    transport.StartInterruptReports(&link, start);
    const qint64 endUs = device->lastUs() + 300000;
    while (clock.monotonicUs() < endUs) {
        quint8 out[10] = {};
        QString note;
        const TouchRead r = transport.ReadTouchFrame(&link, out, 10, 0x10, &note);
        ASSERT_NE(r, TouchRead::Failed) << what;
        if (notes && !note.isEmpty())
            *notes << note;
        if (r == TouchRead::Ok)
            take(IntTimelineDevice::frameOf(out), transport.TakeFrameGap(&link));
        else if (idle)
            idle();
    }
}

// The frames a read handed over whole, and how many came torn.
struct Tally {
    int torn = 0;
    QList<int> got;
    void operator()(int k, bool)
    {
        if (k < 0)
            ++torn;
        else
            got << k;
    }
};

// A module streams only once the reader asks it to, a period after the
// request: the reader that asked pairs from the first report on, whatever
// the spacing of the halves and however late it wakes, and hands each frame
// over within two periods of its second report, through a stroke longer
// than any read-ahead.
TEST(Transport, AReaderThatStartsTheStreamPairsItFromTheFirstReport)
{
    constexpr int Frames = 300;
    for (const int spacing : {0, 1000, 2500, -1}) {
        for (const int late : {0, 4000}) {
            const std::string what =
                "halves " + std::to_string(spacing) + " us apart, late 0-" + std::to_string(late);
            MicroClock clock;
            clock.setUs(5000000);
            const IntTimelineDevice::Stream stream{4000, 4000, 0, spacing, Frames, 0, 80000};
            auto device = std::make_shared<IntTimelineDevice>(
                clock, stream, 64, IntTimelineDevice::WhenFull::DropNewer, late, 7);
            device->startOnRequest();
            QList<int> got;
            int torn = 0;
            int tardy = 0; // handed over later than two periods after its second report
            readStartedStream(clock, device, what, [&](int k, bool) {
                if (k < 0 || (!got.isEmpty() && k != got.back() + 1)) {
                    ++torn;
                    return;
                }
                got << k;
                if (clock.monotonicUs() > device->halfUs(k, 1) + 2 * stream.periodUs + late)
                    ++tardy;
            });
            EXPECT_EQ(torn, 0) << what;
            EXPECT_EQ(tardy, 0) << what;
            EXPECT_EQ(got.size(), Frames) << what;
            EXPECT_EQ(got.value(0, -1), 0) << what;
        }
    }
}

// Reports lost on the wire mid-stroke leave no trace a host could see, but
// where the module's rhythm shows and the reader wakes on time, the pairs
// that go against it wait until it vetoes them: only the frames whose
// reports were lost are missing, and none is torn where the loss turned the
// order (an even count leaves it, with one pair across the gap).
TEST(Transport, ReportsLostUnseenCostOnlyTheirOwnFrames)
{
    for (const int periodUs : {4000, 10000}) {
        for (const int which : {0, 1}) {
            for (const int count : {1, 2, 3}) {
                const std::string what = "period " + std::to_string(periodUs) + " us, " +
                                         std::to_string(count) + " lost from half " +
                                         std::to_string(which);
                MicroClock clock;
                clock.setUs(5000000);
                const IntTimelineDevice::Stream stream{4000, periodUs, 0, 1000, 120, 60, 80000};
                auto device = std::make_shared<IntTimelineDevice>(clock, stream);
                device->startOnRequest();
                device->lose(90, which, count);
                Tally tally;
                readStartedStream(clock, device, what, std::ref(tally));
                EXPECT_LE(tally.torn, count % 2 == 0 ? 1 : 0) << what;
                for (const int k : device->framesQueued())
                    EXPECT_TRUE(tally.got.contains(k)) << what << ", frame " << k;
            }
        }
    }
}

// A reader that wakes up to 2 ms late at a 4 ms period often finds a frame's
// two reports waiting together; a frame's halves come so, the frames never
// (an answer just before a frame's first report comes so with it, and
// tells nothing). Once it has seen that, reports lost on the wire tear about
// two frames each, and cost no other frame whose reports both came.
TEST(Transport, ReportsLostUnseenByALateReaderCostFewFrames)
{
    const int losses = 3;
    const std::vector<unsigned> seeds{1, 2, 3, 4, 5};
    int torn = 0;
    int missing = 0;
    for (const unsigned seed : seeds) {
        MicroClock clock;
        clock.setUs(5000000);
        const IntTimelineDevice::Stream stream{4000, 4000, 0, 1000, 1200, 600, 80000};
        auto device = std::make_shared<IntTimelineDevice>(
            clock, stream, 64, IntTimelineDevice::WhenFull::DropNewer, 2000, seed);
        device->startOnRequest();
        for (int k = 100; k < 1200; k += 40)
            device->addAt(device->halfUs(k, 0) - 200, IntTimelineDevice::Ack);
        device->lose(700, 0, 1);
        device->lose(850, 1, 3);
        device->lose(1000, 1, 1);
        Tally tally;
        readStartedStream(clock, device, "seed " + std::to_string(seed), std::ref(tally));
        torn += tally.torn;
        for (const int k : device->framesQueued())
            missing += tally.got.contains(k) ? 0 : 1;
    }
    const int most = 2 * losses * int(seeds.size());
    EXPECT_LE(torn, most);
    // A torn frame took the place of those whose halves it joined.
    EXPECT_LE(missing, most);
}

// A stroke of frames 0-199 whose end a full queue cut, the next 200-399:
// the queue dropped reports, nothing is torn, the next stroke comes whole
// and the frames dropped are told.
void expectCutStrokeDroppedAndTold(const IntTimelineDevice &device, const Tally &tally,
                                   const QStringList &notes)
{
    ASSERT_GE(device.dropped(), 1);
    EXPECT_EQ(tally.torn, 0);
    for (int k = 200; k < 400; ++k)
        EXPECT_TRUE(tally.got.contains(k)) << "frame " << k;
    EXPECT_TRUE(notes.join(QLatin1Char(' ')).contains(QStringLiteral("dropped")))
        << notes.join(QLatin1Char('\n')).toStdString();
}

// A window busy past the lift leaves the reader holding reports after an
// error answer with its queue full: the queue dropped the rest of the
// stroke, so the quiet that follows cannot tell which of the reports held
// opened frames. They are dropped and told, not torn; the next stroke comes
// whole.
TEST(Transport, AQueueCutMidStrokeIsNotCountedBackFromTheLift)
{
    MicroClock clock;
    clock.setUs(5000000);
    const IntTimelineDevice::Stream stream{4000, 5000, 0, 1000, 400, 200, 300000};
    auto device = std::make_shared<IntTimelineDevice>(clock, stream);
    device->startOnRequest();
    // The answer comes first in the queue once the reader handed frame 100 over.
    device->addAt(device->halfUs(100, 1) + 100, IntTimelineDevice::Err);
    Tally tally;
    QStringList notes;
    readStartedStream(
        clock, device, "queue cut",
        [&](int k, bool gap) {
            tally(k, gap);
            if (k == 100)
                clock.advanceUs(700000); // the stroke ends meanwhile
        },
        &notes);
    expectCutStrokeDroppedAndTold(*device, tally, notes);
}

// The same cut, swept by a reader that is then held off the processor right
// after the look that found the queue empty, until the lift is past: the
// quiet shows only when the next stroke's first report comes, behind what the
// queue dropped, and still counts nothing back across it.
TEST(Transport, AQueueCutSweptBeforeAHoldUpIsNotCountedBackFromTheLift)
{
    MicroClock clock;
    clock.setUs(5000000);
    const IntTimelineDevice::Stream stream{4000, 5000, 0, -1, 400, 200, 150000};
    auto device = std::make_shared<IntTimelineDevice>(clock, stream);
    device->startOnRequest();
    // An answer between frame 160's halves holds what follows; the window is
    // busy then past the stroke's end, the queue keeping reports up to frame
    // 192's first.
    device->addAt(device->halfUs(160, 0) + 100, IntTimelineDevice::Err);
    device->holdUpAtEmptyAfter(192, 0, 100000);
    Tally tally;
    QStringList notes;
    bool busy = false;
    readStartedStream(clock, device, "queue cut, then held up", std::ref(tally), &notes, [&] {
        if (!busy && clock.monotonicUs() > device->halfUs(160, 0)) {
            busy = true;
            clock.setUs(device->halfUs(199, 1) + 5000);
        }
    });
    ASSERT_GE(device->holdUpEndedUs(), 0);
    ASSERT_LT(device->holdUpEndedUs(), device->halfUs(200, 0));
    expectCutStrokeDroppedAndTold(*device, tally, notes);
}

// After an error answer no timing places the reports of a stroke whose
// halves are spread evenly: they are held back and come whole at the lift,
// however long the stroke. The first half the reader held when the answer
// came is kept for the evidence: it pairs when the answer came besides and
// is left over when the answer took its second half's place.
TEST(Transport, AStrokeNoTimingPlacesComesWholeAtItsLift)
{
    constexpr int Frames = 600;
    constexpr int At = 15;
    for (const bool inPlace : {false, true}) {
        const std::string what = inPlace ? "error in place of a second half" : "error beside";
        MicroClock clock;
        clock.setUs(5000000);
        const IntTimelineDevice::Stream stream{4000, 4000, 0, -1, Frames, 0, 80000};
        auto device = std::make_shared<IntTimelineDevice>(
            clock, stream, 64, IntTimelineDevice::WhenFull::DropNewer, 4000, 11);
        device->startOnRequest();
        if (inPlace)
            device->errorInPlaceOf(At, 1);
        else
            device->addAt(device->halfUs(At, 0), IntTimelineDevice::Err);
        QList<int> got;
        int torn = 0;
        readStartedStream(clock, device, what, [&](int k, bool) {
            if (k < 0 || (!got.isEmpty() && k <= got.back()))
                ++torn;
            else
                got << k;
        });
        EXPECT_EQ(torn, 0) << what;
        QList<int> want;
        for (int k = 0; k < Frames; ++k) {
            if (!(inPlace && k == At))
                want << k;
        }
        EXPECT_EQ(got, want) << what;
    }
}

// A stroke held back after a possible loss is told while the user waits for
// it, and again when it comes; held reports that two doubts leave with no
// evidence are dropped, told, and the next frame does not follow on from the
// last one handed out.
TEST(Transport, AHeldOrDroppedStrokeIsTold)
{
    for (const bool twoDoubts : {false, true}) {
        const std::string what = twoDoubts ? "two errors beside" : "one error beside";
        MicroClock clock;
        clock.setUs(5000000);
        const IntTimelineDevice::Stream stream{4000, 4000, 0, -1, 300, 0, 80000};
        auto device = std::make_shared<IntTimelineDevice>(
            clock, stream, 64, IntTimelineDevice::WhenFull::DropNewer, 0, 5);
        device->startOnRequest();
        device->addAt(device->halfUs(15, 0) + 500, IntTimelineDevice::Err);
        if (twoDoubts)
            device->addAt(device->halfUs(200, 0) + 500, IntTimelineDevice::Err);
        QStringList notes;
        QList<int> got;
        QList<int> gapBefore;
        readStartedStream(
            clock, device, what,
            [&](int k, bool gap) {
                got << k;
                if (gap)
                    gapBefore << k;
            },
            &notes);
        EXPECT_FALSE(got.contains(-1)) << what;
        ASSERT_FALSE(notes.isEmpty()) << what;
        EXPECT_TRUE(notes.first().contains("held back after a possible loss until")) << what;
        if (twoDoubts) {
            // The frames between the errors are gone; the line breaks there.
            EXPECT_FALSE(got.contains(100)) << what;
            EXPECT_TRUE(notes.filter("dropped").size() == 1) << notes.join('|').toStdString();
            ASSERT_EQ(gapBefore.size(), 1) << what;
            EXPECT_GT(gapBefore.first(), 200) << what;
        } else {
            EXPECT_EQ(got.size(), 300) << what;
            EXPECT_TRUE(notes.last().contains("in order again")) << notes.join('|').toStdString();
            EXPECT_TRUE(gapBefore.isEmpty()) << what;
        }
    }
}

TEST(Transport, AFailedInterruptReadIsTold)
{
    MicroClock clock;
    auto device = std::make_shared<IntTimelineDevice>(clock, 10, 3);
    DeviceSlots devices{clock, QVX_VENDOR_ID, QVX_PRODUCT_ID};
    Transport transport{devices};
    transport.ReadOption = ReadMode::Int;
    Link link{device, clock};
    quint8 out[11] = {};
    ASSERT_EQ(transport.ReadTouchFrame(&link, out, 11, 0x10), TouchRead::Ok);
    // Seven bytes of the first report, four of the second.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out), 11).toHex(),
              "0000a1a2a3a4a50000b100");
    device->unplug();
    // The frames already placed come first.
    QString why;
    TouchRead r = TouchRead::Ok;
    for (int i = 0; i < 4 && r == TouchRead::Ok; ++i)
        r = transport.ReadTouchFrame(&link, out, 11, 0x10, &why);
    EXPECT_EQ(r, TouchRead::Failed);
    EXPECT_EQ(why, "Read data fail");
}

TEST(Transport, Ps2Packets)
{
    TransportFixture f;
    f.out[0] = 0xEE;
    EXPECT_EQ(f.transport.ReadPs2Packet(nullptr, f.out), TouchRead::Nothing); // empty slot
    EXPECT_EQ(f.out[0], 0);
    f.bridge->queueInput(Ack);
    f.bridge->queueInput(Err);
    f.bridge->queueInput(rep({0x08, 0x10, 0x20, 0, 0, 0, 0, 0x09}));
    EXPECT_EQ(f.transport.ReadPs2Packet(f.dev, f.out), TouchRead::Nothing);
    EXPECT_EQ(f.transport.ReadPs2Packet(f.dev, f.out), TouchRead::Nothing);
    EXPECT_EQ(f.out[0], 0);
    // A PS/2 module ignores the frame length and register.
    f.transport.InterfaceMode = Interface::Ps2;
    EXPECT_EQ(f.transport.ReadTouchData(f.dev, f.out, 10, 0x10), TouchRead::Ok);
    EXPECT_EQ(f.frame(8).toHex(), "0810200000000009");
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_EQ(f.transport.ReadTouchDataI2C(f.dev, f.out, 10, 0x10), TouchRead::Nothing);
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_EQ(f.clock.monotonicMs(), 0); // nothing waited for
}

TEST(Transport, RetriesAreBounded)
{
    TransportFixture f;
    const quint8 payload[8] = {0x47, 0xAA};
    f.bridge->setFaults({.failWriteAt = 1});
    EXPECT_TRUE(f.transport.WriteReport(f.dev, payload, 8)); // the second try goes through
    EXPECT_EQ(f.sent(), QList<Report9>{rep({0x47, 0xAA})});
    f.bridge->setFaults({.failReadAt = 1});
    f.bridge->queueInput(rep({0x03, 0x42}));
    EXPECT_EQ(f.transport.ReadPacket(f.dev, f.out), 9);
    EXPECT_EQ(f.out[0], 0x03);
    EXPECT_EQ(f.out[1], 0x42);
    EXPECT_EQ(f.transport.ReadPacket(f.dev, f.out), 0); // nothing came in time

    f.bridge->unplug();
    EXPECT_FALSE(f.transport.WriteReport(f.dev, payload, 8));
    EXPECT_EQ(f.transport.ReadReport(f.dev, f.out, 8), -1);
    EXPECT_EQ(f.transport.ReadPs2Packet(f.dev, f.out), TouchRead::Failed);
    EXPECT_FALSE(f.transport.WriteReport(nullptr, payload, 8));
}
