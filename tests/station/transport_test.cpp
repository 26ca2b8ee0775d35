#include "bridge/slots.h"
#include "bridge/transport.h"
#include "tests/station/linkfixture.h"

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
    EXPECT_TRUE(f.sent().isEmpty()); // nothing is requested in INT mode

    // A short frame takes one report.
    f.bridge->queueInput(rep({0x01, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7}));
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 6, 0x10), TouchRead::Ok);
    EXPECT_EQ(f.frame(6).toHex(), "c1c2c3c4c5c6");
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

// A frame whose second report comes late or not at all leaves the reader out
// of step: the late half is dropped up to the next quiet gap, and the frame
// after it is read whole, never as one frame's tail and the next one's head.
TEST(Transport, AnInterruptFrameCutShortIsNotPairedWithTheNext)
{
    const Report9 a1 = rep({0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7});
    const Report9 a2 = rep({0x01, 0xA8, 0xA9, 0xAA});
    const Report9 b1 = rep({0x01, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7});
    const Report9 b2 = rep({0x01, 0xB8, 0xB9, 0xBA});
    const Report9 c1 = rep({0x01, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7});
    const Report9 c2 = rep({0x01, 0xC8, 0xC9, 0xCA});
    const Report9 data = rep({0x03, 0x42});
    for (const bool stray : {false, true}) {
        TransportFixture f;
        f.transport.ReadOption = ReadMode::Int;
        f.bridge->queueInput(a1);
        if (stray)
            f.bridge->queueInput(data);
        EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Nothing);
        // The second half after a pause, the next frame right behind it:
        // dropped up to the quiet gap behind them.
        for (const Report9 &r : {a2, b1, b2})
            f.bridge->queueInput(r);
        EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Nothing)
            << f.frame(10).toHex().toStdString();
        EXPECT_EQ(f.bridge->pendingInput(), 0);
        f.bridge->queueInput(c1);
        f.bridge->queueInput(c2);
        EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Ok);
        EXPECT_EQ(f.frame(10).toHex(), "c1c2c3c4c5c6c7c8c9ca") << "stray " << stray;
    }
}

// A reader held up between the two reports of a frame, past the frame's
// time bound, still takes the second one: it is waiting already.
TEST(Transport, AnInterruptFrameWaitsForItsSecondReportAfterAHoldUp)
{
    TransportFixture f;
    f.transport.ReadOption = ReadMode::Int;
    f.bridge->queueInput(rep({0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
    f.bridge->queueInput(rep({0x01, 0xA8, 0xA9, 0xAA}));
    f.bridge->queueInput(rep({0x01, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7}));
    f.bridge->queueInput(rep({0x01, 0xB8, 0xB9, 0xBA}));
    // Every report takes longer than the whole frame's bound.
    f.bridge->setReportDelayUs(Transport::IntReportTimeoutMs * 3 * 1000);
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Ok);
    EXPECT_EQ(f.frame(10).toHex(), "a1a2a3a4a5a6a7a8a9aa");
    EXPECT_EQ(f.transport.ReadTouchFrame(f.dev, f.out, 10, 0x10), TouchRead::Ok);
    EXPECT_EQ(f.frame(10).toHex(), "b1b2b3b4b5b6b7b8b9ba");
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
