#include "bridge/slots.h"
#include "bridge/transport.h"
#include "tests/station/linkfixture.h"
#include "tests/support/inttimeline.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Nothing);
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

// One way the wire or the reader lets a stream of frames down, at frame
// FaultFrame.
struct IntFault {
    enum Kind { None, StrayBefore, StrayBetween, StrayAfter, ErrorFirst, ErrorSecond, HoldUp };
    Kind kind = None;
    int holdMs = 0;
    int half = 0;            // the hold-up comes after the reader took this half
    bool insideRead = false; // the read itself is held up before it returns
    int capacity = 64;
    IntTimelineDevice::WhenFull whenFull = IntTimelineDevice::WhenFull::DropNewer;
};

constexpr int FaultFrame = 20;

std::string describeIntFault(const IntFault &f, int periodMs)
{
    static const char *const kinds[] = {"none",          "stray before", "stray between",
                                        "stray after",   "error first",  "error second",
                                        "hold-up"};
    std::string s = "period " + std::to_string(periodMs) + " ms, " + kinds[f.kind];
    if (f.kind == IntFault::HoldUp)
        s += " " + std::to_string(f.holdMs) + " ms after half " + std::to_string(f.half) +
             (f.insideRead ? " inside the read" : " before the next read") + ", queue " +
             std::to_string(f.capacity) +
             (f.whenFull == IntTimelineDevice::WhenFull::DropNewer ? " dropping newer"
                                                                    : " dropping older");
    return s;
}

// Reads the frames of the timeline to its end; fails the test where a frame
// mixes halves, comes twice or out of order, where one before the fault is
// lost, or where frames have not resumed two periods after the fault.
// Returns how many frames were read.
int readThroughFault(const IntFault &fault, int periodMs)
{
    const std::string what = describeIntFault(fault, periodMs);
    platform::ManualClock clock;
    const int frames = FaultFrame + fault.holdMs / periodMs + 40;
    auto device = std::make_shared<IntTimelineDevice>(clock, periodMs, frames, 1, fault.capacity,
                                                      fault.whenFull);
    const qint64 faultMs = device->frameMs(FaultFrame);
    switch (fault.kind) {
    case IntFault::None:
        break;
    case IntFault::StrayBefore:
    case IntFault::StrayBetween:
    case IntFault::StrayAfter: {
        const qint64 at = faultMs + (fault.kind == IntFault::StrayBefore    ? -1
                                     : fault.kind == IntFault::StrayBetween ? 0
                                                                            : 1);
        device->addAt(at, IntTimelineDevice::Ack);
        device->addAt(at, IntTimelineDevice::Data);
        break;
    }
    case IntFault::ErrorFirst:
    case IntFault::ErrorSecond:
        device->errorInPlaceOf(FaultFrame, fault.kind == IntFault::ErrorFirst ? 0 : 1);
        break;
    case IntFault::HoldUp:
        device->holdUpAfter(FaultFrame, fault.half, fault.holdMs, fault.insideRead);
        break;
    }
    DeviceSlots devices{clock, QVX_VENDOR_ID, QVX_PRODUCT_ID};
    Transport transport{devices};
    transport.ReadOption = ReadMode::Int;
    Link link{device, clock};
    QList<int> got;
    const qint64 endMs = device->lastMs() + 50;
    while (clock.monotonicMs() < endMs) {
        quint8 out[10] = {};
        QString note;
        const TouchRead r = transport.ReadTouchFrame(&link, out, 10, 0x10, &note);
        EXPECT_NE(r, TouchRead::Failed) << what << ": " << note.toStdString();
        if (r != TouchRead::Ok)
            continue;
        const int k = IntTimelineDevice::frameOf(out);
        EXPECT_GE(k, 0) << what << ": a frame of two halves, "
                        << QByteArray(reinterpret_cast<const char *>(out), 10).toHex().toStdString();
        EXPECT_TRUE(got.isEmpty() || k > got.back()) << what << ": frame " << k << " after "
                                                      << got.back();
        got << k;
    }
    // Frames that arrive two periods after the fault has passed are all read.
    qint64 faultEndMs = faultMs + 1;
    if (fault.kind == IntFault::HoldUp) {
        EXPECT_GE(device->holdUpEndedMs(), 0) << what;
        faultEndMs = std::max(faultEndMs, device->holdUpEndedMs());
    }
    for (int k = 0; k < frames; ++k) {
        const bool due = k < FaultFrame || device->frameMs(k) >= faultEndMs + 2 * periodMs;
        if (due && !got.contains(k)) {
            ADD_FAILURE() << what << ": frame " << k << " of " << frames << " lost";
            break;
        }
    }
    return int(got.size());
}

} // namespace

// Every interrupt frame is read whole or not at all, whatever comes between
// its reports: reports of other kinds, an error answer in place of a half,
// or a reader held up from a millisecond to two seconds while the input
// queue (64 reports dropping the newer, or 30 dropping the older) runs
// full; and frames are read again within two periods of each fault, at
// every frame rate from 250 Hz down to 40 Hz.
TEST(Transport, InterruptFramesStayWholeAndResumeAfterEveryFault)
{
    using K = IntFault;
    using W = IntTimelineDevice::WhenFull;
    QList<IntFault> faults = {{K::None},         {K::StrayBefore}, {K::StrayBetween},
                              {K::StrayAfter},   {K::ErrorFirst},  {K::ErrorSecond}};
    for (const int holdMs : {1, 3, 10, 50, 200, 2000})
        for (const int half : {0, 1})
            for (const bool inside : {false, true})
                for (const auto &[capacity, whenFull] : {std::pair{64, W::DropNewer},
                                                         std::pair{30, W::DropOlder}})
                    faults << IntFault{K::HoldUp, holdMs, half, inside, capacity, whenFull};
    for (const int periodMs : {4, 5, 8, 10, 25}) {
        for (const IntFault &fault : faults) {
            const int frames = FaultFrame + fault.holdMs / periodMs + 40;
            const int read = readThroughFault(fault, periodMs);
            // Nothing is lost to reports besides the frames, or to a short
            // pause between reads.
            const bool keepsAll = fault.kind == K::None || fault.kind == K::StrayBefore ||
                                  fault.kind == K::StrayBetween || fault.kind == K::StrayAfter ||
                                  (fault.kind == K::HoldUp && !fault.insideRead &&
                                   fault.holdMs <= 10);
            if (keepsAll) {
                EXPECT_EQ(read, frames) << describeIntFault(fault, periodMs);
            }
        }
    }
}

TEST(Transport, AFailedInterruptReadIsTold)
{
    platform::ManualClock clock;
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
    QString why;
    EXPECT_EQ(transport.ReadTouchFrame(&link, out, 11, 0x10, &why), TouchRead::Failed);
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
