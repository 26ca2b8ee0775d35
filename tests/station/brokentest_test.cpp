/*
 * Tests BrokenTest::ProcessBrokenTest against an emulated controller whose raw frames come from a
 * script of touches and a mask of broken channels. RecordingView captures every label, error-box
 * text and frame callback, so each case can compare the full sequence the window saw.
 * BrokenFixture fixes a panel of 8 X, 6 Y and 3 key channels with Module Test thresholds of 100;
 * run loads a script into the emulator and runs one test. The cases cover verdicts per sensor
 * setting, the countdown and sleep timing, thresholds per test mode, and device faults with the
 * log line each leaves. They also check that debug tracing appears only when its category is
 * enabled.
 */
#include "emulator/rawframes.h"
#include "station/brokentest.h"
#include "station/tunecheck.h"
#include "tests/station/linkfixture.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;
using emulator::RawFrameScript;

// Readable failures.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// What the test showed: label texts (with the colour when one was set), the
// error box and how often the window got its turn.
struct RecordingView final : BrokenTestView {
    // Besides its text, start marks that the view was reset; the Verdicts cases require this on
    // every run.
    void start(const QString &text) override
    {
        labels << text;
        passHidden = true;
    }
    void setLabel(const QString &text) override { labels << text; }
    void setLabel(const QString &text, BrokenColour colour) override
    {
        // The colour is folded into the label string so a whole run's labels compare as one
        // QStringList.
        labels << text + (colour == BrokenColour::Red ? " |red" : " |green");
    }
    void showError(const QString &text) override
    {
        error = text;
        ++errorShown;
    }
    void frameRead() override { ++frames; }

    QStringList labels;
    QString error;
    int errorShown = 0;
    int frames = 0;
    bool passHidden = false;
};

// 8 X, 6 Y and 3 key channels idling at 500, thresholds 100 in Module Test.
struct BrokenFixture : LinkFixture {
    BrokenFixture()
    {
        geometry.XCh = 8;
        geometry.YCh = 6;
        geometry.KCh = 3;
        auto &cfg = profile.DeviceCfg;
        cfg.MTX = cfg.MTY = cfg.MTK = 100;
        // Sensor setting 2 runs the X stage and then the Y/K stage; the cases use 0 for X only and
        // 1 for Y/K only.
        cfg.BrokenTestSensor = 2;
    }
    BrokenResult run(const RawFrameScript &script, TestMode mode = TestMode::ModuleTest)
    {
        bridge->controller().rawFrames().setScript(script);
        return test.ProcessBrokenTest(&link, mode, view);
    }
    // This reads the emulator's own frame count, which each case compares with the view's
    // frameRead count.
    int framesRead() { return bridge->controller().rawFrames().frames(); }

    PanelGeometry geometry;
    RecordingView view;
    BrokenTest test{regs, log, clock, profile, geometry};
};

RawFrameScript touching(QList<RawFrameScript::Touch> touches, quint32 broken = 0)
{
    RawFrameScript s;
    s.touches = std::move(touches);
    s.broken = broken;
    return s;
}

// Channel bits run X first, then Y, then keys. With this fixture, bit(3) is x3, bit(8 + 5) is y5
// and bit(8 + 6 + 1) is k1.
constexpr quint32 bit(int c)
{
    return quint32(1) << c;
}

} // namespace

// Baseline frames 0-31; the X stage from frame 32, the Y/K stage after it.
TEST(BrokenTest, Verdicts)
{
    // The first touch ends with the X stage's 16 averaged frames (40 to 55).
    const QList<RawFrameScript::Touch> both = {{40, 16}, {80, 20}};
    // The error text is the last one shown. A two-stage pass leaves "Time Out: 2375" and an X-only
    // pass leaves 2391, which is 2400 less one countdown per idle frame waited. When no touch ever
    // comes, the count reaches 0 after 32 + 2400 frames.
    struct Case {
        const char *name;
        int sensor;
        quint8 keyOnFpc;
        RawFrameScript script;
        BrokenResult result;
        QStringList labels;
        QString error; // last text of the error box
        int frames;
    } cases[] = {
        {"all intact",
         2,
         0,
         touching(both),
         BrokenResult::Pass,
         {"Start X Broken Test...", "X PASS, Test Y,K.. |green", "Y,K PASS |green",
          "Broken Test PASS |green"},
         "Time Out: 2375",
         96},
        {"x3 and k1 broken",
         2,
         0,
         touching(both, bit(3) | bit(8 + 6 + 1)),
         BrokenResult::NG,
         {"Start X Broken Test...", "X NG, Test Y,K.. |red", "Y,K NG |red", "Broken Test NG |red"},
         "Broken: x3,k1,",
         96},
        {"only X, y0 broken unseen",
         0,
         0,
         touching(both, bit(8)),
         BrokenResult::Pass,
         {"Start X Broken Test...", "X PASS |green", "Broken Test PASS |green"},
         "Time Out: 2391",
         56},
        {"only X, x7 broken",
         0,
         0,
         touching(both, bit(7)),
         BrokenResult::NG,
         {"Start X Broken Test...", "X NG |red", "Broken Test NG |red"},
         "Broken: x7,",
         56},
        {"only Y+K, y5 broken",
         1,
         0,
         touching(both, bit(8 + 5)),
         BrokenResult::NG,
         {"Start Y Broken Test...", "Y,K NG |red", "Broken Test NG |red"},
         "Broken: y5,",
         56},
        {"keys on the FPC are not tested",
         2,
         1,
         touching(both, bit(8 + 6 + 2)),
         BrokenResult::Pass,
         {"Start X Broken Test...", "X PASS, Test Y,K.. |green", "Y,K PASS |green",
          "Broken Test PASS |green"},
         "Time Out: 2375",
         96},
        {"a value equal to the level is a touch, an average equal to it no break",
         0,
         0,
         touching({{40, 20, 100}}),
         BrokenResult::Pass,
         {"Start X Broken Test...", "X PASS |green", "Broken Test PASS |green"},
         "Time Out: 2391",
         56},
        {"no touch: time out, no Y/K stage",
         2,
         0,
         touching({}),
         BrokenResult::TimeOut,
         {"Start X Broken Test...", "Verify Time Out..."},
         "Time Out: 0",
         32 + 2400},
        {"a touch on the first two Y channels starts nothing",
         1,
         0,
         touching({{40, 3000, 200, bit(8) | bit(9)}}),
         BrokenResult::TimeOut,
         {"Start Y Broken Test...", "Verify Time Out..."},
         "Time Out: 0",
         32 + 2400},
    };
    // Each case starts from a fresh fixture so emulator, log and view state never leak between
    // cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BrokenFixture f;
        f.profile.DeviceCfg.BrokenTestSensor = c.sensor;
        f.profile.DeviceCfg.KeyOnFPC = c.keyOnFpc;
        EXPECT_EQ(f.run(c.script), c.result);
        EXPECT_EQ(f.view.labels, c.labels);
        EXPECT_EQ(f.view.error, c.error);
        EXPECT_EQ(f.framesRead(), c.frames);
        EXPECT_EQ(f.view.frames, c.frames);
        EXPECT_TRUE(f.view.passHidden);
        // A run that ends in a verdict must leave the log empty; only device faults write to it.
        EXPECT_TRUE(f.log.lines().isEmpty()) << f.log.lines().join('|').toStdString();
    }
}

TEST(BrokenTest, CountdownAndSettleWait)
{
    BrokenFixture f;
    f.profile.DeviceCfg.BrokenTestSensor = 0;
    const qint64 before = f.clock.sleptMs();
    f.run(touching({{40, 20}}));
    // One countdown per idle frame (frames 32 to 40), then the 300 ms settle.
    EXPECT_EQ(f.view.errorShown, 9);
    const int frames = 56;
    // With 56 frames this comes to 56 × 12 + 300 = 972 ms.
    EXPECT_EQ(f.clock.sleptMs() - before, frames * (10 + 2) + 300); // page wait, control writes
}

TEST(BrokenTest, ThresholdsFollowTheMode)
{
    // The comma expressions simply assign three fields per line. Each test mode below must pick
    // its own triple, and the FPC and None modes get zero.
    DeviceCfg cfg;
    cfg.HVN = 1, cfg.STY = 2, cfg.STK = 3;
    cfg.BTX = 4, cfg.BTY = 5, cfg.BTK = 6;
    cfg.MTX = 7, cfg.MTY = 8, cfg.MTK = 9;
    const struct {
        TestMode mode;
        int32_t x, y, k;
    } cases[] = {{TestMode::SensorTest, 1, 2, 3}, {TestMode::BondingTest, 4, 5, 6},
                 {TestMode::ModuleTest, 7, 8, 9}, {TestMode::PanelConfig, 7, 8, 9},
                 {TestMode::FpcTest, 0, 0, 0},    {TestMode::None, 0, 0, 0}};
    for (const auto &c : cases) {
        const BrokenThresholds t = BrokenTestThresholds(cfg, c.mode);
        EXPECT_EQ(t.x, c.x) << int(c.mode);
        EXPECT_EQ(t.y, c.y) << int(c.mode);
        EXPECT_EQ(t.k, c.k) << int(c.mode);
    }

    // Sensor Test thresholds above the touch's drop: no touch is ever seen.
    BrokenFixture f;
    // A threshold of 250 exceeds the drop the scripted touch causes, so the test runs its full
    // 2400 countdown frames after the 32 baseline frames and times out.
    f.profile.DeviceCfg.HVN = f.profile.DeviceCfg.STY = f.profile.DeviceCfg.STK = 250;
    EXPECT_EQ(f.run(touching({{40, 3000}}), TestMode::SensorTest), BrokenResult::TimeOut);
    EXPECT_EQ(f.framesRead(), 32 + 2400);

    // Thresholds at the ends of their range: no overflow, and the verdicts
    // follow (the largest never sees a touch, the smallest sees one at once).
    for (const auto &[threshold, result] :
         {std::pair{INT32_MAX, BrokenResult::TimeOut}, std::pair{INT32_MIN, BrokenResult::Pass}}) {
        BrokenFixture g;
        auto &limits = g.profile.DeviceCfg;
        limits.MTX = limits.MTY = limits.MTK = threshold;
        EXPECT_EQ(g.run(touching({{40, 20}, {80, 20}})), result) << threshold;
    }
}

// Per frame: writes page, pointer 0x02, read 0x02, control, pointer 0x40,
// read 0x40; reads ack + 1 data for register 0x02, then ack + 10 data.
TEST(BrokenTest, DeviceFaultsEndTheTestWithTheirLine)
{
    // Each frame makes 6 writes and 13 reads, per the comment above. So failWriteAt 3 hits the
    // register 0x02 read command, and 13 * 38 + 6 lands on the sixth read of frame 38, inside the
    // X stage (frames 32 to 55).
    const struct {
        const char *name;
        emulator::Faults faults;
        QString memo;
    } cases[] = {
        {"page write fails", {.failWriteAt = 1}, "Set Page Register fail"},
        {"control read fails", {.failWriteAt = 3}, "Enable Raw out fail"},
        {"read command fails", {.failWriteAt = 6}, "Write read command fail"},
        {"report read fails", {.failReadAt = 5}, "Read Data fail"},
        {"too many strays", {.strayBeforeAck = BrokenTest::FrameStrays + 1}, "Read Data time out"},
        {"error pattern, then silence", {.errAfterData = 2}, "Read Data time out"},
        {"unplugged in a frame of the X stage", {.unplugAtRead = 13 * 38 + 6}, "Read Data fail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BrokenFixture f;
        f.bridge->setFaults(c.faults);
        EXPECT_EQ(f.run(touching({{40, 20}, {80, 20}})), BrokenResult::Error);
        ASSERT_FALSE(f.log.lines().isEmpty());
        EXPECT_EQ(f.log.lines().last(), c.memo);
        EXPECT_EQ(f.view.labels.last(), "Error...");
        // A device fault never leaves a "Broken" verdict in the error box.
        EXPECT_FALSE(f.view.error.startsWith("Broken"));
    }
    BrokenFixture f;
    // A null link fails at the first step, the page write, and logs only that line.
    EXPECT_EQ(f.test.ProcessBrokenTest(nullptr, TestMode::ModuleTest, f.view), BrokenResult::Error);
    EXPECT_EQ(f.log.lines(), QStringList{"Set Page Register fail"});
}

TEST(BrokenTest, TraceLinesOnlyWhenAskedFor)
{
    EXPECT_FALSE(lcBrokenTest().isDebugEnabled());
    // The trace list is static because the handler is a captureless lambda passed as a plain
    // function pointer.
    static QStringList trace;
    trace.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("qvx.station.brokentest.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { trace << text; });
    BrokenFixture f;
    f.profile.DeviceCfg.BrokenTestSensor = 0;
    f.run(touching({{40, 20}}));
    // The handler and filter rules are restored before any ASSERT, so an early return cannot leave
    // them installed for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    ASSERT_GE(trace.size(), 3);
    EXPECT_EQ(trace[0], "Check 00 55 aa 5a a5 33 66 99 aa");
    EXPECT_EQ(trace[1], "Valid 00 03 01 f4 01 f4 01 f4 01");
    // The 16 baseline frames at 500 sum to 8000. The verify level of 400 is that average less the
    // threshold of 100, and a touched reading of 300 falls below it.
    EXPECT_TRUE(trace.contains("[16]Baseline:8000 RawData:500"));
    EXPECT_TRUE(trace.contains("[3]Avg Baseline:500 TouchVerify:400"));
    EXPECT_TRUE(trace.contains("3 X NoTouch Read:500 TouchToVerify:400"));
    EXPECT_TRUE(trace.contains("3 X Touch Read:300 TouchToVerify:400"));
    EXPECT_TRUE(trace.contains("X[3]Avg Baseline:300, TouchToVerify:400"));
}
