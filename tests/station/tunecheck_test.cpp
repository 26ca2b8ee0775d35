/*
 * Runs CheckTuneData over a bench panel of 3 X, 2 Y and 2 K channels whose TuneBlockA passes every
 * group, then checks its result, the MessageLog lines and any prompt boxes. Each table row mutates
 * a fresh bench before one call. Further tests cover the operator variant that stops at the first
 * failing group, the tune log's line, path and lot number, and CheckCloseTestCounts. The last test
 * covers CountFiles, which keeps one parsed CountRange per path for the life of the object.
 */
#include "moduledata/countrange.h"
#include "moduledata/tuneblock.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "station/messagelog.h"
#include "station/tunecheck.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
using namespace qvx::platform;
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;

namespace {

// A 3 X, 2 Y, 2 K panel whose tune results pass every group.
struct CheckBench {
    qvxtest::TempDir dir;
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(9, 26, 51))};
    ScriptedPrompts prompts;
    MessageLog log{clock, prompts};
    PanelProfile profile;
    CountFiles countFiles;
    TuneBlockA a;
    TuneBlockB b;
    // ModuleTest is the mode rows override, and "Panel" with 7 gives the tune log its name
    // Panel_0314_7.log, with month and day taken from the clock.
    TuneCheckEnv env{
        profile,           countFiles,           clock, log,     prompts, dir.file("COUNT"),
        dir.file("DEBUG"), TestMode::ModuleTest, false, "Panel", 7};

    CheckBench()
    {
        // Both directories must exist: rows write count files into COUNT, and DEBUG receives
        // log.txt and the tune log.
        QDir(dir.path()).mkdir("COUNT");
        QDir(dir.path()).mkdir("DEBUG");
        log.setDebugDir(env.debugDir);
        auto &cfg = profile.PanelCfg;
        cfg.setByte(CfgAt::XCh, 3);
        cfg.setByte(CfgAt::YCh, 2);
        cfg.setByte(CfgAt::KCh, 2);
        // Rows show 412 and 612 passing and 411 failing around this Baseline of 512, so every p3
        // of 512 set below passes.
        profile.DeviceCfg.Baseline = 512;
        // Copying the profile's channel counts into header bytes 3..5 keeps the header check
        // passing; the header row breaks it by changing byte 5.
        for (int at : {3, 4, 5})
            a.setByte(at, cfg.byte(at));
        // Channels run X 0..2, Y 3..4 and K 5..6. A p1 of 20 sits inside the X limits of 11..28,
        // and a p2 of 0x80 sits inside 0x20..0xE0, the bounds the rows below probe.
        for (int c = 0; c < 7; ++c) {
            a.setP1Byte(c, 20);
            a.setP2(c, 0x80);
            a.setP3(c, 512);
        }
        // Six m3 entries cover the 3 x 2 crossings. Each stored value reads as four times itself,
        // so 150 gives 600, between the 352 and 948 that the T2.5 row shows passing.
        for (int i = 0; i < 6; ++i)
            a.setM3(i, 150); // 600
    }
    QString tuneLog() const { return dir.file("DEBUG/Panel_0314_7.log"); }
};

// One table case: setup mutates the bench, pass is CheckTuneData's expected return, memo is the
// expected MessageLog lines, and boxes is the prompt texts, none unless given.
struct Row {
    const char *name;
    std::function<void(CheckBench &)> setup;
    bool pass;
    QStringList memo;
    QStringList boxes = {};
};

} // namespace

TEST(CheckTuneData, Table)
{
    const Row rows[] = {
        {"all valid", [](CheckBench &) {}, true, {}},
        {"header differs from the profile",
         [](CheckBench &t) { t.a.setByte(5, 3); },
         false,
         {"Data Error, FW not correct"}},
        {"fixed limits: X 10 and 29 invalid, upper bits of p1 ignored",
         [](CheckBench &t) {
             // 0xE0 | 11 still passes because only the low five bits count, and 28 is the top of
             // the X range; each failing group ends with its summary line.
             t.a.setP1Byte(0, 10);
             t.a.setP1Byte(1, 29);
             t.a.setP1Byte(2, 0xE0 | 11);
             t.a.setP1Byte(3, 28);
         },
         false,
         {"invalid X[0]_p1 = 0x0a", "invalid X[1]_p1 = 0x1d", "Some counts are invalid"}},
        {"fixed limits: K 30 and 6 valid, 31 and 5 invalid with a trailing blank",
         [](CheckBench &t) {
             // K limits are 6..30 here. Channel 6 is named K[1] by its index within K, and K
             // messages end in a blank.
             t.a.setP1Byte(5, 30);
             t.a.setP1Byte(6, 31);
         },
         false,
         {"invalid K[1]_p1 = 0x1f ", "Some counts are invalid"}},
        {"fixed limits: K 6 valid, 5 invalid, Y by its own index",
         [](CheckBench &t) {
             t.a.setP1Byte(5, 6);
             t.a.setP1Byte(6, 5);
             // Channel 4 reports as Y[1], its index among the Y channels.
             t.a.setP1Byte(4, 31);
         },
         false,
         {"invalid Y[1]_p1 = 0x1f", "invalid K[1]_p1 = 0x05 ", "Some counts are invalid"}},
        {"offsets and baselines at their bounds",
         [](CheckBench &t) {
             // 0x20..0xE0 bound p2 and 412..612 bound p3, all inclusive, so this row passes.
             t.a.setP2(0, 0x20);
             t.a.setP2(1, 0xE0);
             t.a.setP3(0, 412);
             t.a.setP3(1, 612);
         },
         true,
         {}},
        {"offsets and baselines out of range",
         [](CheckBench &t) {
             // One step past each bound fails. Groups report in the order counts, offsets,
             // baselines, and p3 prints in decimal padded to three digits, so 13 shows as 013.
             t.a.setP2(0, 0x1F);
             t.a.setP2(5, 0xE1);
             t.a.setP3(3, 411);
             t.a.setP3(6, 13);
         },
         false,
         {"invalid X[0]_p2 = 0x1f", "invalid K[0]_p2 = 0xe1", "Some offset are invalid",
          "invalid Y[0]_p3 = 411", "invalid K[1]_p3 = 013", "Some baseline are invalid"}},
        {"mode 0 checks counts only",
         [](CheckBench &t) {
             // FpcTest checks counts only: zero p2 and p3 pass, and the T2.5 mutual check is
             // skipped too.
             t.env.mode = TestMode::FpcTest;
             t.a.setP2(0, 0);
             t.a.setP3(0, 0);
             t.profile.DeviceCfg.Type = ProductType::PanelT25;
             t.a.setM3(0, 0);
         },
         true,
         {}},
        {"no mode selected checks offsets",
         [](CheckBench &t) {
             t.env.mode = TestMode::None;
             t.a.setP2(6, 0);
         },
         false,
         {"invalid K[1]_p2 = 0x00", "Some offset are invalid"}},
        {"self-defined baseline compares with the offset threshold",
         [](CheckBench &t) {
             // With SelfDefineBaseline set, p3 is judged against the panel's offset threshold of
             // 700 instead of Baseline: 700 passes and 599 fails.
             t.profile.DeviceCfg.SelfDefineBaseline = 1;
             t.profile.PanelCfg.setU16(CfgAt::OffsetThreshold, 700);
             for (int c = 0; c < 7; ++c)
                 t.a.setP3(c, 700);
             t.a.setP3(2, 599);
         },
         false,
         {"invalid X[2]_p3 = 599", "Some baseline are invalid"}},
        {"T2.5 checks the mutual baselines of X x Y crossings",
         [](CheckBench &t) {
             // Only the six crossings are checked, so a zero m3[6] is ignored. Messages print the
             // scaled value; 352 and 948 pass while 348 and 952 fail.
             t.profile.DeviceCfg.Type = ProductType::PanelT25;
             t.a.setM3(0, 88);  // 352
             t.a.setM3(1, 87);  // 348
             t.a.setM3(2, 237); // 948
             t.a.setM3(5, 238); // 952
             t.a.setM3(6, 0);   // beyond the six crossings
         },
         false,
         {"invalid m3[1] = 348", "invalid m3[5] = 952", "Some mutual baseline are invalid"}},
        {"other types never check the mutual baselines",
         [](CheckBench &t) {
             // A TouchKey panel ignores m3 even at zero.
             t.profile.DeviceCfg.Type = ProductType::TouchKey;
             t.a.setM3(0, 0);
         },
         true,
         {}},
        {"Sensor Test with keys on the FPC leaves the keys out",
         [](CheckBench &t) {
             // SensorTest with KeyOnFPC leaves channels 5 and 6 out of every group, so their zeros
             // pass.
             t.env.mode = TestMode::SensorTest;
             t.profile.DeviceCfg.KeyOnFPC = 1;
             t.a.setP1Byte(5, 0);
             t.a.setP2(6, 0);
             t.a.setP3(5, 0);
         },
         true,
         {}},
        {"Module Test with keys on the FPC checks the keys",
         [](CheckBench &t) {
             // ModuleTest checks the keys whatever KeyOnFPC says, so K[0] with a p1 of 0 fails.
             t.profile.DeviceCfg.KeyOnFPC = 1;
             t.a.setP1Byte(5, 0);
         },
         false,
         {"invalid K[0]_p1 = 0x00 ", "Some counts are invalid"}},
        {"count file: pair (0,0) admits nothing, an m2 channel uses the m2 pair",
         [](CheckBench &t) {
             // PanelConfig mode reads the file named by CountVerify and CountFileName from COUNT.
             // Keys are channel index, kind, then min or max. A pair of 0 and 0 admits no count,
             // so X[0] at 20 fails, and a 31..31 pair admits a K count the fixed limits refuse.
             t.env.mode = TestMode::PanelConfig;
             t.profile.DeviceCfg.CountVerify = 1;
             t.profile.DeviceCfg.CountFileName = "panel.cnt";
             t.dir.write("COUNT/panel.cnt", "[Count]\r\n0_m1_min=0\r\n0_m1_max=0\r\n"
                                            "1_m1_min=11\r\n1_m1_max=28\r\n"
                                            "1_m2_min=2\r\n1_m2_max=4\r\n"
                                            "2_m2_min=0\r\n2_m2_max=0\r\n"
                                            "5_m1_min=31\r\n5_m1_max=31\r\n");
             t.a.setChannelByte(1, 0x20);
             t.a.setP1Byte(1, 4);  // valid for m2 (2..4), would fail m1
             t.a.setP1Byte(2, 20); // m1 kind: the (0,0) m2 pair does not apply
             t.a.setP1Byte(5, 31);
             t.a.setP1Byte(6, 29); // default 11..28 from the file's missing keys
         },
         false,
         {"invalid X[0]_p1 = 0x14", "invalid K[1]_p1 = 0x1d ", "Some counts are invalid"}},
        {"count file chosen only by its own mode's switch",
         [](CheckBench &t) {
             // ModuleTest ignores the PanelConfig switch, so naming a file that does not exist
             // changes nothing.
             t.profile.DeviceCfg.CountVerify = 1; // the Setting file, not Module Test's
             t.profile.DeviceCfg.CountFileName = "none.cnt";
         },
         true,
         {}},
        {"count file found without regard to case",
         [](CheckBench &t) {
             // ModuleTest's own switch applies here. The file name, section and keys match
             // regardless of case, and a max of 19 refuses X[0]'s 20.
             t.profile.DeviceCfg.MTCountVerify = 1;
             t.profile.DeviceCfg.MTCountFileName = "module.cnt";
             t.dir.write("COUNT/MODULE.CNT", "[count]\r\n0_M1_MAX=19\r\n");
         },
         false,
         {"invalid X[0]_p1 = 0x14", "Some counts are invalid"}},
        {"FPC Test count file applies in mode 0",
         [](CheckBench &t) {
             // In FpcTest a min of 21 for channel 3 refuses Y[0]'s 20.
             t.env.mode = TestMode::FpcTest;
             t.profile.DeviceCfg.FTCountVerify = 1;
             t.profile.DeviceCfg.FTCountFileName = "fpc.cnt";
             t.dir.write("COUNT/fpc.cnt", "[Count]\r\n3_m1_min=21\r\n");
         },
         false,
         {"invalid Y[0]_p1 = 0x14", "Some counts are invalid"}},
        {"missing count file",
         [](CheckBench &t) {
             // A file that cannot be opened fails the check with no memo line and one prompt box
             // naming the mode.
             t.env.mode = TestMode::SensorTest;
             t.profile.DeviceCfg.STCountVerify = 1;
             t.profile.DeviceCfg.STCountFileName = "gone.cnt";
         },
         false,
         {},
         {"Open Sensor count range file fail"}},
        {"count file name leaving COUNT",
         [](CheckBench &t) {
             // A name climbing out of COUNT is refused even though the target file exists.
             t.env.mode = TestMode::BondingTest;
             t.profile.DeviceCfg.BTCountVerify = 1;
             t.profile.DeviceCfg.BTCountFileName = "../outside.cnt";
             t.dir.write("outside.cnt", "[Count]\r\n");
         },
         false,
         {},
         {"Open Bonding count range file fail"}},
    };
    // A fresh bench per row keeps one row's setup from leaking into the next.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CheckBench t;
        row.setup(t);
        EXPECT_EQ(CheckTuneData(t.a, t.b, t.env), row.pass);
        EXPECT_EQ(t.log.lines(), row.memo);
        EXPECT_EQ(t.prompts.messages, row.boxes);
    }
}

TEST(CheckTuneData, OperatorVariantStopsAtTheFirstFailingGroup)
{
    // Runs one bench with two failing groups, counts and offsets, reads back log.txt and the tune
    // log, and returns the memo lines.
    const auto run = [](bool operatorVariant, QByteArray *runLog, QByteArray *tuneLog) {
        CheckBench t;
        t.env.operatorVariant = operatorVariant;
        t.profile.DeviceCfg.WriteTuneLog = 1;
        t.a.setP1Byte(0, 2);
        t.a.setP2(1, 0);
        // With the run log open, MessageLog also writes each line to DEBUG/log.txt behind a time
        // stamp.
        EXPECT_TRUE(t.log.OpenLogFile());
        EXPECT_FALSE(CheckTuneData(t.a, t.b, t.env));
        t.log.CloseLogFile();
        *runLog = t.dir.read("DEBUG/log.txt");
        *tuneLog = t.dir.read("DEBUG/Panel_0314_7.log");
        return t.log.lines();
    };
    QByteArray runLog, tuneLog;
    EXPECT_EQ(run(false, &runLog, &tuneLog),
              (QStringList{"invalid X[0]_p1 = 0x02", "Some counts are invalid",
                           "invalid X[1]_p2 = 0x00", "Some offset are invalid"}));
    EXPECT_TRUE(runLog.endsWith("[09:26:51] invalid X[0]_p1 = 0x02\r\n"
                                "[09:26:51] Some counts are invalid\r\n"
                                "[09:26:51] invalid X[1]_p2 = 0x00\r\n"
                                "[09:26:51] Some offset are invalid\r\n"));
    // The tune log line records NG and the seven p1 counts whichever variant runs.
    EXPECT_EQ(tuneLog, "[ModuleTest]03/14 09:26:51 [NG] 02 14 14 14 14 14 14 \r\n");

    // The operator variant stops after the count group's summary, so no offset lines appear.
    EXPECT_EQ(run(true, &runLog, &tuneLog),
              (QStringList{"invalid X[0]_p1 = 0x02", "Some counts are invalid"}));
    EXPECT_EQ(tuneLog, "[ModuleTest]03/14 09:26:51 [NG] 02 14 14 14 14 14 14 \r\n");
}

TEST(TuneLog, LineFormat)
{
    TuneBlockA a;
    a.setP1Byte(0, 0x10);
    a.setP1Byte(1, 0xF2); // the count is the low five bits
    a.setP1Byte(2, 0x0F);
    const QDateTime t(QDate(2026, 3, 14), QTime(9, 26, 51));
    // The last argument is how many p1 counts to print, each as two lowercase hex digits and a
    // blank. The mode picks a bracketed tag: PanelConfig gives Setting and None gives none.
    EXPECT_EQ(TuneLogLine(TestMode::ModuleTest, t, true, a, 3),
              "[ModuleTest]03/14 09:26:51 [OK] 10 12 0f \r\n");
    EXPECT_EQ(TuneLogLine(TestMode::FpcTest, t, false, a, 1),
              "[FPCTest]03/14 09:26:51 [NG] 10 \r\n");
    EXPECT_EQ(TuneLogLine(TestMode::SensorTest, t, true, a, 0),
              "[SensorTest]03/14 09:26:51 [OK] \r\n");
    EXPECT_EQ(TuneLogLine(TestMode::BondingTest, t, true, a, 0),
              "[BondingTest]03/14 09:26:51 [OK] \r\n");
    EXPECT_EQ(TuneLogLine(TestMode::PanelConfig, t, true, a, 0),
              "[Setting]03/14 09:26:51 [OK] \r\n");
    EXPECT_EQ(TuneLogLine(TestMode::None, t, true, a, 0), "03/14 09:26:51 [OK] \r\n");
}

TEST(TuneLog, AppendsPerProfileDayAndBatchInsideDebug)
{
    CheckBench t;
    t.profile.DeviceCfg.WriteTuneLog = 1;
    ASSERT_TRUE(CheckTuneData(t.a, t.b, t.env));
    // Advancing two seconds shows that each call appends its own time-stamped line to the same
    // file.
    t.clock.advanceMs(2000);
    t.a.setP1Byte(6, 0);
    ASSERT_FALSE(CheckTuneData(t.a, t.b, t.env));
    EXPECT_EQ(t.dir.read("DEBUG/Panel_0314_7.log"),
              "[ModuleTest]03/14 09:26:51 [OK] 14 14 14 14 14 14 14 \r\n"
              "[ModuleTest]03/14 09:26:53 [NG] 14 14 14 14 14 14 00 \r\n");

    const QDateTime when(QDate(2026, 3, 14), QTime(1, 2, 3));
    // TuneLogPath drops double quotes and turns slashes, backslashes, tabs and : * ? < > | into
    // underscores, so the name stays inside the debug directory. A negative lot prints as is.
    EXPECT_EQ(TuneLogPath("/d/DEBUG", "\"Panel\" \"7\"", when, 7), "/d/DEBUG/Panel 7_0314_7.log");
    EXPECT_EQ(TuneLogPath("/d/DEBUG", "\"\"\"\"\"\"x", when, -2), "/d/DEBUG/x_0314_-2.log");
    EXPECT_EQ(TuneLogPath("/d/DEBUG", "../../etc/x", when, 1), "/d/DEBUG/.._.._etc_x_0314_1.log");
    EXPECT_EQ(TuneLogPath("/d/DEBUG", "a\\b:c*d?e<f>g|h\ti", when, 1),
              "/d/DEBUG/a_b_c_d_e_f_g_h_i_0314_1.log");

    // Without the profile's switch no log is kept.
    CheckBench off;
    // WriteTuneLog is off by default, so the DEBUG directory stays empty.
    ASSERT_TRUE(CheckTuneData(off.a, off.b, off.env));
    EXPECT_TRUE(QDir(off.env.debugDir).entryList(QDir::Files).isEmpty());
}

TEST(TuneLog, LogThatCannotBeOpenedLeavesTheResult)
{
    CheckBench t;
    t.profile.DeviceCfg.WriteTuneLog = 1;
    // The debug directory was never made, yet the check still passes and one memo line reports the
    // failure.
    t.env.debugDir = t.dir.file("NO_DEBUG");
    EXPECT_TRUE(CheckTuneData(t.a, t.b, t.env));
    ASSERT_EQ(t.log.lines().size(), 1);
    EXPECT_TRUE(t.log.lines()[0].startsWith("Open tune log fail: "));
}

TEST(TuneLog, ALineTheDiskCannotTakeIsToldAndLeavesTheResult)
{
    CheckBench t;
    t.profile.DeviceCfg.WriteTuneLog = 1;
    {
        // With a zero size limit the log opens but the write fails, which is reported without
        // changing the result.
        qvxtest::FileSizeLimit limit(0);
        EXPECT_TRUE(CheckTuneData(t.a, t.b, t.env));
    }
    ASSERT_EQ(t.log.lines().size(), 1);
    EXPECT_TRUE(t.log.lines()[0].startsWith("Write tune log fail: "));
}

TEST(TuneLog, LotNumberFromTheEditWhenTicked)
{
    // Unticked, the default is returned and the text ignored. Ticked, the text is parsed, with a
    // leading $ marking hex so $10 gives 16, and a non-number throws StationError.
    EXPECT_EQ(TuneLogLotNumber(5, false, "abc"), 5);
    EXPECT_EQ(TuneLogLotNumber(5, true, "12"), 12);
    EXPECT_EQ(TuneLogLotNumber(5, true, "$10"), 16);
    try {
        TuneLogLotNumber(5, true, "12a");
        FAIL() << "a lot number that is not a number must be refused";
    } catch (const StationError &e) {
        EXPECT_EQ(e.text(), "'12a' is not a valid integer value");
    }
}

TEST(CloseTestCounts, EveryCheckedChannelCountsFive)
{
    // Every checked channel's p1 must count exactly 5. With KeyOnFPC set the K channels are
    // skipped, so channel 6's 7 is ignored.
    const auto run = [](uint8_t keyOnFpc, QStringList *memo, QByteArray *runLog) {
        CheckBench t;
        t.profile.DeviceCfg.KeyOnFPC = keyOnFpc;
        for (int c = 0; c < 7; ++c)
            t.a.setP1Byte(c, 0xE5); // low five bits 5
        t.a.setP1Byte(6, 7);
        EXPECT_TRUE(t.log.OpenLogFile());
        const bool ok = CheckCloseTestCounts(t.a, t.profile, t.log);
        t.log.CloseLogFile();
        *memo = t.log.lines();
        *runLog = t.dir.read("DEBUG/log.txt");
        return ok;
    };
    QStringList memo;
    QByteArray runLog;
    EXPECT_TRUE(run(1, &memo, &runLog));
    EXPECT_TRUE(memo.isEmpty());
    EXPECT_FALSE(run(0, &memo, &runLog));
    EXPECT_EQ(memo, (QStringList{"invalid K[1]_p1 = 0x07", "Tune data is not valid",
                                 "Some counts are invalid"}));
    // The failure lines go to the memo only, not to the run log file.
    EXPECT_FALSE(runLog.contains("invalid"));
}

TEST(CountFiles, EachFileIsReadOncePerRun)
{
    qvxtest::TempDir dir;
    const QString path = dir.file("a.cnt");
    dir.write("a.cnt", "[Count]\r\n0_m1_min=3\r\n");
    CountFiles run;
    // The first load parses the file and returns its CountRange; later loads of the same path
    // return that pointer without rereading.
    const CountRange *first = run.load(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m1_min[0], 3);
    // A change on disk during the run is not seen by it; the next run sees it.
    dir.write("a.cnt", "[Count]\r\n0_m1_min=4\r\n");
    EXPECT_EQ(run.load(path), first);
    EXPECT_EQ(first->m1_min[0], 3);
    CountFiles next;
    EXPECT_EQ(next.load(path)->m1_min[0], 4);
}
