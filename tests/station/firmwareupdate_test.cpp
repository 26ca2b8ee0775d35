// "Update FW", "Update All FW" and "Write SBJ To Device" on emulated modules.
#include "benches/ui/tsbjpage.h"
#include "emulator/scenarios.h"
#include "platform/datafile.h"
#include "station/firmwarefiles.h"
#include "station/firmwareupdate.h"
#include "tests/station/runfixture.h"
#include "touchview/touchview.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::station;

namespace {

// The touch firmware as the profile has it written: its curve area patched.
QByteArray patchedFirmware(TForm1 &w)
{
    // The file is found as the station finds it, through TouchDir and the chosen TouchFile, and
    // patched with the station's profile; this gives the bytes expected in flash from address 0.
    QFile file(platform::findDataFile(w.paths.TouchDir, w.station.TouchFile));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << w.station.TouchFile.toStdString();
    QByteArray image = file.readAll();
    patchCurveArea(image, w.station.profile);
    return image;
}

// The command byte of the last report the station wrote.
int lastCommand(qvx::emulator::EmulatedBridge &bridge)
{
    // Walks the log backwards to the newest report sent to the bridge; byte 1 holds its command,
    // and -1 means nothing was sent.
    const auto reports = bridge.log();
    for (auto it = reports.crbegin(); it != reports.crend(); ++it)
        if (it->toBridge)
            return it->bytes[1];
    return -1;
}

// A file in the SBJ folder, written.
QString sbjFile(TForm1 &w, const QString &name, const QByteArray &bytes)
{
    // Writes into SbjDir so that an SBJ write's queued file answer can name the file.
    const QString path = QDir(w.paths.SbjDir).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The command byte of each report the station wrote.
QList<int> commandsSent(qvx::emulator::EmulatedBridge &bridge)
{
    QList<int> commands;
    for (const auto &r : bridge.log())
        if (r.toBridge)
            commands << r.bytes[1];
    return commands;
}

// Counts only the reports the station sent, not the module's answers.
int reportsSent(qvx::emulator::EmulatedBridge &bridge)
{
    int n = 0;
    for (const auto &r : bridge.log())
        n += r.toBridge ? 1 : 0;
    return n;
}

} // namespace

TEST(FirmwareUpdate, LeavesThePatchedFirmwareInFlashThroughTheBridgeAndByIsp)
{
    // Both write paths must leave the same patched image, so the case runs once over the bridge
    // and once over ISP.
    for (const bool isp : {false, true}) {
        SCOPED_TRACE(isp ? "ISP" : "bridge");
        RunFixture f;
        TForm1 &w = f.start(TestMode::PanelConfig);
        w.ui.ChkEnableISP->setChecked(isp);
        // The checks below read the finished update straight after this call returns.
        w.Update1Click();
        const QByteArray firmware = patchedFirmware(w);
        ASSERT_FALSE(firmware.isEmpty());
        // Reading back exactly firmware.size() bytes from address 0 compares the whole image and
        // nothing beyond it.
        EXPECT_EQ(f.bridge(0).flash(0, int(firmware.size())), firmware);
        EXPECT_TRUE(f.shows(0, true));
        EXPECT_TRUE(f.memoHas(QStringLiteral("Update Device[1] Firmware")));
        EXPECT_TRUE(f.memoHas(QStringLiteral("Update device 1 firmware success")));
        // The ISP log line appears on the ISP path only.
        EXPECT_EQ(f.memoHas(QStringLiteral("1: Write ISP file")), isp);
        // After the update, the slot's progress bar is hidden again and its Update button is
        // enabled again.
        EXPECT_TRUE(w.SlotControls[0].ProgressBar->isHidden());
        EXPECT_TRUE(w.SlotControls[0].BtnUpdate->isEnabled());
        EXPECT_EQ(lastCommand(f.bridge(0)), 'E'); // the reset after the update
    }
}

TEST(FirmwareUpdate, NoMutualSensingEndsInNG)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::PanelConfig);
    // The controller is scripted to report a status that makes the update stop with the
    // mutual-sensing prompt and an NG verdict.
    f.bridge(0).controller().scriptStatus(0x32);
    w.Update1Click();
    EXPECT_EQ(f.prompts.messages,
              QStringList{"Device do not support Mutual-Sensing, please check firmware version"});
    EXPECT_TRUE(f.shows(0, false));
    EXPECT_TRUE(
        f.memoHas(QStringLiteral("Update device 1 firmware fail, panel maybe not connected")));
}

// A module whose firmware lacks mutual sensing says so from its first update
// on, not only once something has tuned it.
TEST(FirmwareUpdate, AFreshModuleWithoutMutualSensingEndsInNG)
{
    for (const bool isp : {false, true}) {
        SCOPED_TRACE(isp ? "ISP" : "bridge");
        RunFixture f;
        // The no-mutual scenario is set up on a module whose loader region has first been blanked
        // to 0xFF.
        const auto scenario = qvx::emulator::ModuleScenario::fromName(u"no-mutual");
        ASSERT_TRUE(scenario);
        // As the program makes it: no loader yet.
        f.bridge(0).seedFlash(qvx::emulator::ModuleMemory::LoaderRegion,
                              QByteArray(512, '\xFF'));
        scenario->setUp(f.bridge(0));
        TForm1 &w = f.start(TestMode::PanelConfig);
        w.ui.ChkEnableISP->setChecked(isp);
        // The slot's Update button is clicked, as an operator would click it.
        QTest::mouseClick(w.SlotControls[0].BtnUpdate, Qt::LeftButton);
        EXPECT_EQ(f.prompts.messages,
                  QStringList{"Device do not support Mutual-Sensing, please check firmware version"});
        EXPECT_TRUE(f.shows(0, false));
        // No tune finished, so the refusal came before any tuning.
        EXPECT_EQ(f.bridge(0).controller().tuneModel().tunesFinished(), 0);
    }
}

// A touch firmware that cannot be written is found before the jump image or
// the loader goes out.
TEST(FirmwareUpdate, AFirmwareThatCannotBeWrittenIsFoundBeforeTheModuleIsTouched)
{
    // One byte fewer than CurveAreaEnd, the end of the area the station writes into, is too short
    // to patch.
    const QByteArray shortFirmware(CurveAreaEnd - 1, '\x5A');
    for (const bool missing : {true, false}) {
        for (const bool isp : {false, true}) {
            SCOPED_TRACE(testing::Message() << (missing ? "missing" : "short") << " over "
                                            << (isp ? "ISP" : "bridge"));
            RunFixture f;
            TForm1 &w = f.start(TestMode::PanelConfig);
            w.ui.ChkEnableISP->setChecked(isp);
            // Choosing the files first fixes TouchFile, so the path removed or truncated is the
            // one the update will look for.
            w.SelectFirmwareFiles();
            const QString path = platform::findDataFile(w.paths.TouchDir, w.station.TouchFile);
            const QString expected =
                missing ? w.station.TouchFile + QStringLiteral(" not found")
                        : QStringLiteral("%1 holds %2 bytes, fewer than the %3 the station "
                                         "writes into")
                              .arg(w.station.TouchFile)
                              .arg(shortFirmware.size())
                              .arg(CurveAreaEnd);
            if (missing) {
                ASSERT_TRUE(QFile::remove(path));
            } else {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(file.write(shortFirmware), shortFirmware.size());
            }
            // A full flash snapshot and a cleared log before the update let the checks show that
            // nothing reached the module.
            const QByteArray before = f.bridge(0).flash(0, qvx::emulator::ModuleMemory::FlashSize);
            f.bridge(0).clearLog();
            w.Update1Click();
            // The bridge gets the module's address and the closing reset, no image.
            EXPECT_EQ(commandsSent(f.bridge(0)), (QList<int>{'G', 'E'}));
            EXPECT_EQ(f.bridge(0).flash(0, qvx::emulator::ModuleMemory::FlashSize), before);
            EXPECT_TRUE(f.shows(0, false));
            // The slot's error box holds the exact reason for either fault.
            EXPECT_EQ(w.SlotControls[0].EdtErr->text(), expected);
        }
    }
}

TEST(FirmwareUpdate, UpdateAllGoesOverThePresentSlotsOnly)
{
    // With no modules at start, the first Update All has nothing to go over.
    RunFixture f(0);
    TForm1 &w = f.start(TestMode::PanelConfig);
    w.UpdateAllClick();
    EXPECT_TRUE(f.memoHas(QStringLiteral("No Device exist")));

    // Three plugged modules take slots 1 to 3 once HidCtlDeviceChange picks them up.
    for (int i = 0; i < 3; ++i)
        f.hid->plug();
    w.HidCtlDeviceChange();
    w.Devices.release(0);
    w.Devices.release(1); // "Device 3" alone
    w.UpdateAllClick();
    // Only slot 3 gets a verdict and a closing reset; slot 1 stays blank, and the button is
    // enabled again afterwards.
    EXPECT_TRUE(f.shows(2, true));
    EXPECT_TRUE(f.blank(0));
    EXPECT_TRUE(f.memoHas(QStringLiteral("Update Device[3] Firmware")));
    EXPECT_FALSE(f.memoHas(QStringLiteral("Update Device[1] Firmware")));
    EXPECT_EQ(lastCommand(f.bridge(2)), 'E');
    EXPECT_TRUE(w.mainPage->ui.UpdateAll->isEnabled());
}

TEST(FirmwareUpdate, AnEmptySlotGetsNothing)
{
    RunFixture f(0);
    TForm1 &w = f.start(TestMode::PanelConfig);
    // UpdateDevice(1) on a station with no modules prompts and does nothing else.
    w.UpdateDevice(1);
    EXPECT_EQ(f.prompts.messages, QStringList{"Device not exist"});
    FirmwareWrites writes(w.station);
    // FirmwareWrites called directly with no device returns false for both the update and the
    // autotune write.
    EXPECT_FALSE(writes.ProcessUpdate(nullptr, 1, false));
    EXPECT_FALSE(writes.WriteAutotune(nullptr, true));
}

TEST(WriteSbj, TheWholeImageGoesToFlashAndOneByteMoreIsRefusedUnsent)
{
    for (const bool isp : {false, true}) {
        SCOPED_TRACE(isp ? "ISP" : "bridge");
        RunFixture f;
        TForm1 &w = f.start(TestMode::PanelConfig);
        w.ui.ChkEnableISP->setChecked(isp);
        // Exactly SbjLimit bytes, in a pattern of i*7, is the largest image accepted; over.sbj
        // adds one byte.
        QByteArray image(FirmwareWrites::SbjLimit, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7);
        // The upper-case .SBJ extension is still written, as the flash check below shows.
        const QString fits = sbjFile(w, QStringLiteral("fits.SBJ"), image);
        const QString over = sbjFile(w, QStringLiteral("over.sbj"), image + '\x01');

        // Answers are queued one per click: the oversize file first, then the one that fits.
        f.prompts.fileAnswers = {over};
        f.bridge(0).clearLog();
        w.BtnWriteSBJToDeviceClick();
        EXPECT_TRUE(f.memoHas(over + QStringLiteral(" size is over 16K")));
        // Only the target address went out.
        EXPECT_EQ(reportsSent(f.bridge(0)), 1);

        f.prompts.fileAnswers = {fits};
        w.BtnWriteSBJToDeviceClick();
        EXPECT_EQ(f.bridge(0).flash(0, FirmwareWrites::SbjLimit), image);
        EXPECT_TRUE(f.memoHas(QStringLiteral("Write SBJ to buffer success")));
        // The SBJ page's progress bar is hidden once the write ends.
        EXPECT_TRUE(w.sbjPage->ui.ProgressBar6->isHidden());
    }
}

TEST(WriteSbj, IspWithoutTheJumpImageWritesNothing)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::PanelConfig);
    w.ui.ChkEnableISP->setChecked(true);
    // Removing isp_jump.bin from IspDir makes the ISP path stop before the SBJ itself is written,
    // leaving flash as it was.
    ASSERT_TRUE(
        QFile::remove(platform::findDataFile(w.paths.IspDir, QStringLiteral("isp_jump.bin"))));
    f.prompts.fileAnswers = {sbjFile(w, QStringLiteral("a.sbj"), QByteArray(100, '\x11'))};
    const QByteArray before = f.bridge(0).flash(0, qvx::emulator::ModuleMemory::FlashSize);
    w.BtnWriteSBJToDeviceClick();
    EXPECT_TRUE(f.memoHas(QStringLiteral("Write ISP Jump fial")));
    EXPECT_FALSE(f.memoHas(QStringLiteral("2. Write SBJ file")));
    EXPECT_EQ(f.bridge(0).flash(0, qvx::emulator::ModuleMemory::FlashSize), before);
}

TEST(WriteSbj, ACancelledDialogSendsNothing)
{
    RunFixture f;
    TForm1 &w = f.start(TestMode::PanelConfig);
    // No file answer is queued, and after the cleared log only one report goes out, as with the
    // refused oversize file.
    f.bridge(0).clearLog();
    w.BtnWriteSBJToDeviceClick();
    EXPECT_EQ(reportsSent(f.bridge(0)), 1);
    EXPECT_FALSE(f.memoHas(QStringLiteral("1. Write SBJ file")));
}

// A write on a module that is being drawn stops the drawing first, as F1 and
// F9 do; one another reader holds is refused, naming it, without a verdict.
TEST(FirmwareUpdate, ADrawingIsStoppedFirstAndAnotherHolderIsNamed)
{
    // Each kind of write gets its own fixture and runs twice: once on a drawing slot, once on a
    // slot that another reader claims.
    enum class Write { UpdateFW, UpdateAll, WriteSbj };
    for (const Write write : {Write::UpdateFW, Write::UpdateAll, Write::WriteSbj}) {
        SCOPED_TRACE(int(write));
        RunFixture f;
        TForm1 &w = f.start(TestMode::PanelConfig);
        const QString image = sbjFile(w, QStringLiteral("a.sbj"), QByteArray(300, '\x5a'));
        // from marks where the log stood when a run began, so said() looks only at lines that run
        // added.
        qsizetype from = 0;
        const auto said = [&](const QString &line) {
            return f.form->log.lines().mid(from).contains(line);
        };
        const auto run = [&] {
            from = f.form->log.lines().size();
            // The SBJ file is queued on each run so that the SBJ write finds an answer.
            f.prompts.fileAnswers = {image};
            switch (write) {
            case Write::UpdateFW:
                w.SlotControls[0].BtnUpdate->click();
                break;
            case Write::UpdateAll:
                w.UpdateAllClick(); // its button is off while drawing; F-keys are not
                break;
            case Write::WriteSbj:
                w.sbjPage->ui.BtnWriteSBJToDevice->click();
                break;
            }
        };
        // The success line differs by kind: the SBJ write logs its buffer success, and the updates
        // log slot 1's firmware success.
        const QString done = write == Write::WriteSbj
                                 ? QStringLiteral("Write SBJ to buffer success")
                                 : QStringLiteral("Update device 1 firmware success");

        // Drawing is turned on from the slot's own button, and the write must turn it off and stop
        // the reader.
        w.SlotControls[0].BtnDraw->click();
        ASSERT_TRUE(w.DrawOn[0]);
        run();
        EXPECT_FALSE(w.DrawOn[0]);
        EXPECT_FALSE(w.touch->readerRunning(0));
        EXPECT_TRUE(said(done)) << f.form->log.lines().join('\n').toStdString();
        // The OK verdict is checked for the two updates only.
        if (write != Write::WriteSbj) {
            EXPECT_TRUE(f.shows(0, true));
        }

        // ClearClick(0) blanks the slot first, so the blank check below shows that the refused
        // write set no verdict.
        w.ClearClick(0);
        // A claim by "Raw data" makes each kind of write refuse with that holder's name, with
        // neither the success nor the fail line.
        w.Devices.device(0)->claim(QStringLiteral("Raw data"));
        run();
        EXPECT_TRUE(said(QStringLiteral("Device 1 is in use by Raw data")));
        EXPECT_FALSE(said(done));
        EXPECT_FALSE(said(QStringLiteral("Update device 1 firmware fail, panel maybe not connected")));
        EXPECT_TRUE(f.blank(0));
        EXPECT_TRUE(w.sbjPage->ui.ProgressBar6->isHidden());
        w.Devices.device(0)->unclaim(QStringLiteral("Raw data"));
    }
}

// The status read after the update is its last check: one that could not be
// read fails the update, with the reason in the memo and the slot's error box.
TEST(FirmwareUpdate, AStatusThatCouldNotBeReadEndsInNG)
{
    // The reads a clean update takes.
    int reads = 0;
    {
        // A first, clean run counts the reads (reports from the module) an update takes, so each
        // fault below can be aimed at the end of that sequence, where the status read comes.
        RunFixture f;
        TForm1 &w = f.start(TestMode::PanelConfig);
        f.bridge(0).clearLog();
        w.Update1Click();
        ASSERT_TRUE(f.shows(0, true));
        for (const auto &r : f.bridge(0).log())
            reads += r.toBridge ? 0 : 1;
    }
    const struct {
        emulator::Faults faults;
        const char *reason;
    } cases[] = {
        {{.unplugAtRead = reads}, "Read file fail"},
        {{.errAtRead = reads}, "76 Read 58 Error"},
        {{.silentFromRead = reads - 2}, "Read response time out"},
    };
    // Each fault leaves its own reason in the memo, while the error box shows the same
    // mutual-sensing status failure and no prompt appears.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        RunFixture f;
        TForm1 &w = f.start(TestMode::PanelConfig);
        f.bridge(0).setFaults(c.faults);
        w.Update1Click();
        EXPECT_TRUE(f.shows(0, false));
        EXPECT_TRUE(f.memoHas(QLatin1String(c.reason)));
        EXPECT_EQ(w.SlotControls[0].EdtErr->text(),
                  QStringLiteral("Get Mutual-Sensing status fail"));
        EXPECT_TRUE(f.prompts.messages.isEmpty());
    }
}
