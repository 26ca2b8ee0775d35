/*
 * Exercises ProgramImages, which reads the jump image, the I2C loader, the autotune firmware and
 * the touch firmware from the Data folders and writes them over an emulated link. ImagesFixture
 * adds to ProgrammingFixture a temporary Data tree filled with the demo images and an open run
 * log. Its Writers member rebuilds RunImages and a ProgramImages on every call, so a test may
 * change files, names or the profile first and the write will see the change. Each test then
 * checks the flash bytes read back from the emulated bridge, the memo lines in log, the run-log
 * file and the error boxes collected in errors.
 */
#include "profiles/profilekeys.h"
#include "station/datapaths.h"
#include "station/firmwarefiles.h"
#include "station/programimages.h"

#include "tests/station/programmingfixture.h"
#include "tests/support/tempdir.h"
#include <optional>

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;
using emulator::BootMode;

namespace {

// The programming with a Data folder of demo images and an open run log.
struct ImagesFixture : ProgrammingFixture {
    // Root of the temporary tree that holds the Data folder.
    qvxtest::TempDir dir;
    DataPaths paths;
    // The file names the writers load. Tests may change them before a write to point at another
    // file or at a missing one.
    QString autotuneFile = QStringLiteral("autotune.bin");
    QString touchFile = QStringLiteral("touch_panel_T20.bin");
    // Each write finds its files as a run starting now would.
    struct Writers {
        // Back reference to the owning fixture, which supplies the paths, file names, log, profile
        // and link parts.
        ImagesFixture &f;
        // Holds the images loaded by the latest now() call, beside the writer built from them.
        RunImages loaded;
        // Optional so that each call can replace the writer through emplace; a ProgramImages is
        // only built once a run's images have been loaded.
        std::optional<ProgramImages> writer;
        ProgramImages &now()
        {
            // Reloads from disk on every call, so a case's setup that removes, truncates or
            // renames a file is seen by the very next write.
            loaded = RunImages::load(f.paths.IspDir, f.paths.AutotuneDir, f.paths.TouchDir,
                                     f.autotuneFile, f.touchFile);
            writer.emplace(f.log, f.clock, f.profile, loaded, f.flash, f.regs);
            // Records each error box as a (slot, text) pair instead of showing it, so tests can
            // compare the boxes with box().
            writer->showDeviceError = [this](int slot, const QString &text) {
                f.errors.append({slot, text});
            };
            return *writer;
        }
        bool WriteIspJump(Link *d, int s) { return now().WriteIspJump(d, s); }
        bool WriteIspI2C(Link *d, int s) { return now().WriteIspI2C(d, s); }
        bool WriteAutotuneFile(Link *d, int s, bool isp)
        {
            return now().WriteAutotuneFile(d, s, isp);
        }
        bool WriteFirmwareFile(Link *d, int s, bool isp)
        {
            return now().WriteFirmwareFile(d, s, isp);
        }
        bool WriteConfigToBuffer(Link *d, int s, bool fpc, bool isp)
        {
            return now().WriteConfigToBuffer(d, s, fpc, isp);
        }
    } images{*this};
    using Boxes = QList<std::pair<int, QString>>;
    Boxes errors; // what the slots' error boxes were given

    // The error boxes after one text for the slot; none for an empty text.
    static Boxes box(int slot, const QString &text)
    {
        // For example, box(3, "Panel may connect fail") gives one pair and box(3, "") gives an
        // empty list. This lets case tables give an empty errorBox for writes that show no box.
        return text.isEmpty() ? Boxes{} : Boxes{{slot, text}};
    }

    ImagesFixture()
    {
        // The data directory points into the temporary folder before the Data folder and its
        // subfolders are created, so every path below lands inside it.
        paths.setDataDir(dir.path());
        QDir(dir.path()).mkdir(QStringLiteral("Data"));
        CreateDataFolders(paths);
        // Each demo image goes to Data/<folder>/<name>, the layout that path() and RunImages::load
        // use.
        for (const auto &image : demo::demoImages())
            write(image.folder, image.name, image.bytes);
        log.setDebugDir(paths.DebugDir);
        // The run log opens in the debug folder, so runLog() can read what the writes record.
        log.OpenLogFile();
        // The default loader address for every test. LoaderListensOnTheProfilesAddress changes it
        // to 0x5D to show the written loader follows the profile.
        profile.PanelCfg.setByte(CfgAt::I2CAddr, 0x55);
    }
    void write(const QString &folder, const QString &name, const QByteArray &bytes) const
    {
        dir.write(QStringLiteral("Data/%1/%2").arg(folder, name), bytes);
    }
    QString path(const QString &folder, const QString &name) const
    {
        return paths.DataDir + folder + QLatin1Char('/') + name;
    }
    // Run-log lines after its header, without their time stamps.
    QStringList runLog() const
    {
        QFile file(log.LogFilePath());
        // A log that fails to open reads as empty and yields an empty list.
        file.open(QIODevice::ReadOnly);
        QStringList lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Only stamped lines start with '[', so the header is skipped. The first 11 bytes,
            // which hold the stamp, are cut off.
            if (line.startsWith('['))
                lines << QString::fromLocal8Bit(line.mid(11).trimmed());
        }
        return lines;
    }
    QByteArray demoFile(const QString &name) const
    {
        for (const auto &image : demo::demoImages())
            if (image.name == name)
                return image.bytes;
        // An unknown name yields an empty array.
        return {};
    }
    // The touch firmware as the module must receive it.
    QByteArray patched(const QString &name) const
    {
        QByteArray image = demoFile(name);
        // Patches with the profile as it stands, so tests call this after changing the profile,
        // just as the write would.
        patchCurveArea(image, profile);
        return image;
    }
    bool loaderAnswersAt(int address)
    {
        // Points the bridge at the given I2C address; an ISP erase answered there shows the loader
        // listens on it. A failed wait also leaves a line in the run log.
        regs.SetI2CAddressTo(&link, address);
        return flash.WaitIspEraseDone(&link);
    }
};

} // namespace

TEST(ProgramImages, LoaderListensOnTheProfilesAddress)
{
    ImagesFixture f;
    // Erased flash followed by a reboot: the module starts with neither jump image nor loader.
    f.blank();
    f.bridge->bridge().reboot();
    f.profile.PanelCfg.setByte(CfgAt::I2CAddr, 0x5D);
    ASSERT_TRUE(f.images.WriteIspJump(&f.link, 0));
    ASSERT_TRUE(f.images.WriteIspI2C(&f.link, 0));
    // The loader is read back from 0x4000. Its byte 495 holds the I2C address patched from the
    // profile, which is why the truncated-loader case needs at least 496 bytes.
    EXPECT_EQ(f.flashBytes(0x4000 + 495, 1).toHex(), "5d");
    ASSERT_TRUE(f.regs.ResetDevice(&f.link));
    EXPECT_EQ(f.bridge->bridge().mode(), BootMode::Loader);
    // The probe at 0x5D answers and the one at the default 0x55 does not. That failed probe leaves
    // the run log's last line, "ISP/Erase: return status fail".
    EXPECT_TRUE(f.loaderAnswersAt(0x5D));
    EXPECT_FALSE(f.loaderAnswersAt(0x55));
    EXPECT_EQ(f.runLog(), (QStringList{"isp_jump.bin ver 1.3", "Write isp_jump.bin success",
                                       "isp_i2c.bin ver 1.02", "Write isp_i2c.bin success",
                                       "ISP/Erase: return status fail"}));
    // Apart from the patched address byte, the flash holds the demo loader unchanged.
    EXPECT_EQ(f.flashBytes(0x4000, 495), demo::loaderImage().left(495));
}

TEST(ProgramImages, ProgramsAWholeModule)
{
    // Runs once without ISP and once with it; both paths must leave the same flash and logs.
    for (bool isp : {false, true}) {
        ImagesFixture f;
        f.blank();
        f.bridge->bridge().reboot();
        ASSERT_TRUE(f.images.WriteIspJump(&f.link, 1));
        ASSERT_TRUE(f.images.WriteIspI2C(&f.link, 1));
        ASSERT_TRUE(f.images.WriteAutotuneFile(&f.link, 1, isp)) << isp;
        const QByteArray autotune = f.demoFile(QStringLiteral("autotune.bin"));
        // Autotune goes to flash from address 0, and the touch firmware written next over the same
        // range replaces it.
        EXPECT_EQ(f.flashBytes(0, int(autotune.size())), autotune) << isp;

        ASSERT_TRUE(f.images.WriteFirmwareFile(&f.link, 1, isp)) << isp;
        const QByteArray touch = f.patched(QStringLiteral("touch_panel_T20.bin"));
        // The expected touch image is the demo file after patchCurveArea, so the curve area
        // derived from the profile is part of the compare.
        EXPECT_EQ(f.flashBytes(0, int(touch.size())), touch) << isp;
        ASSERT_TRUE(f.images.WriteConfigToBuffer(&f.link, 1, false, isp)) << isp;

        // The next reset runs the touch firmware.
        f.regs.ResetDevice(&f.link);
        EXPECT_EQ(f.bridge->bridge().mode(), BootMode::Application) << isp;
        EXPECT_TRUE(f.errors.isEmpty());
        // A successful run puts nothing in the memo; all its lines go to the run log.
        EXPECT_TRUE(f.log.lines().isEmpty()) << f.log.lines().join('\n').toStdString();
        // mid(4) skips the four jump and loader lines written first. The touch write logs the jump
        // image again before its own success line.
        EXPECT_EQ(f.runLog().mid(4),
                  (QStringList{"autotune.bin ver 1200", "Write autotune.bin to buffer sucess",
                               "touch_panel_T20.bin ver 2020", "isp_jump.bin ver 1.3",
                               "Write isp_jump.bin success", "Write touch_panel_T20.bin success"}))
            << isp;
        // Bar 1, the slot used here, ends at 100 percent.
        EXPECT_EQ(f.progress.last(), std::make_pair(1, 100));
    }
}

TEST(ProgramImages, TouchFirmwareCarriesTheProfilesCurves)
{
    // An Exp value of 0x300 + 5i keeps only its low byte 5i in the area; for example, i = 3 gives
    // 0x30F and byte 15. A Temperature of 800 + 300i goes as two big-endian bytes; for example, i
    // = 1 gives 1100, bytes 0x04 0x4C.
    const auto diamond = [](PanelProfile &p) {
        for (int i = 0; i < 16; ++i)
            p.DeviceCfg.Exp[size_t(i)] = 0x300 + 5 * i;
        for (int i = 0; i < 32; ++i)
            p.DeviceCfg.Temperature[size_t(i)] = 800 + 300 * i;
    };
    const auto bar = [](PanelProfile &p) {
        p.DeviceCfg.SensorType = 1;
        p.PanelCfg.setByte(CfgAt::BorderOffsetX, 10);
        p.PanelCfg.setByte(CfgAt::BorderOffsetY, 16);
        p.DeviceCfg.BarBorderLeft = 6;
        p.DeviceCfg.BarBorderRight = 1;
        p.DeviceCfg.BarBorderBottom = 8;
        p.DeviceCfg.BarBorderTop = 3;
    };
    // 16 one-byte values plus 32 two-byte values make 80 bytes, filling 1040 to 1119, the last
    // byte the station writes into.
    QByteArray diamondArea;
    for (int i = 0; i < 16; ++i)
        diamondArea += char(5 * i);
    for (int i = 0; i < 32; ++i) // big-endian
        diamondArea.append(char((800 + 300 * i) >> 8)).append(char(800 + 300 * i));
    // Four 16-byte rows make 64 bytes from 1040. Left and right rows come from BarBorderTable10
    // and bottom and top rows from BarBorderTable16, matching the X offset 10 and Y offset 16 set
    // in bar. Each row is indexed by its border value: 6, 1, 8 and 3.
    QByteArray barArea;
    for (const auto *row :
         {BarBorderTable10[6], BarBorderTable10[1], BarBorderTable16[8], BarBorderTable16[3]})
        barArea += QByteArray(reinterpret_cast<const char *>(row), 16);
    const struct {
        const char *name;
        std::function<void(PanelProfile &)> shape;
        QByteArray area; // bytes 1040 on
    } cases[] = {{"Diamond", diamond, diamondArea}, {"Bar", bar, barArea}};
    for (const auto &c : cases) {
        ImagesFixture f;
        c.shape(f.profile);
        // Slot 0 without ISP writes into flash from address 0, as in the whole-module test.
        ASSERT_TRUE(f.images.WriteFirmwareFile(&f.link, 0, false)) << c.name;
        EXPECT_EQ(f.flashBytes(1040, int(c.area.size())), c.area) << c.name;
        // The rest of the image is the file's, up to 1119 and beyond.
        const QByteArray file = f.demoFile(QStringLiteral("touch_panel_T20.bin"));
        // Right after the curve area the flash must match the file again, so the patch changes no
        // byte outside its area.
        EXPECT_EQ(f.flashBytes(1040 + int(c.area.size()), 1000),
                  file.mid(1040 + c.area.size(), 1000))
            << c.name;
    }
}

// Every case breaks one file or file name and checks that the write returns false without sending
// a single report to the bridge. It also compares the memo, run-log and error-box texts given in
// the case's row.
TEST(ProgramImages, FilesThatCannotBeUsedStopBeforeAnyReport)
{
    const QString jump = QStringLiteral("isp_jump.bin");
    const QString touch = QStringLiteral("touch_panel_T20.bin");
    using Writer = std::function<bool(ImagesFixture &)>;
    const Writer writeJump = [](ImagesFixture &f) { return f.images.WriteIspJump(&f.link, 2); };
    const Writer writeLoader = [](ImagesFixture &f) { return f.images.WriteIspI2C(&f.link, 2); };
    const Writer writeTouch = [](ImagesFixture &f) {
        return f.images.WriteFirmwareFile(&f.link, 2, true);
    };
    const Writer writeAutotune = [](ImagesFixture &f) {
        return f.images.WriteAutotuneFile(&f.link, 2, false);
    };
    // The kernel refuses to read this one, whoever runs the test.
    const auto unreadable = [](ImagesFixture &f, const QString &folder, const QString &name) {
        QFile::remove(f.path(folder, name));
        // The link exists, so the file is found, but reading through it fails, so its open fails.
        QFile::link(QStringLiteral("/proc/self/mem"), f.path(folder, name));
    };
    // memo holds the expected log lines and runLog the run-log file; errorBox is the one box for
    // slot 2, or empty for none. "%TOUCH%" is replaced by the touch firmware's full path before
    // comparing.
    struct Case {
        const char *name;
        std::function<void(ImagesFixture &)> setup;
        Writer run;
        QStringList memo, runLog;
        QString errorBox;
    } cases[] = {
        {"jump image missing",
         [&](ImagesFixture &f) { QFile::remove(f.path("ISP", jump)); },
         writeJump,
         {},
         {"isp_jump.bin not found"},
         "isp_jump.bin not found"},
        {"jump image of 513 bytes",
         [&](ImagesFixture &f) { f.write("ISP", jump, QByteArray(513, 'j')); },
         writeJump,
         {"isp_jump.bin size is over 512 byte"},
         {"isp_jump.bin size is over 512 byte"},
         {}},
        {"loader unreadable",
         [&](ImagesFixture &f) { unreadable(f, "ISP", "isp_i2c.bin"); },
         writeLoader,
         {"Open isp_i2c.bin fail"},
         {"Open isp_i2c.bin fail"},
         {}},
        {"loader missing",
         [&](ImagesFixture &f) { QFile::remove(f.path("ISP", "isp_i2c.bin")); },
         writeLoader,
         {},
         {"isp_i2c.bin not found"},
         "isp_i2c.bin not found"},
        {"touch firmware of 15,361 bytes",
         [&](ImagesFixture &f) { f.write("TOUCH", touch, QByteArray(15361, 't')); },
         writeTouch,
         {"touch_panel_T20.bin size is over 15K"},
         {"touch_panel_T20.bin size is over 15K"},
         {}},
        {"touch firmware cut short", // head -c 100
         [&](ImagesFixture &f) { f.write("TOUCH", touch, f.demoFile(touch).left(100)); },
         writeTouch,
         {"touch_panel_T20.bin holds 100 bytes, fewer than the 1120 the station writes into"},
         {"touch_panel_T20.bin holds 100 bytes, fewer than the 1120 the station writes into"},
         "touch_panel_T20.bin holds 100 bytes, fewer than the 1120 the station writes into"},
        {"touch firmware ending inside its curve area",
         [&](ImagesFixture &f) { f.write("TOUCH", touch, f.demoFile(touch).left(1119)); },
         writeTouch,
         {"touch_panel_T20.bin holds 1119 bytes, fewer than the 1120 the station writes into"},
         {"touch_panel_T20.bin holds 1119 bytes, fewer than the 1120 the station writes into"},
         "touch_panel_T20.bin holds 1119 bytes, fewer than the 1120 the station writes into"},
        {"loader ending before its I2C address",
         [&](ImagesFixture &f) {
             // 495 bytes stop one short of the address byte at offset 495, so the loader is
             // refused.
             f.write("ISP", "isp_i2c.bin", f.demoFile("isp_i2c.bin").left(495));
         },
         writeLoader,
         {"isp_i2c.bin holds 495 bytes, fewer than the 496 the station writes into"},
         {"isp_i2c.bin holds 495 bytes, fewer than the 496 the station writes into"},
         "isp_i2c.bin holds 495 bytes, fewer than the 496 the station writes into"},
        {"touch firmware unreadable",
         [&](ImagesFixture &f) { unreadable(f, "TOUCH", touch); },
         writeTouch,
         {"Open %TOUCH% fail"},
         {"Open %TOUCH% fail"},
         {}},
        {"touch firmware missing",
         [&](ImagesFixture &f) { QFile::remove(f.path("TOUCH", touch)); },
         writeTouch,
         {},
         {"touch_panel_T20.bin not found"},
         "touch_panel_T20.bin not found"},
        {"jump image missing behind the touch firmware",
         [&](ImagesFixture &f) { QFile::remove(f.path("ISP", jump)); },
         writeTouch,
         {},
         {"touch_panel_T20.bin ver 2020", "isp_jump.bin not found"},
         "isp_jump.bin not found"},
        {"touch firmware outside its folder",
         [&](ImagesFixture &f) { f.touchFile = QStringLiteral("../ISP/isp_jump.bin"); },
         writeTouch,
         {"'../ISP/isp_jump.bin' is not a plain file name: it must not name a folder"},
         {"'../ISP/isp_jump.bin' is not a plain file name: it must not name a folder"},
         {}},
        {"autotune firmware unreadable",
         [&](ImagesFixture &f) { unreadable(f, "AUTOTUNE", "autotune.bin"); },
         writeAutotune,
         {"Open autotune.bin fail"},
         {"Open autotune.bin fail"},
         {}},
        {"autotune firmware of 15,361 bytes",
         [&](ImagesFixture &f) { f.write("AUTOTUNE", "autotune.bin", QByteArray(15361, 'a')); },
         writeAutotune,
         {"autotune.bin size is over 15K"},
         {"autotune.bin size is over 15K"},
         {}},
        {"assigned autotune firmware missing",
         [&](ImagesFixture &f) { f.autotuneFile = QStringLiteral("mine.bin"); },
         writeAutotune,
         {},
         {"mine.bin not found"},
         "mine.bin not found"},
    };
    for (const auto &c : cases) {
        ImagesFixture f;
        c.setup(f);
        // Clears the reports made during setup, so only the writer's own reports are checked.
        f.bridge->clearLog();
        EXPECT_FALSE(c.run(f)) << c.name;
        const QString touchPath = f.path("TOUCH", touch);
        QStringList memo = c.memo;
        QStringList runLog = c.runLog;
        // Works on copies because replaceInStrings changes a list in place and the case table is
        // const.
        EXPECT_EQ(f.log.lines(), memo.replaceInStrings("%TOUCH%", touchPath)) << c.name;
        EXPECT_EQ(f.runLog(), runLog.replaceInStrings("%TOUCH%", touchPath)) << c.name;
        // Missing files, cut-short images and the jump image missing behind the touch write show a
        // box for slot 2. Oversized or unreadable files only reach the logs.
        EXPECT_EQ(f.errors, f.box(2, c.errorBox)) << c.name;
        EXPECT_TRUE(f.bridge->log().isEmpty()) << c.name;
    }
}

TEST(ProgramImages, FilesAreFoundWhateverTheirCaseAndUpToTheirLimit)
{
    ImagesFixture f;
    // Upper- and mixed-case names must still be found.
    QFile::rename(f.path("ISP", "isp_jump.bin"), f.path("ISP", "ISP_JUMP.BIN"));
    // The demo image padded with 640 zero bytes reaches the 15,360-byte limit; one byte more is
    // refused in the table above.
    f.write("TOUCH", "Touch_Panel_T20.BIN",
            f.demoFile("touch_panel_T20.bin") + QByteArray(640, '\0'));
    QFile::remove(f.path("TOUCH", "touch_panel_T20.bin"));
    ASSERT_TRUE(f.images.WriteFirmwareFile(&f.link, 0, false));
    // The last 16 bytes are padding zeros, so the whole file was written.
    EXPECT_EQ(f.flashBytes(15360 - 16, 16), QByteArray(16, '\0')); // all 15,360 bytes went out
    EXPECT_TRUE(f.log.lines().isEmpty());
}

// Files that end right after the bytes the station writes into them are whole.
TEST(ProgramImages, FilesJustLongEnoughForTheirPatchesAreWritten)
{
    ImagesFixture f;
    // 496 bytes end right after the loader's address byte at 495. 1120 bytes end right after the
    // touch curve area at 1040 to 1119.
    f.write("ISP", "isp_i2c.bin", f.demoFile("isp_i2c.bin").left(496));
    f.write("TOUCH", "touch_panel_T20.bin", f.demoFile("touch_panel_T20.bin").left(1120));
    EXPECT_TRUE(f.images.WriteIspI2C(&f.link, 0));
    EXPECT_TRUE(f.images.WriteFirmwareFile(&f.link, 0, false));
    // Only the first 1120 bytes are compared, since the file ends there.
    EXPECT_EQ(f.flashBytes(0, 1120), f.patched("touch_panel_T20.bin").left(1120));
    EXPECT_TRUE(f.log.lines().isEmpty());
}

TEST(ProgramImages, FailedWritesSayWhichImage)
{
    struct Case {
        const char *name;
        std::function<bool(ImagesFixture &)> run;
        QStringList memo, runLog;
        QString errorBox;
    } cases[] = {
        {"jump image",
         [](ImagesFixture &f) { return f.images.WriteIspJump(&f.link, 3); },
         {"76 Read 58 Error", "Write isp_jump.bin fail"},
         {"isp_jump.bin ver 1.3", "76 Read 58 Error",
          "Write isp_jump.bin fail, panel may connect fail"},
         "Panel may connect fail"},
        {"loader",
         [](ImagesFixture &f) { return f.images.WriteIspI2C(&f.link, 3); },
         {"76 Read 58 Error", "Write isp_i2c.bin fail"},
         {"isp_i2c.bin ver 1.02", "76 Read 58 Error", "Write isp_i2c.bin fail"},
         {}},
        {"autotune firmware",
         [](ImagesFixture &f) { return f.images.WriteAutotuneFile(&f.link, 3, false); },
         {"76 Read 58 Error", "Write autotune.bin to buffer fail"},
         {"autotune.bin ver 1200", "76 Read 58 Error", "Write autotune.bin to buffer fail"},
         {}},
        {"configuration block",
         [](ImagesFixture &f) { return f.images.WriteConfigToBuffer(&f.link, 3, false, false); },
         {"76 Read 58 Error", "Write config to buffer fail"},
         {"76 Read 58 Error", "Write config to buffer fail"},
         {}},
    };
    for (const auto &c : cases) {
        ImagesFixture f;
        // The emulated bridge answers with an error where it would acknowledge, so every write in
        // the table fails.
        f.bridge->setFaults({.errInsteadOfAck = true});
        EXPECT_FALSE(c.run(f)) << c.name;
        EXPECT_EQ(f.log.lines(), c.memo) << c.name;
        EXPECT_EQ(f.runLog(), c.runLog) << c.name;
        // Only the jump image's failure shows a box, "Panel may connect fail"; the loader,
        // autotune and configuration failures leave errors empty.
        EXPECT_EQ(f.errors, f.box(3, c.errorBox)) << c.name;
    }
}

TEST(ProgramImages, ConfigurationBlockReplacesTheTuneArea)
{
    // All four combinations of ISP and FPC must give the same block, apart from the scan bits.
    for (bool isp : {false, true}) {
        for (bool fpc : {false, true}) {
            ImagesFixture f;
            f.bootLoader();
            // Leftover 0xAB bytes would show in the compare below if the block were not fully
            // replaced.
            f.seed(0x3E00, QByteArray(512, char(0xAB))); // tune results of an earlier run
            f.profile.PanelCfg.setByte(CfgAt::ModeBits, 0x60 | 0x85); // Scan 3 and other bits
            f.profile.PanelCfg.setByte(CfgAt::XCh, 20);
            f.profile.PanelCfg.setU16(CfgAt::XRev, 2048);
            ASSERT_TRUE(f.images.WriteConfigToBuffer(&f.link, 0, fpc, isp));

            // The expected block is built from the profile itself. With FPC only the mode byte
            // differs: 0xE5 becomes 0xC5, the scan field going from 0x60 to 0x40 while the 0x85
            // bits stay.
            DeviceConfig expected = BuildDeviceCopy(f.profile);
            if (fpc)
                expected[CfgAt::ModeBits] = 0x40 | 0x85; // Scan 2, the other bits kept
            const QByteArray block = f.flashBytes(0x3E00, 512);
            EXPECT_EQ(block, QByteArray(reinterpret_cast<const char *>(expected.data()), 512))
                << isp << fpc;
            // Bytes 128 to 511 come out zero, so none of the seeded 0xAB survives.
            EXPECT_EQ(block.mid(128), QByteArray(384, '\0')) << isp << fpc;
            EXPECT_EQ(quint8(block[1]), 1);
            // The profile itself never changes.
            EXPECT_EQ(f.profile.PanelCfg.Scan(), 3u);
        }
    }
}
