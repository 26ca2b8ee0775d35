/*
 * Checks the emulated touch controller's tune: a write to Control starts it, the Status register
 * reads Busy for a set number of polls, and a finished tune fills the tune memory and copies it to
 * flash. TuneBench writes a configuration into flash, and each test starts a tune and reads the
 * results through the bench's helpers. Later tests set model knobs that change what a tune writes
 * or how it ends, and check that a reset abandons a running tune.
 */
#include "emulator/emulatedbridge.h"
#include "platform/clock.h"
#include "qvx_config.h"

#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::emulator;

namespace {

// A module with a 3 X, 2 Y, 1 K configuration in flash, driven at the
// controller's I2C end.
struct TuneBench {
    ManualClock clock;
    // The controller, tune model and memory references below all come from this bridge, so they
    // must stay declared after it.
    EmulatedBridge bridge{0, QVX_VENDOR_ID, QVX_PRODUCT_ID, clock};
    TouchController &tc = bridge.controller();
    TuneModel &model = tc.tuneModel();
    ModuleMemory &mem = bridge.memory();

    TuneBench()
    {
        // Fills the configuration with i XOR 0x5A (byte 0 is 0x5A, byte 1 is 0x5B) before the
        // fields the tests read are set.
        auto *config = mem.flash.data() + ModuleMemory::ConfigBlock;
        for (int i = 0; i < 512; ++i)
            config[i] = quint8(i ^ 0x5A);
        // Bytes 3, 4 and 5 hold the X, Y and K counts: 3 + 2 + 1 gives the six channels checked
        // below.
        config[3] = 3;
        config[4] = 2;
        config[5] = 1;
        for (int c = 0; c < 32; ++c)
            config[10 + c] = quint8(c); // bit 0x20 clear: m1 kind
        config[54] = 0x70;              // Scan 3
        // Two busy answers before ready, so polls 1 and 2 see Busy and poll 3 does not, which is
        // why these tests expect 3.
        tc.setBusyPolls(2);
    }
    quint8 status() { return quint8(tc.read(TouchController::Status, 1)[0]); }
    void startTune(quint8 value = 0x88)
    {
        tc.write(TouchController::Control, QByteArray(1, char(value)));
    }
    // Polls until the status is no longer busy; -1 when it stays busy.
    int pollsUntilDone(int limit = 50)
    {
        // Counting starts at 1, so the result includes the poll that first saw a non-busy status.
        for (int n = 1; n <= limit; ++n)
            if (status() != TouchController::Busy)
                return n;
        return -1;
    }
    quint8 a(int at) const { return mem.tune[size_t(at)]; }
    // Block B begins 512 bytes into the tune memory, so b(0x100) reads tune byte 0x300.
    quint8 b(int at) const { return mem.tune[size_t(512 + at)]; }
    // p3 of channel c is stored big-endian at 0xC0 + 2c. For c = 1, bytes 0xC2 = 0x01 and 0xC3 =
    // 0xF4 give 500.
    int p3(int c) const { return (a(0xC0 + 2 * c) << 8) | a(0xC1 + 2 * c); }
};

} // namespace

TEST(TuneModel, FinishedTuneFillsMemoryAndFlash)
{
    for (quint8 start : {quint8(0x88), quint8(0xC8)}) {
        SCOPED_TRACE(start);
        TuneBench t;
        // Snapshot taken before the tune, because block A's first 128 bytes must equal this flash
        // header afterwards.
        const std::array<quint8, 128> header = [&] {
            std::array<quint8, 128> h{};
            std::copy_n(t.mem.flash.begin() + 0x3E00, 128, h.begin());
            return h;
        }();
        t.startTune(start);
        // The count does not rise when Control is written, only once the status leaves Busy.
        EXPECT_EQ(t.model.tunesFinished(), 0);
        EXPECT_EQ(t.pollsUntilDone(), 3); // two busy answers, then ready
        EXPECT_EQ(t.model.tunesFinished(), 1);

        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(t.a(i), header[size_t(i)]) << i;
        for (int c = 0; c < 6; ++c) {
            const TuneChannel want = TuneModel::defaultChannel(c);
            EXPECT_EQ(t.a(0x80 + c), want.p1);
            EXPECT_EQ(t.a(0xA0 + c), want.p2);
            EXPECT_EQ(t.p3(c), want.p3);
        }
        // Crossing values are split: m3 is at 0x100 in block A, m1 at the start of block B, and m2
        // at 0x100 in block B.
        for (int i = 0; i < 6; ++i) {
            const TuneCrossing want = TuneModel::defaultCrossing(i);
            EXPECT_EQ(t.a(0x100 + i), want.m3);
            EXPECT_EQ(t.b(i), want.m1);
            EXPECT_EQ(t.b(0x100 + i), want.m2);
        }
        // Channels and crossings the configuration does not name stay empty.
        EXPECT_EQ(t.a(0x80 + 6), 0);
        EXPECT_EQ(t.a(0x100 + 6), 0);
        EXPECT_EQ(t.b(0x100 + 6), 0);
        // Block A is kept at 0x3E00, block B at 0x3C00.
        EXPECT_TRUE(
            std::equal(t.mem.tune.begin(), t.mem.tune.begin() + 512, t.mem.flash.begin() + 0x3E00));
        EXPECT_TRUE(
            std::equal(t.mem.tune.begin() + 512, t.mem.tune.end(), t.mem.flash.begin() + 0x3C00));
    }
}

TEST(TuneModel, DefaultsStayInsideTheFixedLimits)
{
    for (int c = 0; c < TuneModel::Channels; ++c) {
        const TuneChannel ch = TuneModel::defaultChannel(c);
        // Only the low five bits of p1 are bounded here.
        EXPECT_GE(ch.p1 & 0x1F, 11);
        EXPECT_LE(ch.p1 & 0x1F, 28);
        EXPECT_GE(ch.p2, 0x20);
        EXPECT_LE(ch.p2, 0xE0);
        // p3 may lie anywhere from 412 to 612.
        EXPECT_LE(std::abs(int(ch.p3) - 512), 100);
    }
    for (int i = 0; i < TuneModel::Crossings; ++i) {
        // The bound is on four times m3, so 350 to 950 allows m3 from 88 to 237.
        const int m = 4 * TuneModel::defaultCrossing(i).m3;
        EXPECT_GE(m, 350);
        EXPECT_LE(m, 950);
    }
}

TEST(TuneModel, ScanTwoCountsFiveEverywhere)
{
    TuneBench t;
    // The scan byte is at offset 54 of the configuration at 0x3E00. Here 0x51 replaces the bench's
    // 0x70.
    t.mem.flash[0x3E00 + 54] = 0x40 | 0x11; // Scan 2 among other bits
    t.startTune();
    ASSERT_EQ(t.pollsUntilDone(), 3);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(t.a(0x80 + c), 5) << c;
    EXPECT_EQ(t.a(0xA0), TuneModel::defaultChannel(0).p2);
}

TEST(TuneModel, Knobs)
{
    TuneBench t;
    // Overrides set on the model before a tune appear in every later tune's memory.
    t.model.channel(4).p1 = 0x3F;
    t.model.crossing(1).m2 = 0xEE;
    t.model.setM2Channel(1);
    // The first two tunes write 4 instead of 3 as header byte 3.
    t.model.setWrongHeaderTunes(2);
    for (int tune = 1; tune <= 3; ++tune) {
        SCOPED_TRACE(tune);
        t.startTune();
        ASSERT_EQ(t.pollsUntilDone(), 3);
        // The wrong header lives in the tune memory only.
        EXPECT_EQ(t.a(3), tune <= 2 ? 4 : 3);
        EXPECT_EQ(t.mem.flash[0x3E00 + 3], 3);
        // setM2Channel(1) sets bit 0x20 in channel entry 1, giving 0x01 | 0x20 = 0x21, while entry
        // 2 keeps 0x02.
        EXPECT_EQ(t.a(10 + 1), 0x21);
        EXPECT_EQ(t.a(10 + 2), 0x02);
        EXPECT_EQ(t.a(0x80 + 4), 0x3F);
        EXPECT_EQ(t.b(0x100 + 1), 0xEE);
    }

    // A tune without mutual data still ends after three polls and counts as finished (the count
    // goes from 3 to 4), but the status it leaves is NoMutualStatus.
    t.model.setNoMutual(true);
    t.startTune();
    EXPECT_EQ(t.pollsUntilDone(), 3);
    EXPECT_EQ(t.status(), TuneModel::NoMutualStatus);
    EXPECT_EQ(t.model.tunesFinished(), 4);
    t.model.setNoMutual(false);

    t.model.setNeverReady(true);
    t.startTune();
    // A never-ready tune keeps all 50 polls Busy and is not counted.
    EXPECT_EQ(t.pollsUntilDone(), -1);
    EXPECT_EQ(t.model.tunesFinished(), 4);
    // A reset abandons the tune.
    t.tc.reset();
    // After the reset the status again reads Busy for two polls, and the abandoned tune is never
    // counted.
    EXPECT_EQ(t.pollsUntilDone(), 3);
    EXPECT_EQ(t.model.tunesFinished(), 4);
}
