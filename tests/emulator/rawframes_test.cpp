/*
 * Checks the emulator's raw sensor frames: scripted touch windows that lower channels below their
 * idle levels, and the control register that turns a block read at register 0x40 into plain
 * registers, raw values, deltas or a wrong-page marker. It also checks seeded noise that stays
 * within its amount and repeats. The helper values turns a frame's bytes into 16-bit channel
 * values, which each test compares with traced numbers.
 */
#include "emulator/emulatedbridge.h"
#include "emulator/rawframes.h"
#include "platform/clock.h"
#include "qvx_config.h"

#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::emulator;

namespace {

// Channel values of one frame, big-endian pairs as the block carries them.
QList<int> values(const QByteArray &frame)
{
    QList<int> out;
    // The i + 1 bound drops a trailing odd byte; the bytes 03 E8 give 1000.
    for (int i = 0; i + 1 < frame.size(); i += 2)
        out << (quint8(frame[i]) << 8 | quint8(frame[i + 1]));
    return out;
}

} // namespace

TEST(RawFrames, TouchWindowsDropIntactChannelsOnly)
{
    RawFrameScript script;
    script.idle[0] = 1000;
    script.idle[1] = 0x1234;
    script.idle[5] = 100;
    // Bit 1 marks channel 1 broken, so it keeps its idle 0x1234 through every window. Channels 2
    // and 31 have no idle set and read the default, 500 in the table below.
    script.broken = 1u << 1;
    // The second window covers channels 0 and 5 only and overlaps the first;
    // channel 5 cannot drop below 0.
    script.touches = {{3, 2, 150}, {4, 3, 300, (1u << 0) | (1u << 5)}};
    RawFrames raw;
    raw.setScript(script);

    // Each row is one 64-byte read. Where windows overlap on a channel the drops do not add: at
    // frame 4 channel 0 reads 1000 - 300 = 700, not 550. Channel 2, outside the second window,
    // reads 500 - 150 = 350.
    const struct {
        int frame;
        int ch0, ch1, ch2, ch5;
    } expected[] = {
        {0, 1000, 0x1234, 500, 100}, {1, 1000, 0x1234, 500, 100}, {2, 1000, 0x1234, 500, 100},
        {3, 850, 0x1234, 350, 0},    {4, 700, 0x1234, 350, 0},    {5, 700, 0x1234, 500, 0},
        {6, 700, 0x1234, 500, 0},    {7, 1000, 0x1234, 500, 100},
    };
    for (const auto &e : expected) {
        const QByteArray frame = raw.read(RawFrames::FrameBytes, RawFrames::Output::Raw);
        ASSERT_EQ(frame.size(), 64);
        const QList<int> v = values(frame);
        EXPECT_EQ(v[0], e.ch0) << e.frame;
        EXPECT_EQ(v[1], e.ch1) << e.frame;
        EXPECT_EQ(v[2], e.ch2) << e.frame;
        EXPECT_EQ(v[5], e.ch5) << e.frame;
        EXPECT_EQ(v[31], e.ch2) << e.frame;
    }
    // Every full read took exactly one frame.
    EXPECT_EQ(raw.frames(), 8);
    EXPECT_EQ(quint8(raw.read(2, RawFrames::Output::Raw)[0]), 0x03); // 1000 = 0x03E8
}

TEST(RawFrames, ControlRegisterChoosesRawDeltaOrNothing)
{
    ManualClock clock;
    EmulatedBridge bridge(0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock);
    RawFrameScript script;
    script.touches = {{0, 100, 120}};
    bridge.controller().rawFrames().setScript(script);
    const auto send = [&](std::initializer_list<quint8> bytes) {
        Report9 r{};
        std::copy(bytes.begin(), bytes.end(), r.begin() + 1);
        ASSERT_TRUE(bridge.write(r.data(), 9));
    };
    // Requests count bytes from register 0x40 and keeps the seven payload bytes of each 0x03
    // reply. A 64-byte request arrives in ten replies, so left(count) trims the six extra bytes.
    const auto readBlock = [&](quint8 count) {
        send({0x72, count, 0x40});
        QByteArray data;
        while (bridge.pendingInput() > 0) {
            Report9 r{};
            bridge.read(r.data(), 9, 100);
            if (r[1] == 0x03)
                data.append(reinterpret_cast<const char *>(r.data()) + 2, 7);
        }
        return values(data.left(count));
    };

    bridge.controller().setReg(0x40, 0xAB);
    EXPECT_EQ(readBlock(2), QList<int>{0xAB00}); // output off: plain registers
    // Plain register reads take no frame.
    EXPECT_EQ(bridge.controller().rawFrames().frames(), 0);

    // A touch of 120 on a default idle of 500 makes 0x18 and 0x38 give the raw 380, and 0x28 the
    // delta 120.
    const struct {
        quint8 control;
        int value;
    } cases[] = {{0x18, 380}, {0x28, 120}, {0x38, 380}};
    for (const auto &c : cases) {
        send({0x71, 0x01, 0x02, c.control});
        const QList<int> v = readBlock(64);
        ASSERT_EQ(v.size(), 32);
        EXPECT_EQ(v[0], c.value) << int(c.control);
        EXPECT_EQ(v[31], c.value) << int(c.control);
    }
    EXPECT_EQ(bridge.controller().rawFrames().frames(), 3);
    // Each block read leaves the pointer just past its block: 0x40 + 64 = 0x80.
    EXPECT_EQ(bridge.controller().pointer(), 0x80);

    // Left on page 2, the block is nothing a sensor could give, and no frame passes.
    send({0x71, 0x01, 0xFF, 0x02});
    const QList<int> off = readBlock(64);
    ASSERT_EQ(off.size(), 32);
    EXPECT_EQ(off[0], RawFrames::WrongPageValue);
    EXPECT_EQ(off[31], RawFrames::WrongPageValue);
    EXPECT_EQ(bridge.controller().rawFrames().frames(), 3);
}

TEST(RawFrames, NoiseStaysWithinItsAmountAndRepeatsForItsSeed)
{
    RawFrameScript script;
    script.noise = 4;
    script.noiseSeed = 7;
    RawFrames a;
    a.setScript(script);
    RawFrames b;
    b.setScript(script);
    script.noiseSeed = 8;
    RawFrames other;
    other.setScript(script);
    // moved fails the test if the noise never shifts a value, so the bound check cannot pass on
    // idle values alone.
    bool moved = false;
    bool differs = false;
    for (int k = 0; k < 50; ++k) {
        for (int c = 0; c < RawFrameScript::Channels; ++c) {
            const int v = a.value(c, k);
            EXPECT_LE(std::abs(v - RawFrameScript::DefaultIdle), 4);
            EXPECT_EQ(v, b.value(c, k));
            moved = moved || v != RawFrameScript::DefaultIdle;
            differs = differs || v != other.value(c, k);
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(differs);
}
