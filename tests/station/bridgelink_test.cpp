/*
 * Tests the bridge link layer against an emulated bridge. The layers covered are the report-marker
 * check, the ReadAnswer loop, draining and claiming. ReadAnswer builds an answer from an ack
 * report followed by data reports, under stray-report and time limits. Each case builds a fresh
 * LinkFixture, queues reports on its bridge, calls the link and checks the returned status. It
 * also checks the fixture clock, so every outcome, including a failure, must arrive within its
 * time bound.
 */
#include "tests/station/linkfixture.h"

#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::station;
using emulator::Report9;

namespace {
// The Ack and Err patterns fill bytes 1 to 8, the span CheckReportMarker compares; Stray matches
// neither pattern.
const Report9 Ack = LinkFixture::rep({0x55, 0xAA, 0x5A, 0xA5, 0x33, 0x66, 0x99, 0xAA});
const Report9 Err = LinkFixture::rep({0xAA, 0x55, 0xA5, 0x5A, 0x11, 0x44, 0x77, 0x88});
const Report9 Stray = LinkFixture::rep({0x01, 0x11, 0x22});

// A data report carrying bytes first, first + 1, ...
Report9 data(quint8 first)
{
    // The seven payload bytes land at indices 2 to 8, after the 0x03 type byte. For example,
    // data(8) carries 8 to 14, so Ack, data(1), data(8) delivers 1 to 14 in order.
    Report9 r = LinkFixture::rep({0x03});
    for (int i = 0; i < 7; ++i)
        r[size_t(2 + i)] = quint8(first + i);
    return r;
}

QList<Report9> repeat(const Report9 &r, int n)
{
    return QList<Report9>(n, r);
}
} // namespace

TEST(BridgeReport, MarkersCompareBytesOneToEight)
{
    Report r{};
    std::copy(Ack.begin(), Ack.end(), r.begin());
    // The marker check has three outcomes: 2 for the ack pattern, 0 for the error pattern and 1
    // for anything else.
    EXPECT_EQ(CheckReportMarker(r), 2);
    std::copy(Err.begin(), Err.end(), r.begin());
    EXPECT_EQ(CheckReportMarker(r), 0);
    // Changing a single compared byte is enough to turn the error match into "neither".
    r[8] = 0x89;
    EXPECT_EQ(CheckReportMarker(r), 1);
    r = makeReport(0x03, {0x55, 0xAA});
    EXPECT_EQ(CheckReportMarker(r), 1);
    r = {7, 0x55, 0xAA, 0x5A, 0xA5, 0x33, 0x66, 0x99, 0xAA}; // byte 0 is not compared
    EXPECT_EQ(CheckReportMarker(r), 2);
}

TEST(AnswerReader, Table)
{
    // These cases put the before-ack edge between 1001 and 1002 strays and the after-ack edge
    // between 1000 and 1001. In "one counter", 600 strays before the ack plus 401 after it time
    // out, although 401 alone after the ack would pass.
    const int DB = RegisterCommands::DataBlockStrays;
    const int DBA = RegisterCommands::DataBlockStraysAfterAck;
    struct Case {
        const char *name;
        QList<Report9> input;
        int n;
        WaitLimits limits;
        AnswerStatus status;
    } cases[] = {
        {"8 bytes", QList{Ack, data(1), data(8)}, 8, {0}, AnswerStatus::Ok},
        {"16 bytes", QList{Ack, data(1), data(8), data(15)}, 16, {0}, AnswerStatus::Ok},
        {"256 bytes",
         QList{Ack} + QList<Report9>{data(1)} + repeat(data(1), 36),
         256,
         {0},
         AnswerStatus::Ok},
        {"second ack ignored", QList{Ack, data(1), Ack, data(8)}, 8, {0, 0}, AnswerStatus::Ok},
        {"error first", QList{Err, Ack, data(1)}, 7, {5}, AnswerStatus::Error},
        {"error after data", QList{Ack, data(1), Err, data(8)}, 8, {5}, AnswerStatus::Error},
        {"strays up to the limit",
         repeat(Stray, 5) + QList{Ack, data(1)},
         7,
         {5},
         AnswerStatus::Ok},
        {"one stray too many",
         repeat(Stray, 6) + QList{Ack, data(1)},
         7,
         {5},
         AnswerStatus::TimedOut},
        {"strays after ack ignored",
         QList{Ack} + repeat(Stray, 3000) + QList{data(1)},
         7,
         {0},
         AnswerStatus::Ok},
        {"block: 1001 before",
         repeat(Stray, 1001) + QList{Ack, data(1)},
         7,
         {DB, DBA},
         AnswerStatus::Ok},
        {"block: 1002 before",
         repeat(Stray, 1002) + QList{Ack, data(1)},
         7,
         {DB, DBA},
         AnswerStatus::TimedOut},
        {"block: 1000 after",
         QList{Ack} + repeat(Stray, 1000) + QList{data(1)},
         7,
         {DB, DBA},
         AnswerStatus::Ok},
        {"block: 1001 after",
         QList{Ack} + repeat(Stray, 1001) + QList{data(1)},
         7,
         {DB, DBA},
         AnswerStatus::TimedOut},
        {"block: one counter",
         repeat(Stray, 600) + QList{Ack} + repeat(Stray, 401) + QList{data(1)},
         7,
         {DB, DBA},
         AnswerStatus::TimedOut},
        {"nothing arrives", {}, 7, {5}, AnswerStatus::TimedOut},
        {"answer stops half way", QList{Ack, data(1)}, 8, {5}, AnswerStatus::TimedOut},
    };
    for (const auto &c : cases) {
        LinkFixture f;
        for (const auto &r : c.input)
            f.bridge->queueInput(r);
        // The buffer is zeroed so the check on out[n] can prove that ReadAnswer writes no byte
        // past the n it was asked for.
        quint8 out[256] = {};
        const qint64 start = f.clock.monotonicMs();
        EXPECT_EQ(ReadAnswer(f.link, out, c.n, c.limits), c.status) << c.name;
        EXPECT_LE(f.clock.monotonicMs() - start, c.limits.timeoutMs) << c.name;
        // Content is checked only for the short answers. The 256-byte input repeats data(1), so
        // its bytes do not follow i + 1.
        if (c.status == AnswerStatus::Ok && c.n <= 16) {
            for (int i = 0; i < c.n; ++i)
                EXPECT_EQ(out[i], i + 1) << c.name << " byte " << i;
            EXPECT_EQ(out[c.n], 0) << c.name; // nothing beyond n is written
        }
    }
}

// A reader held off the processor from the moment it set its bound until
// past it still takes the answer that waits, and only what waits.
TEST(AnswerReader, AReaderHeldOffPastTheBoundTakesTheAnswerWaiting)
{
    // The second monotonicMs read jumps 60 s, as if the reader was descheduled just after taking
    // its start time. sleepMs adds any wait to ms, so a final value of exactly 60000 proves no
    // sleep followed.
    struct HeldOff final : platform::Clock {
        mutable qint64 ms = 0;
        mutable int reads = 0;
        QDateTime now() const override { return {}; }
        qint64 monotonicMs() const override
        {
            if (++reads == 2)
                ms += 60000;
            return ms;
        }
        void sleepMs(int wait) override { ms += std::max(wait, 0); }
    };
    for (const bool waits : {true, false}) {
        LinkFixture f;
        if (waits) {
            f.bridge->queueInput(Ack);
            f.bridge->queueInput(data(1));
        }
        HeldOff clock;
        bridge::Link link(f.bridge, clock);
        quint8 out[16] = {};
        EXPECT_EQ(ReadAnswer(link, out, 7, {5}),
                  waits ? AnswerStatus::Ok : AnswerStatus::TimedOut);
        EXPECT_EQ(clock.ms, 60000) << "no wait after the bound";
    }
}

TEST(AnswerReader, DeviceGoneInTheMiddleFailsTheRead)
{
    LinkFixture f;
    f.bridge->queueInput(Ack);
    f.bridge->queueInput(data(1));
    // The second read, the one after the ack, hits the unplug, so the read fails instead of timing
    // out.
    f.bridge->setFaults({.unplugAtRead = 2});
    quint8 out[16] = {};
    EXPECT_EQ(ReadAnswer(f.link, out, 14, {5}), AnswerStatus::ReadFailed);
}

TEST(AnswerReader, AWholeAnswerIsBoundedInTimeEvenWhenReportsTrickle)
{
    // A report every 900 ms: each read is in time, the answer as a whole is not.
    struct Trickle final : HidDevice {
        ManualClock &clock;
        explicit Trickle(ManualClock &c) : clock(c) {}
        bool write(const quint8 *, int) override { return true; }
        // Every read succeeds within 900 ms but only ever returns a stray, so only the overall
        // answer deadline can end the loop.
        int read(quint8 *buf, int, int) override
        {
            clock.advanceMs(900);
            std::copy(Stray.begin(), Stray.end(), buf);
            return 9;
        }
        int outputReportLength() const override { return 9; }
        quint16 vendorId() const override { return 0; }
        quint16 productId() const override { return 0; }
        QString path() const override { return {}; }
    };
    ManualClock clock;
    bridge::Link link(std::make_shared<Trickle>(clock), clock);
    quint8 out[8];
    EXPECT_EQ(ReadAnswer(link, out, 8, {100000}), AnswerStatus::TimedOut);
    // The overshoot allowed past the default deadline is at most one read's 900 ms.
    EXPECT_LE(clock.monotonicMs(), WaitLimits::DefaultTimeoutMs + 900);
}

TEST(BridgeLink, DrainDiscardsWhatWaitsAndNoMore)
{
    LinkFixture f;
    // When nothing is queued, drain returns at once without reading or sleeping.
    EXPECT_EQ(f.link.drain(), 0); // nothing waits: nothing is read, nothing waited for
    EXPECT_EQ(f.clock.monotonicMs(), 0);
    for (int i = 0; i < Link::MaxDrain + 6; ++i)
        f.bridge->queueInput(LinkFixture::rep({0x03, quint8(i)}));
    // Drain stops after MaxDrain reports even when more are waiting, and leaves the rest queued.
    EXPECT_EQ(f.link.drain(), Link::MaxDrain); // a chattering bridge cannot hold it
    EXPECT_EQ(f.bridge->pendingInput(), 6);
    f.bridge->unplug();
    EXPECT_EQ(f.link.drain(), 0);
}

TEST(BridgeLink, OneReaderClaimsTheDeviceAtATime)
{
    LinkFixture f;
    // An empty string means the claim was granted. A refusal returns the current holder's name.
    EXPECT_EQ(f.link.claim("Touch reader"), "");
    EXPECT_EQ(f.link.claim("Touch reader"), ""); // the holder may claim again
    EXPECT_EQ(f.link.claim("Raw data"), "Touch reader");
    f.link.unclaim("Raw data"); // not the holder: the claim stays
    EXPECT_EQ(f.link.claimedBy(), "Touch reader");
    f.link.unclaim("Touch reader");
    EXPECT_EQ(f.link.claim("Raw data"), "");
}
