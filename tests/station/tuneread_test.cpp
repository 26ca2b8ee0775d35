/*
 * Tests the routine that reads a module's two 512-byte tune blocks through the memory window of an
 * emulated bridge, and the checks that judge those blocks afterwards. ReadBench fills the emulated
 * tune memory with a pattern and opens the run log. Each test then reads through the fixture's
 * link, or through ErrOnWindowRead, which spoils one chosen window read. Results are judged by the
 * bytes that land in the blocks, the reports the bridge received, the time the fake clock slept,
 * the memo lines and the run log without time stamps. TuneBench instead writes a panel
 * configuration to emulated flash, resets, starts a tune and reads back, so that CheckTuneData and
 * CheckCloseTestCounts judge what the emulated tune produced.
 */
#include "moduledata/countrange.h"
#include "moduledata/tuneblock.h"
#include "profiles/configimage.h"
#include "station/tunecheck.h"
#include "station/tuneread.h"
#include "tests/station/linkfixture.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
using namespace qvx::platform;
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;
using emulator::Report9;

namespace {

// Nine bytes handed back in place of the bridge's answer; the read reports this answer as "76 Read
// 58 Error".
const Report9 Err{0x00, 0xAA, 0x55, 0xA5, 0x5A, 0x11, 0x44, 0x77, 0x88};

bool isWindowRead(const quint8 *report)
{
    // Window reads share their second byte with the status polls counted in TuneWait and differ
    // only in the fourth byte, 0x00 here against 0x01 there.
    return report[1] == 0x72 && report[3] == 0x00;
}

// The emulated bridge, except that the k-th read through the memory window
// is answered with the error pattern.
class ErrOnWindowRead final : public HidDevice {
public:
    // k counts from 1, so k = 3 spoils the third window read and lets every other report pass
    // through.
    ErrOnWindowRead(std::shared_ptr<emulator::EmulatedBridge> bridge, int k)
        : m_bridge(std::move(bridge)), m_k(k)
    {
    }
    bool write(const quint8 *data, int length) override
    {
        // The length check keeps report[3] inside the buffer. The k-th window read is swallowed
        // and never reaches the bridge, so the bridge's sent() list lacks it. m_seen keeps
        // counting past k, so no later read matches again.
        if (length >= 4 && isWindowRead(data) && ++m_seen == m_k) {
            m_errPending = true;
            return true;
        }
        return m_bridge->write(data, length);
    }
    int read(quint8 *buf, int length, int timeoutMs) override
    {
        // Only the read that follows the swallowed write gets the error bytes. Later reads go back
        // to the bridge.
        if (!m_errPending)
            return m_bridge->read(buf, length, timeoutMs);
        m_errPending = false;
        // At most the nine pattern bytes are copied, fewer if the caller's buffer is shorter.
        const int n = std::min(length, 9);
        std::copy_n(Err.begin(), n, buf);
        return n;
    }
    int outputReportLength() const override { return m_bridge->outputReportLength(); }
    quint16 vendorId() const override { return m_bridge->vendorId(); }
    quint16 productId() const override { return m_bridge->productId(); }
    QString path() const override { return m_bridge->path(); }

private:
    std::shared_ptr<emulator::EmulatedBridge> m_bridge;
    int m_k;
    int m_seen = 0;
    bool m_errPending = false;
};

// A module whose tune memory holds a recognisable pattern, with the run log open.
struct ReadBench : LinkFixture {
    qvxtest::TempDir dir;
    TuneBlockA a;
    TuneBlockB b;
    TuneReadEnv env{regs, clock, log, TestMode::ModuleTest, dir.path()};

    ReadBench()
    {
        for (int i = 0; i < emulator::ModuleMemory::TuneSize; ++i)
            bridge->memory().tune[size_t(i)] = quint8(i * 7 + i / 256);
        log.setDebugDir(dir.path());
        // runLog() reads this file, so every test that checks the run log needs it open from the
        // start.
        EXPECT_TRUE(log.OpenLogFile());
    }
    bool read(bridge::Link &through) { return ReadTuneDataFromRam(&through, a, b, env); }
    bool read() { return read(link); }
    quint8 tune(int at) const { return bridge->memory().tune[size_t(at)]; }
    // Run log lines after its two header lines, without their time stamps.
    QStringList runLog()
    {
        // runLog() closes the log before reading it, so it is called last in each test that uses
        // it.
        log.CloseLogFile();
        QStringList out;
        // Lines end in CR LF. The first two are headers, and the first 11 characters of each
        // remaining line are its time stamp.
        const QStringList lines = QString::fromLatin1(dir.read("log.txt")).split("\r\n");
        for (int i = 2; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                out << lines[i].mid(11);
        return out;
    }
    int windowReads()
    {
        int n = 0;
        for (const auto &r : sent())
            n += isWindowRead(r.data()) ? 1 : 0;
        return n;
    }
    // Compares block bytes from..to-1 with tune memory shifted by memoryAt. An empty range (from
    // == to) holds trivially, which the error test relies on when nothing was read yet.
    bool blockHolds(const TuneBlockBytes &block, int from, int to, int memoryAt) const
    {
        for (int i = from; i < to; ++i)
            if (block.byte(i) != tune(memoryAt + i))
                return false;
        return true;
    }
};

} // namespace

TEST(ReadTuneDataFromRam, ReadsBothBlocksThroughPageTwo)
{
    ReadBench t;
    ASSERT_TRUE(t.read());
    // Block A comes from tune offset 0x000 and block B from 0x200, each 512 bytes long.
    EXPECT_TRUE(t.blockHolds(t.a, 0, 512, 0x000));
    EXPECT_TRUE(t.blockHolds(t.b, 0, 512, 0x200));
    // The page stays on the memory window.
    EXPECT_EQ(t.bridge->controller().page(), 2);
    EXPECT_TRUE(t.log.lines().isEmpty());
    EXPECT_EQ(t.runLog(), QStringList{"Write Set Report Page Success"});
}

TEST(ReadTuneDataFromRam, TuneWait)
{
    struct Case {
        const char *name;
        std::function<void(ReadBench &)> setup;
        bool ok;
        int polls;
        QStringList memo;
        QStringList runLog;
    } cases[] = {
        {"ready after 1000 busy answers",
         [](ReadBench &t) { t.bridge->controller().setBusyPolls(1000); },
         true,
         1001,
         {},
         {"Write Set Report Page Success"}},
        {"the 1001st busy answer is a time-out",
         [](ReadBench &t) { t.bridge->controller().setBusyPolls(1001); },
         false,
         1001,
         {"Tune process time out"},
         {"Tune process time out"}},
        {"no mutual sensing ends the wait like ready",
         [](ReadBench &t) { t.bridge->controller().tuneModel().setNoMutual(true); },
         true,
         3,
         {},
         {"Write Set Report Page Success"}},
        {"a tune that never ends",
         [](ReadBench &t) { t.bridge->controller().tuneModel().setNeverReady(true); },
         false,
         1001,
         {"Tune process time out"},
         {"Tune process time out"}},
        {"status read times out",
         [](ReadBench &t) { t.bridge->setFaults({.strayBeforeAck = 1002}); },
         false,
         1,
         {"Read response time out", "Tune process time out"},
         {"Read response time out", "Tune process time out"}},
        {"status read fails",
         [](ReadBench &t) { t.bridge->setFaults({.errInsteadOfAck = true}); },
         false,
         1,
         {"76 Read 58 Error", "Read tune process error"},
         {"76 Read 58 Error", "Read tune process error"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadBench t;
        // Two busy answers by default; a case's setup may replace this.
        t.bridge->controller().setBusyPolls(2);
        c.setup(t);
        ASSERT_TRUE(t.regs.WriteBeginTuneCommand(&t.link, 1));
        // The result is dropped; the counts below come from the next call.
        t.sent();
        EXPECT_EQ(t.read(), c.ok);
        int polls = 0, windowReads = 0;
        for (const auto &r : t.sent()) {
            // A status poll, told apart from a window read by its fourth byte.
            polls += (r[1] == 0x72 && r[3] == 0x01) ? 1 : 0;
            windowReads += isWindowRead(r.data()) ? 1 : 0;
        }
        EXPECT_EQ(polls, c.polls);
        // Four window reads means two per block; a failed wait reads nothing.
        EXPECT_EQ(windowReads, c.ok ? 4 : 0);
        // Each poll is followed by its pause.
        EXPECT_EQ(t.clock.sleptMs(), c.polls * 100 + (c.ok ? 10 : 0));
        EXPECT_EQ(t.log.lines(), c.memo);
        QStringList expectedLog = {"Write begin tune command success"};
        expectedLog += c.runLog;
        EXPECT_EQ(t.runLog(), expectedLog);
    }
}

TEST(ReadTuneDataFromRam, ErrorInEachBlockReadHasItsOwnTexts)
{
    struct Case {
        int k;
        QString memo;
        QString runLog;
    } cases[] = {
        {1, "Read 0x0000~0x00ff data from flash fail", "Read 0x0000~0x00ff data from flash fail"},
        {2, "Read 0x0100~0x01ff data from flash fail", "Read 0x0100~0x01ff data from flash fail"},
        {3, "Read 0x0200~0x02ff data from ram fail", "Read 0x0200~0x02ff data from flash fail"},
        {4, "Read 0x0300~0x03ff data from flash fail", "Read 0x0300~0x03ff data from flash fail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.k);
        ReadBench t;
        // PanelConfig would write a debug copy after a good read, so this mode lets the test check
        // that a failed read leaves none.
        t.env.mode = TestMode::PanelConfig;
        // The faulty device wraps the bench's own bridge, so memory, sent reports and logs stay
        // the same as those the bench inspects.
        bridge::Link faulty{std::make_shared<ErrOnWindowRead>(t.bridge, c.k), t.clock};
        EXPECT_FALSE(t.read(faulty));
        EXPECT_EQ(t.log.lines(), (QStringList{"76 Read 58 Error", c.memo}));
        EXPECT_EQ(t.runLog(),
                  (QStringList{"Write Set Report Page Success", "76 Read 58 Error", c.runLog}));
        // What arrived before the failure stays; nothing after it is read.
        EXPECT_EQ(t.windowReads(), c.k - 1);
        // Window reads 1 and 2 fill block A and reads 3 and 4 fill block B, 256 bytes each. With k
        // = 3, A holds min(2, 2) * 256 = 512 bytes and B holds max(0, 0) * 256 = 0.
        EXPECT_TRUE(t.blockHolds(t.a, 0, std::min(c.k - 1, 2) * 256, 0x000));
        EXPECT_TRUE(t.blockHolds(t.b, 0, std::max(c.k - 3, 0) * 256, 0x200));
        EXPECT_FALSE(QFile::exists(t.dir.file("readtune.dbg")));
    }
}

TEST(ReadTuneDataFromRam, ModeDecidesBlockBAndDebugCopy)
{
    struct Case {
        TestMode mode;
        int windowReads;
        bool debugCopy;
    } cases[] = {
        {TestMode::None, 4, false},       {TestMode::FpcTest, 2, false},
        {TestMode::SensorTest, 4, false}, {TestMode::BondingTest, 4, false},
        {TestMode::ModuleTest, 4, false}, {TestMode::PanelConfig, 4, true},
    };
    // Only FpcTest skips block B, and only PanelConfig writes the debug copy of block A.
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.mode));
        ReadBench t;
        t.env.mode = c.mode;
        // Dropped, so that windowReads() counts only the reports of this read.
        t.sent();
        ASSERT_TRUE(t.read());
        EXPECT_EQ(t.windowReads(), c.windowReads);
        EXPECT_TRUE(t.blockHolds(t.a, 0, 512, 0x000));
        if (c.windowReads == 2)
            EXPECT_EQ(t.b.toByteArray(), QByteArray(512, '\0')); // as the caller left it
        else
            EXPECT_TRUE(t.blockHolds(t.b, 0, 512, 0x200));
        const QString dbg = t.dir.file("readtune.dbg");
        EXPECT_EQ(QFile::exists(dbg), c.debugCopy);
        QStringList expectedLog = {"Write Set Report Page Success"};
        if (c.debugCopy) {
            EXPECT_EQ(t.dir.read("readtune.dbg"), t.a.toByteArray());
            expectedLog << "Write readtune.dbg";
        }
        EXPECT_EQ(t.runLog(), expectedLog);
    }
}

TEST(ReadTuneDataFromRam, DebugCopyIsReplacedAndItsFailureNotClaimed)
{
    ReadBench t;
    t.env.mode = TestMode::PanelConfig;
    // A 2000-byte stale file; afterwards it must hold exactly block A's 512 bytes, not block A
    // followed by the rest of the old file.
    t.dir.write("readtune.dbg", QByteArray(2000, 'x'));
    ASSERT_TRUE(t.read());
    EXPECT_EQ(t.dir.read("readtune.dbg"), t.a.toByteArray());

    // A debug folder that cannot take the file: the read still succeeds, and
    // the run log does not say the file was written.
    ReadBench u;
    u.env.mode = TestMode::PanelConfig;
    // A folder that does not exist, so the debug copy cannot be written.
    u.env.debugDir = u.dir.file("missing/DEBUG");
    ASSERT_TRUE(u.read());
    EXPECT_TRUE(u.log.lines().isEmpty());
    EXPECT_EQ(u.runLog(), QStringList{"Write Set Report Page Success"});
}

TEST(ReadTuneDataFromRam, NoDevice)
{
    ReadBench t;
    // A null link fails before any report is sent and leaves two memo lines.
    EXPECT_FALSE(ReadTuneDataFromRam(nullptr, t.a, t.b, t.env));
    EXPECT_EQ(t.log.lines(), (QStringList{"Device not found", "Read tune process error"}));
    EXPECT_TRUE(t.sent().isEmpty());
}

namespace {

// A 4 X, 3 Y, 2 K touch panel T2.5 written to the emulated module, tuned and
// read back the way a run does it.
struct TuneBench : LinkFixture {
    qvxtest::TempDir dir;
    CountFiles countFiles;
    TuneBlockA a;
    TuneBlockB b;
    TuneReadEnv readEnv{regs, clock, log, TestMode::ModuleTest, dir.path()};
    TuneCheckEnv checkEnv{profile, countFiles,        clock,      log,
                          prompts, dir.file("COUNT"), dir.path(), TestMode::ModuleTest};

    TuneBench()
    {
        auto &cfg = profile.PanelCfg;
        // Four X, three Y and two K channels give nine channels in all, numbered 0 to 8 in that
        // order.
        cfg.setByte(CfgAt::XCh, 4);
        cfg.setByte(CfgAt::YCh, 3);
        cfg.setByte(CfgAt::KCh, 2);
        cfg.setByte(CfgAt::I2CAddr, 0x55);
        cfg.setBits(CfgAt::ModeBits, CfgBit::Scan, 2, 3);
        for (int c = 0; c < 9; ++c)
            cfg.setChannel(c, quint8(c + 1));
        profile.DeviceCfg.Type = ProductType::PanelT25;
        profile.DeviceCfg.Baseline = 512;
    }
    // Stands in for the configuration write of a run.
    void writeConfig()
    {
        // Writes the profile's device copy into the emulated flash's configuration block, as a
        // run's configuration write would.
        const DeviceConfig copy = BuildDeviceCopy(profile);
        std::copy(copy.begin(), copy.end(),
                  bridge->memory().flash.begin() + emulator::ModuleMemory::ConfigBlock);
    }
    bool tuneAndRead()
    {
        // Cleared first, so bytes from an earlier read cannot make a later check pass.
        a.clear();
        b.clear();
        // Short-circuits: a failed reset or tune start skips the read.
        return regs.ResetDevice(&link) && regs.WriteBeginTuneCommand(&link, 1) &&
               ReadTuneDataFromRam(&link, a, b, readEnv);
    }
    QByteArray flash(int at, int n) const
    {
        return QByteArray(reinterpret_cast<const char *>(bridge->memory().flash.data()) + at, n);
    }
};

} // namespace

TEST(TuneReadBack, EmulatedTunePassesTheCheckUntilAChannelIsOutOfRange)
{
    TuneBench t;
    t.writeConfig();
    const QByteArray written = t.flash(0x3E00, 128);
    ASSERT_TRUE(t.tuneAndRead());
    // The tune leaves block A at flash 0x3E00 and block B at 0x3C00, so the reads can be compared
    // with flash directly.
    EXPECT_EQ(t.a.toByteArray().left(128), written); // the header echoes the configuration
    EXPECT_EQ(t.flash(0x3E00, 512), t.a.toByteArray());
    EXPECT_EQ(t.flash(0x3C00, 512), t.b.toByteArray());
    EXPECT_TRUE(CheckTuneData(t.a, t.b, t.checkEnv));
    EXPECT_TRUE(t.log.lines().isEmpty()) << t.log.lines().join('\n').toStdString();

    auto &model = t.bridge->controller().tuneModel();
    // Channel 1 is X[1], and 29 is logged as 0x1d. Channel 8 is the second K channel, after X0 to
    // X3, Y0 to Y2 (channels 4 to 6) and K0 (channel 7), so it is logged as K[1].
    model.channel(1).p1 = 29;
    model.channel(8).p2 = 0x10;
    ASSERT_TRUE(t.tuneAndRead());
    EXPECT_FALSE(CheckTuneData(t.a, t.b, t.checkEnv));
    EXPECT_EQ(t.log.lines(), (QStringList{"invalid X[1]_p1 = 0x1d", "Some counts are invalid",
                                          "invalid K[1]_p2 = 0x10", "Some offset are invalid"}));
}

TEST(TuneReadBack, KnobsReachTheChecks)
{
    struct Case {
        const char *name;
        std::function<void(TuneBench &)> setup;
        bool pass;
        QStringList memo;
    } cases[] = {
        {"wrong header",
         [](TuneBench &t) { t.bridge->controller().tuneModel().setWrongHeaderTunes(1); },
         false,
         {"Data Error, FW not correct"}},
        {"mutual baseline out of range",
         [](TuneBench &t) { t.bridge->controller().tuneModel().crossing(5).m3 = 80; },
         false,
         {"invalid m3[5] = 320", "Some mutual baseline are invalid"}},
        {"m2-kind channel judged by the m2 pair of the count file",
         [](TuneBench &t) {
             // The count file is only consulted when MTCountVerify is set. The setup runs before
             // writeConfig so that these profile changes reach flash.
             t.profile.DeviceCfg.MTCountVerify = 1;
             t.profile.DeviceCfg.MTCountFileName = "panel.cnt";
             QDir(t.dir.path()).mkdir("COUNT");
             // Channels 2 and 3 count 18 and 19; the m2 pairs refuse both.
             t.dir.write("COUNT/panel.cnt", "[Count]\r\n2_m2_min=20\r\n2_m2_max=30\r\n"
                                            "3_m2_min=20\r\n3_m2_max=30\r\n");
             t.bridge->controller().tuneModel().setM2Channel(2);
         },
         false,
         // Only channel 2 is of the m2 kind; channel 3 keeps its m1 pair.
         {"invalid X[2]_p1 = 0x12", "Some counts are invalid"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TuneBench t;
        c.setup(t);
        t.writeConfig();
        ASSERT_TRUE(t.tuneAndRead());
        EXPECT_EQ(CheckTuneData(t.a, t.b, t.checkEnv), c.pass);
        EXPECT_EQ(t.log.lines(), c.memo);
    }
}

TEST(TuneReadBack, CloseTestConfigurationCountsFive)
{
    TuneBench t;
    // A different scan setting from TuneBench's, read in FpcTest mode, so only block A is read and
    // only it is checked.
    t.profile.PanelCfg.setBits(CfgAt::ModeBits, CfgBit::Scan, 2, 2);
    t.writeConfig();
    t.readEnv.mode = TestMode::FpcTest;
    ASSERT_TRUE(t.tuneAndRead());
    EXPECT_TRUE(CheckCloseTestCounts(t.a, t.profile, t.log));
    EXPECT_TRUE(t.log.lines().isEmpty());
}
