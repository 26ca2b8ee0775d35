/*
 * Drives the main window that StationFixture builds over a scratch folder, and checks what it
 * shows, prompts and logs. Creation is checked for folders, frame, tabs, the names of each slot's
 * controls and hot key registration. Later tests click buttons, switch pages or press the keys
 * that only tests press, then read the memo lines, the scripted prompts and the clicked buttons.
 * Start-up is also tried without a Data folder, without a profile, and after saves killed with
 * SIGKILL. Closing is tried while an operation is running.
 */
#include "app/context/executablecontext.h"
#include "app/ui/tmainpage.h"
#include "benches/ui/tsbjpage.h"
#include "emulator/emulatedbridge.h"
#include "emulator/emulatedhidcontroller.h"
#include "platform/scratchfile.h"
#include "station/hotkeyroute.h"
#include "tests/station/runfixture.h"
#include "tests/support/waitfor.h"

#include <QAbstractItemView>
#include <QDirIterator>
#include <QFileInfo>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
using namespace qvx::platform;
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;
using namespace qvx::app;

// A plain start: no prompt, the debug folder exists, seven tabs, and the window sits where
// centredOn places it in its screen's available area.
TEST(MainWindow, CreatesItsFoldersAndFramesTheWindow)
{
    StationFixture f;
    TForm1 &w = f.create();
    EXPECT_TRUE(f.prompts.messages.isEmpty());
    EXPECT_TRUE(QFileInfo(w.paths.DebugDir).isDir());
    EXPECT_EQ(w.windowTitle(), "Quorvex");
    EXPECT_EQ(w.size(), QSize(1015, 661));
    EXPECT_EQ(w.ui.PageControl1->count(), 7);
    EXPECT_EQ(w.ui.PageControl1->tabText(6), "Power/Read Flash");
    EXPECT_EQ(w.ui.PageControl1->widget(2)->objectName(), "SBJPage");
    EXPECT_EQ(w.ui.CbQVXMode->currentText(), "Panel Config.");
    // Ten keys, ids 1 to 10 in the routing table below.
    EXPECT_EQ(f.hotKeys->registeredCount(), 10);
    // Selecting the mode from code applies no layout.
    EXPECT_TRUE(w.ui.PageControl1->isTabVisible(1));
    EXPECT_TRUE(w.ui.GbLotSetting->isHidden());
    EXPECT_TRUE(w.ui.ChkEnableISP->isChecked());
    EXPECT_FALSE(w.SlotControls[0].BtnAutotune->isEnabled());
    EXPECT_TRUE(w.SlotControls[0].Pass->isHidden());
    EXPECT_TRUE(w.mainPage->ui.BtnFPCTest2->isHidden());
    EXPECT_EQ(w.SlotControls[3].BtnAutotune->text(), "Autotune (F4)");
    EXPECT_EQ(w.mainPage->ui.VerControl->toolTip(), "Show version information");
    EXPECT_EQ(w.pos(), centredOn(w.screen()->availableGeometry(), w.size()));
}

// The expected points drop any half pixel and pin the window to the screen's left or top edge when
// it does not fit. (1920 − 1015) / 2 = 452.5 gives 452 and (1080 − 661) / 2 = 209.5 gives 209.
// Below a 28-pixel panel, y is 28 + 39 = 67. A 600-high screen gives y 0 and an 800-wide screen
// gives x −800.
TEST(MainWindow, OpensCentredOnItsScreen)
{
    const QSize window(1015, 661);
    const struct {
        QRect screen;
        QPoint at;
    } cases[] = {
        {{0, 0, 1920, 1080}, {452, 209}},
        {{1920, 0, 1280, 1024}, {1920 + 132, 181}}, // a second screen to the right
        {{0, 28, 1024, 740}, {4, 67}},              // below a panel
        {{0, 0, 1024, 600}, {4, 0}},                // too low: the title bar stays on it
        {{-800, 0, 800, 600}, {-800, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(centredOn(c.screen, window), c.at) << c.screen.x() << "," << c.screen.y();
}

// The four panels are one form; each control keeps its own slot's name.
TEST(MainWindow, SlotPanelsNameTheirControlsBySlot)
{
    StationFixture f;
    TForm1 &w = f.create();
    // Clear buttons run from Button2 to Button5 and autotune buttons from Button6 to Button9. Draw
    // captions name F5 to F8.
    for (int slot = 0; slot < 4; ++slot) {
        const auto &s = w.SlotControls[size_t(slot)];
        const int n = slot + 1;
        const auto name = [n](const char *pattern, int number = 0) {
            return QString::fromLatin1(pattern).arg(number ? number : n);
        };
        const std::pair<QString, QWidget *> named[] = {
            {name("Image%1"), s.Image},
            {name("Pass%1"), s.Pass},
            {name("NG%1"), s.NG},
            {name("Broken%1"), s.Broken},
            {name("EdtErr%1"), s.EdtErr},
            {name("ProgressBar%1"), s.ProgressBar},
            {name("Button%1", n + 1), s.BtnClear},
            {name("Button%1", n + 5), s.BtnAutotune},
            {name("Update%1"), s.BtnUpdate},
            {name("BtnReadReg%1"), s.BtnReadReg},
            {name("BtnDraw%1"), s.BtnDraw},
            {name("BtnStopGetValue%1"), s.BtnStopGetValue},
            {name("GbReg%1"), s.GbReg},
            {name("LVersion%1"), s.LVersion},
            {name("LRevision%1"), s.LRevision},
            {name("Key%1_0"), s.Keys[0]},
            {name("Key%1_7"), s.Keys[7]},
        };
        for (const auto &[objectName, control] : named) {
            ASSERT_NE(control, nullptr) << objectName.toStdString();
            // Exactly one widget may carry each name, so no two slots share an object name.
            EXPECT_EQ(w.findChildren<QWidget *>(objectName), QList<QWidget *>{control})
                << objectName.toStdString();
        }
        EXPECT_EQ(w.findChild<QWidget *>(name("Panel%1")), s.Image->parentWidget());
        EXPECT_EQ(w.findChild<QLabel *>(name("LabelDevice%1"))->text(), name("Device %1"));
        EXPECT_EQ(w.findChild<QLabel *>(name("LMaxDriftCaption%1"))->text(),
                  "Max Drift threshold : ");
        EXPECT_EQ(s.BtnAutotune->text(), name("Autotune (F%1)"));
        EXPECT_EQ(s.BtnDraw->text(), name("Start Draw(F%1)", n + 4));
    }
}

// Without Data no folder can be made. One prompt lists every failure, from SBJ first to HV7650Q
// last, and the window still shows.
TEST(MainWindow, MissingDataFolderSkipsTheRestButOpens)
{
    StationFixture f(false, /*withDataDir=*/false);
    TForm1 &w = f.create();
    ASSERT_EQ(f.prompts.messages.size(), 1); // one message naming every folder
    EXPECT_TRUE(f.prompts.messages[0].startsWith("Cannot create " + w.paths.DataDir + "SBJ\n"));
    EXPECT_TRUE(f.prompts.messages[0].endsWith("Cannot create " + w.paths.DataDir + "HV7650Q"));
    EXPECT_EQ(f.hotKeys, nullptr); // hot keys never registered
    w.show();
    EXPECT_TRUE(w.isVisible());
}

// Saves killed with kill -9 halfway, as a station killed while saving leaves them.
void killSavesHalfway(const QStringList &targets)
{
    // The child opens one ScratchFile per target and writes four bytes to each; an .xlsx target
    // also needs a temporary folder. Any failure exits without writing to the pipe. The parent
    // closes its write end before reading, so a child that exits early gives end-of-file and
    // `begun` false rather than a read that never returns. Once the byte arrives, the child is
    // killed and reaped, and its scratch files stay on disk.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        std::vector<std::unique_ptr<ScratchFile>> saves;
        for (const QString &target : targets) {
            saves.push_back(std::make_unique<ScratchFile>(target));
            if (!saves.back()->isOpen() || ::write(saves.back()->fd(), "half", 4) != 4 ||
                (target.endsWith(QLatin1String(".xlsx")) && saves.back()->tempFolder().isEmpty()))
                _exit(1);
        }
        const bool told = ::write(ready[1], "r", 1) == 1;
        if (!told)
            _exit(1);
        for (;;)
            ::pause();
    }
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    char c = 0;
    const bool begun = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(begun) << "the saves could not begin";
}

// After a start, the scratch files and report folders of killed saves are gone. The operator's
// copies, lookalike names, files of other programs and a save whose scratch file is locked all
// stay.
TEST(MainWindow, AStartRemovesWhatKilledSavesLeftInDataAndKeepsEveryOtherFile)
{
    StationFixture f;
    const QDir data(f.dir.file(QStringLiteral("Data")));
    // The operator's dated, versioned and named copies, in Data and each of
    // its folders, and files of other programs.
    QStringList kept{
        "profiles.xml",
        "profiles.xml.backup",
        "profiles.xml.241213",
        "profiles.xml.OLD001",
        "profiles.xml.qHbTzA",
        "tmp.Ab3dEf7hIj",
        ".hidden",
        ".profiles.xml-12345.qvx-saving",  // not a name a save gives
        ".profiles.xml-ABCDEF.qvx-saving", // nor this
        "TOUCH/touch_panel_T20.bin",
        "TOUCH/touch_panel_T20.bin.251201",
        "ISP/isp_i2c.bin",
        "ISP/isp_i2c.bin.rev2b0",
        "COUNT/panel.cnt",
        "COUNT/panel.cnt.v2test",
        "ROBOT/report1.xlsx",
        "ROBOT/report1.xlsx.Xr7kLm",
        "ROBOT/tmp.Ab3dEf7hIj",
        // A save another station still writes holds its lock.
        "ROBOT/.report2.xlsx-3d4e5f.qvx-saving",
        "ROBOT/.report2.xlsx-3d4e5f.qvx-temp/tmp.a",
    };
    const char *folders[] = {"SBJ",      "REC",  "ROBOT", "COUNT", "DEBUG",
                             "AUTOTUNE", "UART", "TOUCH", "ISP",   "HV7650Q"};
    // Every data folder gets a data.bin and five suffixed copies; removeDuplicates drops the
    // repeated data.bin entries.
    for (const char *folder : folders) {
        for (const char *copy : {"241213", "OLD001", "backup", "v2test", "pWqErT"}) {
            kept << QStringLiteral("%1/data.bin").arg(QLatin1String(folder));
            kept
                << QStringLiteral("%1/data.bin.%2").arg(QLatin1String(folder), QLatin1String(copy));
        }
    }
    kept.removeDuplicates();
    const QStringList leftovers{
        "ROBOT/.report1.xlsx-0a1b2c.qvx-saving",
        "ROBOT/.report1.xlsx-0a1b2c.qvx-temp/tmp.b",
        "DEBUG/.tune.xlsx-abcdef.qvx-saving",
        ".profiles.xml-123456.qvx-saving",
    };
    for (const QString &name : kept + leftovers) {
        // The fixture has already written profiles.xml, so it is left as it is.
        if (name != QLatin1String("profiles.xml"))
            f.dir.write(QStringLiteral("Data/") + name, "x");
    }
    const auto everything = [&data] {
        QStringList all;
        QDirIterator it(data.path(),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << data.relativeFilePath(it.next());
        all.sort();
        return all;
    };
    const qsizetype written = everything().size();
    killSavesHalfway({data.filePath(QStringLiteral("profiles.xml")),
                      data.filePath(QStringLiteral("ISP/isp_i2c.bin")),
                      data.filePath(QStringLiteral("ROBOT/report3.xlsx"))});
    // Three scratch files and a report's temporary folder.
    ASSERT_EQ(everything().size(), written + 4);
    // This exclusive lock is held while the window starts, so report2's save and its temporary
    // folder must survive the start.
    QFile busy(data.filePath(QStringLiteral("ROBOT/.report2.xlsx-3d4e5f.qvx-saving")));
    ASSERT_TRUE(busy.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(busy.handle(), LOCK_EX), 0);

    // The window starts on the context an executable builds, rather than the fixture's default
    // one.
    f.create(qvx::app::executableContext(f.station, nullptr, f.dir.path()));
    QStringList expected = kept;
    // The listing names directories too: report2's temporary folder and the ten data folders.
    expected << QStringLiteral("ROBOT/.report2.xlsx-3d4e5f.qvx-temp");
    for (const char *folder : folders)
        expected << QLatin1String(folder);
    expected.sort();
    // Comparing joined strings gives a readable diff when a file is left behind or lost.
    EXPECT_EQ(everything().join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    EXPECT_TRUE(f.prompts.messages.isEmpty());
}

// Runs are refused before any report reaches the module. The first refusal is for a missing data
// folder, with the profile marked as loaded so that only the folder check applies. The second is
// for a missing profile once the folders exist.
TEST(MainWindow, NothingRunsWhileAFolderOrTheProfileIsMissing)
{
    // A module is present but the Data folder is not: nothing reaches it.
    qvx::platform::ManualClock clock;
    qvx::emulator::EmulatedHidController hid(clock, 1);
    hid.keepLogs(true);
    StationFixture f(false, /*withDataDir=*/false);
    f.station.hid = &hid;
    TForm1 &w = f.create();
    w.HidCtlDeviceChange();
    ASSERT_TRUE(w.devicePresent(0));
    hid.bridges()[0]->clearLog();
    w.ui.CbQVXMode->setCurrentIndex(int(TestMode::PanelConfig));
    f.station.profileLoaded = true;
    for (const auto &press : {&TForm1::WriteFWClick, &TForm1::Button6Click}) {
        // A marker line before each press makes the last memo line come from that press.
        w.log.add(QStringLiteral("--"));
        (w.*press)();
        EXPECT_EQ(w.log.lines().last(),
                  "Cannot run: the data folder " + w.paths.DataDir + "SBJ is missing");
    }
    // The bridge log was cleared after device detection, so any report from a run would show up
    // here.
    EXPECT_TRUE(hid.bridges()[0]->log().isEmpty());

    // Folders in place, but no profile loaded: refused as well.
    QDir().mkpath(w.paths.DataDir);
    qvx::station::CreateDataFolders(w.paths);
    f.station.profileLoaded = false;
    w.WriteFWClick();
    EXPECT_EQ(w.log.lines().last(), "Cannot run: no profile is loaded");
    EXPECT_TRUE(hid.bridges()[0]->log().isEmpty());
}

// The operator variant offers four modes with none chosen, shows only the first page, hides setup
// buttons and shows the lot settings.
TEST(MainWindow, OperatorVariantStartsWithFourModesAndNoneSelected)
{
    StationFixture f(/*operatorVariant=*/true);
    TForm1 &w = f.create();
    EXPECT_EQ(w.ui.CbQVXMode->count(), 4);
    EXPECT_EQ(w.ui.CbQVXMode->currentIndex(), -1);
    for (int i = 1; i < 7; ++i)
        EXPECT_FALSE(w.ui.PageControl1->isTabVisible(i)) << i;
    EXPECT_TRUE(w.ui.PageControl1->isTabVisible(0));
    EXPECT_TRUE(w.ui.Button1->isHidden());
    EXPECT_TRUE(w.SlotControls[0].BtnAutotune->isHidden());
    EXPECT_TRUE(w.mainPage->ui.Connect->isHidden());
    EXPECT_FALSE(w.ui.GbLotSetting->isHidden());
    EXPECT_TRUE(w.ui.GroupBox1->isEnabled());
}

// Ids 1 to 4 choose autotune and ids 5 to 8 choose draw, in slots 0 to 3; id 9 chooses WriteFW. Id
// 10 chooses Connect when it is shown, else BtnFPCTest2 when that is shown, else nothing. Ids
// outside 1 to 10 choose nothing.
TEST(HotKeys, RoutingTable)
{
    const struct {
        int id;
        bool connect;
        bool fpc;
        HotKeyTarget target;
        int slot;
    } cases[] = {
        {1, true, false, HotKeyTarget::Autotune, 0},
        {4, true, false, HotKeyTarget::Autotune, 3},
        {5, true, false, HotKeyTarget::Draw, 0},
        {8, true, false, HotKeyTarget::Draw, 3},
        {9, true, false, HotKeyTarget::WriteFW, -1},
        {10, true, true, HotKeyTarget::Connect, -1},
        {10, false, true, HotKeyTarget::BtnFPCTest2, -1},
        {10, false, false, HotKeyTarget::None, -1},
        {11, true, true, HotKeyTarget::None, -1},
        {0, true, true, HotKeyTarget::None, -1},
    };
    for (const auto &c : cases) {
        const auto a = routeHotKey(c.id, c.connect, c.fpc);
        EXPECT_EQ(a.target, c.target) << c.id;
        EXPECT_EQ(a.slot, c.slot) << c.id;
    }
}

namespace {
// Presses a key on an active window with no device in any slot, and reports
// which buttons were clicked and what the memo got. The slots' buttons stay
// disabled, as they are without a device.
struct KeyPress {
    // Declared before `w`, so the fixture exists when `w` is initialised from f.create().
    StationFixture f;
    TForm1 &w = f.create();
    QStringList clicked;

    KeyPress()
    {
        for (const char *name :
             {"Button6", "Button9", "BtnDraw1", "BtnDraw4", "WriteFW", "Connect", "BtnFPCTest2"}) {
            auto *b = w.findChild<QPushButton *>(QLatin1String(name));
            // Only WriteFW, Connect and BtnFPCTest2 are enabled.
            if (!QByteArray(name).startsWith("Button") && !QByteArray(name).startsWith("BtnDraw"))
                b->setEnabled(true);
            QObject::connect(b, &QPushButton::clicked, [this, b] { clicked << b->objectName(); });
        }
        w.show();
        w.activateWindow();
        // Keys are ignored on an inactive window, so the window must be active before any press.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w, qvxtest::GiveUpMs));
    }
    QStringList memo() const { return w.log.lines(); }
};
} // namespace

// F1 and F4 report their empty slots, and F5 and F8 add no line. F9 clicks WriteFW, which finds no
// device, and F10 clicks Connect. Each memo line is also prompted.
TEST(HotKeys, EachKeyReachesItsAction)
{
    KeyPress k;
    for (int id : {1, 4, 5, 8, 9, 10})
        k.f.hotKeys->press(id);
    // F1 to F8 go to the slot's handler, which names an empty slot: the
    // slot's own buttons are disabled and would swallow the key.
    EXPECT_EQ(k.clicked, (QStringList{"WriteFW", "Connect"}));
    EXPECT_EQ(k.memo(),
              (QStringList{"Device 1 not exist", "Device 4 not exist", "No Device exist"}));
    EXPECT_EQ(k.f.prompts.messages,
              (QStringList{"Device 1 not exist", "Device 4 not exist", "No Device exist"}));
}

// With Connect hidden and BtnFPCTest2 shown, F10 clicks BtnFPCTest2; once both are hidden, the
// second press clicks nothing.
TEST(HotKeys, F10FollowsWhichButtonIsShown)
{
    KeyPress k;
    auto &p = k.w.mainPage->ui;
    p.Connect->hide();
    p.BtnFPCTest2->show();
    k.f.hotKeys->press(10);
    p.BtnFPCTest2->hide();
    k.f.hotKeys->press(10);
    EXPECT_EQ(k.clicked, QStringList{"BtnFPCTest2"});
}

// A disabled WriteFW ignores F9, a busy window ignores F1, and F4 does nothing while another
// window is active. Only the idle F1 logs a line.
TEST(HotKeys, IgnoredWhenInactiveDisabledOrBusy)
{
    KeyPress k;
    k.w.mainPage->ui.WriteFW->setEnabled(false);
    k.f.hotKeys->press(9);
    {
        auto scope = k.w.busy.enter();
        k.f.hotKeys->press(1);
    }
    k.f.hotKeys->press(1); // idle again
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, qvxtest::GiveUpMs));
    k.f.hotKeys->press(4);
    EXPECT_EQ(k.clicked, QStringList());
    EXPECT_EQ(k.memo(), QStringList{"Device 1 not exist"});
}

// F2 runs the module in slot two: the first panel stays blank and only the second shows a result.
TEST(HotKeys, F2RunsTheModuleInSlotTwo)
{
    RunFixture f(2);
    TForm1 &w = f.start(TestMode::SensorTest);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, qvxtest::GiveUpMs));
    f.hotKeys->press(2);
    EXPECT_TRUE(f.blank(0));
    EXPECT_TRUE(f.shows(1, true));
    EXPECT_TRUE(f.memoHas(QStringLiteral("Sensor Test Device[2]")));
}

// With 20 x and 12 y channels, the source grid has 2 + 20 + 12 = 34 columns (x0 at 2, y0 at 22),
// and the average and min/max grids have 1 + 20 + 12 = 33 (y11 at 32). Leaving the page and coming
// back applies the current profile again.
TEST(PageChange, SbjGridsNameTheChannelsAndKeepWhatANarrowerPanelHides)
{
    StationFixture f;
    f.profile.PanelCfg.setByte(CfgAt::XCh, 20);
    f.profile.PanelCfg.setByte(CfgAt::YCh, 12);
    TForm1 &w = f.create();
    w.ui.PageControl1->setCurrentIndex(TForm1::SBJPageIndex);
    const auto &s = w.sbjPage->ui;
    const auto cell = [](const QAbstractItemView *g, int r, int c) {
        return g->model()->index(r, c).data().toString();
    };
    EXPECT_EQ(s.SGSource->model()->columnCount(), 34);
    EXPECT_EQ(s.SGAverage->model()->columnCount(), 33);
    EXPECT_EQ(s.SGMinMax->model()->columnCount(), 33);
    EXPECT_EQ(cell(s.SGSource, 0, 0), "File Name");
    EXPECT_EQ(cell(s.SGSource, 0, 2), "x0");
    EXPECT_EQ(cell(s.SGSource, 0, 21), "x19");
    EXPECT_EQ(cell(s.SGSource, 0, 22), "y0");
    EXPECT_EQ(cell(s.SGAverage, 0, 32), "y11");
    EXPECT_EQ(cell(s.SGAverage, 2, 0), "M2 Avg");
    EXPECT_EQ(cell(s.SGMinMax, 4, 0), "M2 Max");
    EXPECT_EQ(cell(s.SGMinMax, 0, 1), "x0");

    // Averages in every column, a 12 x 8 profile shown, then 20 x 12 again.
    for (int c = 1; c <= 32; ++c) {
        for (int r : {1, 2})
            s.SGAverage->model()->setData(s.SGAverage->model()->index(r, c), "10");
    }
    f.profile.PanelCfg.setByte(CfgAt::XCh, 12);
    f.profile.PanelCfg.setByte(CfgAt::YCh, 8);
    w.ui.PageControl1->setCurrentIndex(TForm1::MainPageIndex);
    w.ui.PageControl1->setCurrentIndex(TForm1::SBJPageIndex);
    // A 12 × 8 profile gives 1 + 12 + 8 = 21 columns. The values in columns 25 and 32 must still
    // be there once 20 × 12 returns.
    EXPECT_EQ(s.SGAverage->model()->columnCount(), 21);
    f.profile.PanelCfg.setByte(CfgAt::XCh, 20);
    f.profile.PanelCfg.setByte(CfgAt::YCh, 12);
    w.ui.PageControl1->setCurrentIndex(TForm1::MainPageIndex);
    w.ui.PageControl1->setCurrentIndex(TForm1::SBJPageIndex);
    EXPECT_EQ(cell(s.SGAverage, 1, 25), "10");
    EXPECT_EQ(cell(s.SGAverage, 2, 32), "10");
    // Set Range fills the min/max grid from the averages and shows no prompt.
    s.BtnSetRange->click();
    EXPECT_TRUE(f.prompts.messages.isEmpty()) << f.prompts.messages.join('\n').toStdString();
    EXPECT_EQ(cell(s.SGMinMax, 2, 32), "13");
}

// Going from the display page to the raw page without device 1 prompts once; opening the display
// page prompts nothing.
TEST(PageChange, RawPageNeedsDeviceOne)
{
    StationFixture f;
    TForm1 &w = f.create();
    w.ui.PageControl1->setCurrentIndex(TForm1::DisplayPageIndex);
    w.ui.PageControl1->setCurrentIndex(TForm1::HvnPageIndex);
    EXPECT_EQ(f.prompts.messages, QStringList{"Device 1 not ready"});
}

// Every page switch, including the one back to page 0, is refused with the same prompt, so the SBJ
// grids are never built.
TEST(PageChange, TouchPadProfileRefusesEveryPage)
{
    StationFixture f;
    f.profile.DeviceCfg.Type = ProductType::TouchPad;
    TForm1 &w = f.create();
    for (int page : {1, 2, 6, 0})
        w.ui.PageControl1->setCurrentIndex(page);
    EXPECT_EQ(f.prompts.messages, QStringList(4, QStringLiteral("TouchPad not support yet")));
    EXPECT_EQ(w.sbjPage->ui.SGSource->model()->columnCount(), 0);
}

// Slot index 1 shows its message. Indexes 4 and −1 lie outside the four slots and change no box.
TEST(MainWindow, DeviceErrorBoxes)
{
    StationFixture f;
    TForm1 &w = f.create();
    w.ShowDeviceError(1, QStringLiteral("Readback verify fail"));
    w.ShowDeviceError(4, QStringLiteral("ignored"));
    w.ShowDeviceError(-1, QStringLiteral("ignored"));
    EXPECT_FALSE(w.SlotControls[1].EdtErr->isHidden());
    EXPECT_EQ(w.SlotControls[1].EdtErr->text(), "Readback verify fail");
    for (int slot : {0, 2, 3})
        EXPECT_TRUE(w.SlotControls[size_t(slot)].EdtErr->isHidden()) << slot;
}

// While the window is busy, Exit and close() are refused and the keys stay registered. Once the
// scope ends, the window closes by itself and all ten keys are released.
TEST(MainWindow, CloseWaitsForARunningOperation)
{
    StationFixture f;
    TForm1 &w = f.create();
    w.show();
    {
        auto scope = w.busy.enter();
        w.ExitClick();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.close());
        EXPECT_EQ(f.hotKeys->registeredCount(), 10);
    }
    EXPECT_TRUE(qvxtest::waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(f.hotKeys->registeredCount(), 0);
}

// A click with no device logs one line, and that line is the memo box's whole text.
TEST(MainWindow, MemoShowsLoggedLines)
{
    StationFixture f;
    TForm1 &w = f.create();
    w.mainPage->ui.WriteFW->click();
    EXPECT_EQ(w.ui.MsgListBox->toPlainText(), "No Device exist");
}
