/*
 * Exercises the profile editor's output buttons on a temporary station: the inspection export to
 * an INI file, the conversion of an old count file, and the write of tuning fields into an
 * emulated module's 512-byte flash block at 0x3E00. Each test builds an OutputEditor, which stores
 * one profile named "Full" with the given key changes and opens the editor on it. Dialog answers
 * are queued in the fixture's prompts before a button is clicked. Results are read back from the
 * written files, the emulated flash and the messages the prompts collected.
 */
#include "emulator/modulememory.h"
#include "platform/inifile.h"
#include "tests/station/editorfixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::profiles;

namespace {

// The whole export expected for InspectionExportOfAStandardProfile, byte for byte with CRLF line
// ends; with the version check off, no Version line is written.
QByteArray expectedStandardIqc()
{
    // XRes and YRes are 32 per channel (10 and 8 channels), and Min and Max sit 100 below and
    // above the profile's Baseline of 512.
    QByteArray ini = "[Global]\r\n"
                     "Project=Full\r\n"
                     "CheckVer=0\r\n"
                     "I2CAddress=93\r\n"
                     "\r\n"
                     "[Channel]\r\n"
                     "X=10\r\n"
                     "Y=8\r\n"
                     "K=2\r\n"
                     "XRes=320\r\n"
                     "YRes=256\r\n"
                     "\r\n"
                     "[Baseline]\r\n"
                     "Min=412\r\n"
                     "Max=612\r\n"
                     "\r\n"
                     "[Count]\r\n"
                     "SelfdefCnt=0\r\n";
    // All 32 channel indices get four count keys; the first 20, as many as the test's 10 X, 8 Y
    // and 2 key channels, carry the limits 11 and 28, and the rest carry -1.
    for (int i = 0; i < 32; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray lo = i < 20 ? "11" : "-1", hi = i < 20 ? "28" : "-1";
        ini += n + "_m1_min=" + lo + "\r\n" + n + "_m1_max=" + hi + "\r\n" + n + "_m2_min=" + lo +
               "\r\n" + n + "_m2_max=" + hi + "\r\n";
    }
    return ini;
}

// bridges is the number of emulated modules the station sees; the default 0 gives the "No Device
// Found" case below.
struct OutputEditor : StoredEditor {
    explicit OutputEditor(int bridges = 0, QMap<QString, QString> changes = {})
        : StoredEditor({fullProfile("Full", changes)}, bridges)
    {
        // Picking the profile loads it into the editor, so setText and the buttons then act on
        // "Full".
        pick("Full");
    }
    QString exportIqc()
    {
        // The dialog's answer is queued before the click so the export writes to this path; the
        // path is returned even when nothing was written, for callers that check it does not
        // exist.
        const QString path = dir.file("Data/DEBUG/iqc.ini");
        prompts.fileAnswers = {path};
        editor->ui.BtnExportIQCFile->click();
        return path;
    }
};

} // namespace

TEST(EditorOutputs, InspectionExportOfAStandardProfile)
{
    // With XRev and YRev at 0, the expected resolutions are 32 per channel, and the fixed baseline
    // of 512 gives the Min and Max spelled out above.
    OutputEditor f(0, {{"SelfDefineBaseline", "0"},
                       {"Baseline", "512"},
                       {"CheckVersion", "0"},
                       {"MTCountVerify", "0"},
                       {"XRev", "0"},
                       {"YRev", "0"}});
    // The channel counts are set in the edits after the load, so the export takes them from the
    // controls.
    f.setText("XCh", "10");
    f.setText("YCh", "8");
    f.setText("KCh", "2");
    const QString path = f.exportIqc();
    EXPECT_EQ(f.prompts.messages, QStringList());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expectedStandardIqc());
}

TEST(EditorOutputs, InspectionExportReadsTheSelfDefinedCountFile)
{
    // A Bar panel whose axes are exchanged: 10 X channels, YRes 800.
    OutputEditor f(0, {{"SensorType", "1"},
                       {"XYExchange", "1"},
                       {"XRev", "0"},
                       {"YRev", "800"},
                       {"XCh", "10"},
                       {"YCh", "2"},
                       {"KCh", "0"},
                       {"MTCountFileName", "mt.cnt"}});
    // Only indices below the 12 channels (10 + 2 + 0) are taken from this file: 0 and 11 override
    // the defaults 11 and 28, while 12_m1_min=7 is dropped and reads -1.
    f.dir.write("Data/COUNT/mt.cnt", "[Count]\r\n0_m1_min=5\r\n0_m2_max=40\r\n11_m1_max=30\r\n"
                                     "12_m1_min=7\r\n");
    // Keys of an older export stay; so does its version when the check is off.
    f.dir.write("Data/DEBUG/iqc.ini", "[Global]\r\nVersion=1.1\r\n[Station]\r\nLine=4\r\n");
    // Unchecking the box after the profile loaded is what keeps the older file's Version=1.1.
    f.editor->ui.ChkVersion->setChecked(false);
    const platform::IniFile ini(f.exportIqc());
    EXPECT_EQ(f.prompts.messages, QStringList());
    // Absent keys read as "missing", so a dropped key fails its comparison with a readable value.
    const auto value = [&](const char *section, const QString &key) {
        return ini.value(QLatin1String(section), key).value_or(QStringLiteral("missing"));
    };
    // With the axes exchanged, the stored 800 lands in XRes, and 10 channels * 32 gives the YRes
    // of 320.
    EXPECT_EQ(value("Channel", "XRes"), "800");
    EXPECT_EQ(value("Channel", "YRes"), "320");
    EXPECT_EQ(value("Global", "CheckVer"), "0");
    EXPECT_EQ(value("Global", "Version"), "1.1");
    EXPECT_EQ(value("Station", "Line"), "4");
    EXPECT_EQ(value("Baseline", "Min"), "401"); // the offset threshold 501 with the detail
    EXPECT_EQ(value("Count", "SelfdefCnt"), "1");
    EXPECT_EQ(value("Count", "0_m1_min"), "5");
    EXPECT_EQ(value("Count", "0_m1_max"), "28");
    EXPECT_EQ(value("Count", "0_m2_max"), "40");
    EXPECT_EQ(value("Count", "11_m1_max"), "30");
    EXPECT_EQ(value("Count", "12_m1_min"), "-1");
}

TEST(EditorOutputs, InspectionExportWithoutItsCountFile)
{
    // The named count file is absent: the export still writes, with SelfdefCnt 1 and the default
    // Version 2.3, but without per-channel keys.
    OutputEditor f(0, {{"MTCountFileName", "gone.cnt"}});
    const platform::IniFile ini(f.exportIqc());
    EXPECT_EQ(f.prompts.messages, QStringList{"Count file not exists"});
    EXPECT_EQ(ini.value("Global", "Version").value_or(""), "2.3");
    EXPECT_EQ(ini.value("Count", "SelfdefCnt").value_or(""), "1");
    EXPECT_FALSE(ini.value("Count", "0_m1_min"));
}

TEST(EditorOutputs, InspectionExportStopsAtAnUnreadableEditWithoutWriting)
{
    OutputEditor f;
    // 'wide' cannot be read as an integer, so the export only prompts and creates no file.
    f.setText("YRes", "wide");
    const QString path = f.exportIqc();
    EXPECT_EQ(f.prompts.messages, QStringList{"'wide' is not a valid integer value"});
    EXPECT_FALSE(QFile::exists(path));
}

TEST(EditorOutputs, OldCountFileGetsTheCurrentKeys)
{
    OutputEditor f;
    // Old keys hold one min and max per index; the conversion copies them into the m1 and m2 keys,
    // fills indices missing from the file with 11 and 28, and appends, so the old bytes remain a
    // prefix.
    const QByteArray old = "[Count]\r\n0_min=3\r\n0_max=30\r\n31_max=99\r\n";
    f.dir.write("Data/COUNT/old.cnt", old);
    // There are two answers for two clicks: the second names a file that does not exist, which
    // gives the count-file message.
    f.prompts.fileAnswers = {f.dir.file("Data/COUNT/old.cnt"), f.dir.file("Data/COUNT/none.cnt")};
    f.editor->ui.BtnConvertOldCountFile->click();
    const platform::IniFile ini(f.dir.file("Data/COUNT/old.cnt"));
    const auto value = [&](const QString &key) {
        // The default of -1000 marks a key the conversion did not write.
        return ini.readInteger(QStringLiteral("Count"), key, -1000);
    };
    EXPECT_EQ(value("0_min"), 3);
    EXPECT_EQ(value("0_m1_min"), 3);
    EXPECT_EQ(value("0_m1_max"), 30);
    EXPECT_EQ(value("0_m2_min"), 3);
    EXPECT_EQ(value("0_m2_max"), 30);
    EXPECT_EQ(value("5_m1_min"), 11);
    EXPECT_EQ(value("5_m2_max"), 28);
    EXPECT_EQ(value("31_m2_max"), 99);
    EXPECT_TRUE(f.dir.read("Data/COUNT/old.cnt").startsWith(old));
    f.editor->ui.BtnConvertOldCountFile->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"Count file not exists"});
}

TEST(EditorOutputs, UpdateToDevicePatchesTheTuningFieldsOnly)
{
    // This is one emulated module with SensorType 0, the case the Diamond comment below covers.
    OutputEditor f(1, {{"SensorType", "0"}});
    // The i*7+3 pattern seeded at 0x3E00 tells unpatched bytes apart from written ones; only the
    // first 128 bytes may change.
    QByteArray block(512, '\0');
    for (int i = 0; i < 512; ++i)
        block[i] = char(i * 7 + 3);
    f.bridge(0).seedFlash(0x3E00, block);
    f.setText("EdtRange1", "8");
    f.setText("EdtRange2", "12");
    f.setText("EdtBounce", "200");
    f.setText("XRes", "0");
    // The address is typed in hex, and byte 55 must end up holding 0x5d.
    f.setText("EdtI2CAddr", "0x5d");
    f.editor->ui.BtnUpdateDevice->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"Update Success"});
    const QByteArray after = f.bridge(0).flash(0x3E00, 512);
    ASSERT_EQ(after.size(), 512);
    EXPECT_EQ(after.mid(128), block.mid(128));
    EXPECT_EQ(after.mid(75, 4), QByteArray("\x00\x40\x00\x90", 4));
    EXPECT_EQ(after.mid(90, 2), QByteArray("\x00\xC8", 2));
    EXPECT_EQ(after.mid(6, 2), QByteArray("\x00\xC0", 2)); // 6 X channels * 32
    EXPECT_EQ(after.mid(8, 2), QByteArray("\x02\x58", 2)); // 600
    EXPECT_EQ(uint8_t(after[55]), 0x5d);
    EXPECT_EQ(uint8_t(after[57]), 90);
    // Diamond: the bar fields and the baseline thresholds stay as read.
    EXPECT_EQ(after.mid(79, 5), block.mid(79, 5));
    EXPECT_EQ(after.mid(92, 13), block.mid(92, 13));
    EXPECT_EQ(after.left(6), block.left(6));
    EXPECT_EQ(after.mid(10, 35), block.mid(10, 35));
    EXPECT_EQ(after.mid(84, 2), block.mid(84, 2));
    // Package and scan bits stay; proximity, priority and key type follow the controls.
    EXPECT_EQ(uint8_t(after[54]) & 0x70, uint8_t(block[54]) & 0x70);
    EXPECT_EQ(uint8_t(after[54]) & 0x83, 0x83);
    // The record and "panel.cfg" are not touched.
    EXPECT_FALSE(QFile::exists(f.station.paths.DebugDir + "/panel.cfg"));
}

TEST(EditorOutputs, UpdateToDeviceNeedsTheModuleInSlotOne)
{
    // With no bridges, the button finds no module and only prompts.
    OutputEditor f;
    f.editor->ui.BtnUpdateDevice->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"No Device Found"});
}

TEST(EditorOutputs, UpdateToDeviceWritesNothingForAnUnreadableEdit)
{
    OutputEditor f(1);
    const QByteArray before = f.bridge(0).flash(0x3E00, 512);
    // An unreadable edit stops the update before any flash write, leaving all 512 bytes as read.
    f.setText("EdtNBTP", "?");
    f.editor->ui.BtnUpdateDevice->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"'?' is not a valid integer value"});
    EXPECT_EQ(f.bridge(0).flash(0x3E00, 512), before);
}

TEST(EditorOutputs, UpdateToDeviceRefusesAModuleAnotherReaderHolds)
{
    OutputEditor f(1);
    const QByteArray before = f.bridge(0).flash(0x3E00, 512);
    // claim returns an empty string on success; the held claim makes the editor refuse with the
    // holder's name and leaves the claim in place.
    const auto link = f.station.Devices.device(0);
    ASSERT_EQ(link->claim("Touch reader"), "");
    f.setText("EdtBounce", "100");
    f.editor->ui.BtnUpdateDevice->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"Touch reader is reading Device 1"});
    EXPECT_EQ(f.bridge(0).flash(0x3E00, 512), before);
    EXPECT_EQ(link->claimedBy(), "Touch reader");
}

TEST(EditorOutputs, CountFileNamesStayInTheCountFolder)
{
    // A stored name that climbs out of the folder is not followed.
    OutputEditor f(0, {{"MTCountFileName", "../DEBUG/mt.cnt"}});
    // A file exists at the path the name climbs to, so the missing-file message shows that the
    // name was not followed there.
    f.dir.write("Data/DEBUG/mt.cnt", "[Count]\r\n0_m1_min=5\r\n");
    const platform::IniFile ini(f.exportIqc());
    EXPECT_EQ(f.prompts.messages, QStringList{"Count file not exists"});
    EXPECT_FALSE(ini.value("Count", "0_m1_min"));
}
