/*
 * Main station window. The constructor builds the tab pages, the touch view and the robot route's
 * touch side, routes the flash progress bars and the busy guard's idle event here, and connects
 * buttons, combos and hot keys through guarded, so an exception becomes a prompt instead of
 * leaving the handler. The constructor must run before FormCreate, which sets the data folders,
 * loads the start-up profile, picks firmware files, paints the slot images, registers the hot keys
 * and applies the mode. A device change or a close that arrives while busy.busy() holds is only
 * flagged; onBusyEnded replays it. m_loadedProfile holds the name the profile record matches, so
 * the profile list can be reset when a load fails.
 */
#include "app/ui/tform1.h"

#include "app/ui/routetouchview.h"
#include "app/ui/tform1_run.h"
#include "app/ui/tform2.h"
#include "app/ui/tmainpage.h"
#include "app/ui/tversionform.h"
#include "benches/ui/thv7650page.h"
#include "benches/ui/thvnpage.h"
#include "benches/ui/trobotpage.h"
#include "benches/ui/tsbjpage.h"
#include "platform/error.h"
#include "platform/hid/hid.h"
#include "platform/prompts.h"
#include "platform/ui/inputinjector.h"
#include "platform/ui/progressbar.h"
#include "station/firmwarefiles.h"
#include "station/hotkeyroute.h"
#include "station/pump.h"
#include "station/tunecheck.h"
#include "touchview/canvaspage.h"
#include "touchview/touchview.h"
#include "touchview/ui/tdisplaypage.h"
#include "touchview/ui/tmarquillpage.h"
#include "touchview/ui/touchinput.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "qvx_config.h"
using namespace qvx::platform;
using namespace qvx::profiles;

Q_LOGGING_CATEGORY(lcStation, "qvx.station", QtWarningMsg)

using namespace qvx;
using namespace qvx::station;
using namespace qvx::app;

namespace {
constexpr int PanelConfigMode = int(TestMode::PanelConfig);
constexpr int HotKeyCount = 10;

} // namespace

// Centres size on area but clamps the top-left to the area's corner, so a window larger than the
// area starts at its top-left. Example: area 0,0 1920x1040 and size 1015x661 give centres
// (959,519) and (507,330), so the window goes to (452,189).
QPoint qvx::app::centredOn(const QRect &area, const QSize &size)
{
    const QPoint centred = area.center() - QRect(QPoint(), size).center();
    return {std::max(area.left(), centred.x()), std::max(area.top(), centred.y())};
}

TForm1::TForm1(StationContext ctx, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      station(ctx.station), paths(station.paths), log(station.log), busy(station.busy),
      Devices(station.Devices), store(station.profile, station.prompts), m_ctx(std::move(ctx))
{
    ui.setupUi(this);
    setFixedSize(1015, 661);
    if (const QScreen *s = screen())
        move(centredOn(s->availableGeometry(), size()));
    // The draw-after-tune box is usable only in builds with DrawingBuilt set.
    ui.ChkDrawAfterTune->setEnabled(DrawingBuilt);

    mainPage = new TMainPage;
    displayPage = new TDisplayPage;
    sbjPage = new TSBJPage;
    sbjPage->setPrompts(&station.prompts);
    hv7650Page = new THV7650Page;
    robotPage = new TRobotPage(station);
    marquillPage = new TMarquillPage;
    hvnPage = new THvnPage;
    // The order of this table is the order of the tabs; the page index constants compared with
    // currentIndex below must follow it.
    const struct {
        QWidget *page;
        const char *name;
        const char *caption;
    } pages[] = {
        {mainPage, "MainPage", "Main Page"},
        {displayPage, "DisplayPage", "Display Raw Data"},
        {sbjPage, "SBJPage", "SBJ Analyze"},
        {hv7650Page, "HV7650Page", "HV7650Q Tool"},
        {robotPage, "RobotPage", "Robot Operation"},
        {marquillPage, "MarquillPage", "Marquill"},
        {hvnPage, "HvnPage", "Power/Read Flash"},
    };
    for (const auto &p : pages) {
        p.page->setObjectName(QLatin1String(p.name));
        ui.PageControl1->addTab(p.page, QLatin1String(p.caption));
    }

    // Filled before anything below reads SlotControls; the bar routing and the run view depend on
    // it.
    InitControlTables(mainPage->ui, SlotControls);
    touch = std::make_unique<touchview::TouchView>(station.transport, station.clock,
                                                   station.profile, station.geometry);
    m_routeTouch = std::make_unique<TouchViewRouteTouch>(*touch, station);
    robotPage->touch.target = m_routeTouch.get();
    connectDrawing();
    // Every bar is routed here, in one place.
    station.flash.bars.setPosition = [this](int bar, int percent) {
        if (QProgressBar *b = bar >= 0 && bar < DeviceSlots::Count
                                  ? SlotControls[size_t(bar)].ProgressBar
                                  : pageBar(bar))
            moveBar(b, percent);
    };
    station.flash.bars.setShown = [this](int bar, bool shown) {
        if (QProgressBar *b = pageBar(bar)) {
            // The flash read sets its own bar's value; it stays when hidden.
            if (bar != ProgressBars::ReadFlash)
                b->setValue(0);
            platform::showBar(b, shown);
        }
    };
    m_runView = std::make_unique<SlotRunView>(*this);
    connectBenches();
    connectFirmwareWrites();

    m_profileList = std::make_unique<ComboProfileList>(ui.ProfileCB);
    // The combo-backed list becomes the store's main list, which the store fills on every open and
    // relist.
    store.setList(ProfileTarget::Main, m_profileList.get());
    // Every load, from this window or the editor, shows its thresholds.
    connect(&store, &ProfileStore::loaded, displayPage, &TDisplayPage::showThresholds);
    // Lets the store end the program, which sets ProgramEnding for main to check.
    store.endProgram = [this] { EndProgram(); };
    // Reading or writing thousands of profiles holds the window for a second
    // or more: the wait cursor tells the operator it has not hung.
    connect(&store, &ProfileStore::busy, this, [](bool on) {
        if (on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });

    connect(&log, &MessageLog::lineAdded, ui.MsgListBox, &QPlainTextEdit::appendPlainText);
    connect(ui.PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { guarded([&] { PageControl1Change(index); }); });
    connect(ui.CbQVXMode, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { guarded([&] { CbQVXModeSelect(index); }); });
    connect(ui.ProfileCB, qOverload<int>(&QComboBox::activated), this,
            [this](int) { guarded([&] { ProfileCBSelect(); }); });
    connect(ui.Button1, &QPushButton::clicked, this, [this] { guarded([&] { Button1Click(); }); });
    connect(mainPage->ui.VerControl, &QPushButton::clicked, this,
            [this] { guarded([&] { VerControlClick(); }); });
    connect(mainPage->ui.Exit, &QPushButton::clicked, this,
            [this] { guarded([&] { ExitClick(); }); });
    connect(mainPage->ui.WriteFW, &QPushButton::clicked, this,
            [this] { guarded([&] { WriteFWClick(); }); });
    connect(mainPage->ui.BtnFPCTest2, &QPushButton::clicked, this,
            [this] { guarded([&] { BtnFPCTest2Click(); }); });
    // One handler per slot: Button6Click serves slot 0 through Button9Click for slot 3.
    const std::array<void (TForm1::*)(), DeviceSlots::Count> autotune = {
        &TForm1::Button6Click, &TForm1::Button7Click, &TForm1::Button8Click, &TForm1::Button9Click};
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        connect(SlotControls[size_t(slot)].BtnAutotune, &QPushButton::clicked, this,
                [this, handler = autotune[size_t(slot)]] { guarded([&] { (this->*handler)(); }); });
    }
    // Reading threads see the selection without touching the widgets.
    connect(ui.RGReadOption_0, &QRadioButton::toggled, this, [this](bool on) {
        // Checked means interrupt reads; unchecked means polling.
        station.transport.ReadOption = on ? bridge::ReadMode::Int : bridge::ReadMode::Polling;
    });

    // When the last busy scope ends, pending closes and device changes are replayed.
    busy.onIdle = [this] { onBusyEnded(); };
    if (station.hid) {
        connect(station.hid, &HidController::deviceChange, this,
                [this] { guarded([&] { HidCtlDeviceChange(); }); });
        // Started only after the connect, so the first device change is not lost.
        station.hid->start();
    }
}

TForm1::~TForm1()
{
    UnregisterFunctionKeys();
}

// Runs body and shows the text of any exception through the station's prompts; nothing escapes to
// the caller.
void TForm1::guarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        station.prompts.message(exceptionText(std::current_exception()));
    }
}

void TForm1::FormCreate()
{
    // The store's ProfilesPath is copied only after setDataDir has set the data folder.
    paths.setDataDir(m_ctx.exeDir);
    store.ProfilesPath = paths.ProfilesPath;
    // Runs outside guarded, before any profile is loaded.
    TrimModeList();
    // An error here skips every later step; the window still opens.
    guarded([this] {
        CreateDataFolders();
        LoadStartupProfile();
        // The store asked to end the program; the remaining steps are skipped.
        if (ProgramEnding)
            return;
        ui.ChkTuneFailWrite->setEnabled(station.profile.DeviceCfg.FWAutotune != 1);
        SelectFirmwareFiles();
        sbjPage->setSbjRoot(paths.SbjDir);
        InitDrawSurfaces();
        RegisterFunctionKeys();
        {
            // The blocker keeps PageControl1Change from running for this selection made in code.
            const QSignalBlocker block(ui.PageControl1);
            ui.PageControl1->setCurrentIndex(MainPageIndex);
        }
        // Selecting from code applies no layout; the operator variant has no
        // fourth item any more and so ends with nothing selected.
        ui.CbQVXMode->setCurrentIndex(PanelConfigMode < ui.CbQVXMode->count() ? PanelConfigMode
                                                                              : -1);
        // Only the operator variant gets its layout applied at start-up.
        if (station.operatorVariant)
            ApplyTestMode();
    });
}

void TForm1::TrimModeList()
{
    if (!station.operatorVariant)
        return;
    // Index 3 is selected first, then the panel-config item is removed from the operator variant's
    // list.
    ui.CbQVXMode->setCurrentIndex(3);
    ui.CbQVXMode->removeItem(PanelConfigMode);
}

void TForm1::CreateDataFolders()
{
    qvx::station::CreateDataFolders(paths);
    log.setDebugDir(paths.DebugDir);
    // What saves killed with an earlier run left there.
    qvx::station::RemoveScratchLeftovers(paths);
}

void TForm1::LoadStartupProfile()
{
    // The only open that upgrades the stored profiles.
    store.UpgradeOnOpen = true;
    // Set only for this open and cleared right after, so every other open reads without upgrading.
    const auto opened = store.OpenProfiles(ProfileXMLDoc, ProfileTarget::Main, store.UpgradeOnOpen);
    store.UpgradeOnOpen = false;
    // The station cannot run without its profiles.
    if (opened == ProfileStore::Opened::Missing)
        store.reportMissingFile();
    // Missing and any other result that is not Loaded skip both the profile load and the geometry
    // refresh.
    if (opened != ProfileStore::Opened::Loaded)
        return;
    // A profile that cannot be read is reported; the start-up goes on without it.
    guarded([this] { loadProfile(m_profileList->text()); });
    // Runs even when loadProfile threw, since guarded caught the exception.
    station.geometry.refresh(station.profile);
}

// On success it records the name, marks the station as having a profile and calls the context's
// hook, which feeds the emulator. On a false result or an exception, the list goes back to the
// last loaded name; the exception is rethrown to the caller's guarded.
void TForm1::loadProfile(const QString &name)
{
    try {
        if (!store.LoadProfile(ProfileXMLDoc, name)) {
            // No such profile (an empty list): the record stays as it was.
            m_profileList->setText(m_loadedProfile);
            return;
        }
    } catch (...) {
        // The list names the profile the record holds, or none.
        m_profileList->setText(m_loadedProfile);
        throw;
    }
    m_loadedProfile = name;
    station.profileLoaded = true;
    if (m_ctx.profileLoaded)
        m_ctx.profileLoaded(station.profile);
}

void TForm1::ProfileCBSelect()
{
    loadProfile(m_profileList->text());
    // These steps read the newly loaded profile; if loadProfile threw, the connection's guarded
    // skips them all.
    ui.ChkTuneFailWrite->setEnabled(station.profile.DeviceCfg.FWAutotune != 1);
    SelectFirmwareFiles();
    station.geometry.refresh(station.profile);
    ApplyTestMode();
}

// Opens the editor modally on the current name. When it closes, the list is refreshed and the name
// the editor left is taken as loaded. The hook runs again only if a profile had been loaded
// before.
void TForm1::Button1Click()
{
    if (!Form2)
        return;
    PanelProfile &profile = station.profile;
    profile.CurrentProfileName = m_profileList->text();
    Form2->OpenOn(profile.CurrentProfileName);
    Form2->showModal();
    // Profiles saved or deleted in the editor appear; the record stays as the editor left it.
    store.relist(ProfileXMLDoc, ProfileTarget::Main);
    m_profileList->setText(profile.CurrentProfileName);
    m_loadedProfile = profile.CurrentProfileName;
    if (station.profileLoaded && m_ctx.profileLoaded)
        m_ctx.profileLoaded(profile);
    // The PS/2 radio is usable only for interface 1; SelectFirmwareFiles can enable it again.
    ui.RadioPS2Mode->setEnabled(profile.DeviceCfg.Interface == 1);
    if (ui.PageControl1->currentIndex() == DisplayPageIndex)
        displayPage->showThresholds(profile);
    ui.ChkTuneFailWrite->setEnabled(profile.DeviceCfg.FWAutotune != 1);
}

void TForm1::VerControlClick()
{
    if (!VersionForm)
        return;
    SelectFirmwareFiles();
    VersionForm->ShowFileVersions();
    VersionForm->showModal();
}

void TForm1::EndProgram()
{
    ProgramEnding = true;
    close();
}

// Only ever enables the PS/2 radio, never disables it.
void TForm1::SelectFirmwareFiles()
{
    const FirmwareChoice choice = station.SelectFirmwareFiles();
    if (choice.ps2ModeEnabled)
        ui.RadioPS2Mode->setEnabled(true);
}

void TForm1::InitDrawSurfaces()
{
    // Prepares the four slot images: white with a device, black without. A
    // message box earlier in the start-up runs its own event loop, in which
    // the first device change may already have filled slots.
    for (int n = 1; n <= DeviceSlots::Count; ++n)
        PaintDeviceSlot(n, !devicePresent(n - 1));
}

void TForm1::RegisterFunctionKeys()
{
    if (!m_hotKeys) {
        // The context's factory is used when set, otherwise the platform's createHotKeys; the
        // object and its connection are made once.
        m_hotKeys = m_ctx.makeHotKeys ? m_ctx.makeHotKeys(this) : createHotKeys(this);
        connect(m_hotKeys.get(), &HotKeys::activated, this,
                [this](int id) { guarded([&] { WMHotKey(id); }); });
    }
    // A key another program holds is simply never delivered.
    for (int id = 1; id <= HotKeyCount; ++id)
        m_hotKeys->registerKey(id, id);
}

void TForm1::UnregisterFunctionKeys()
{
    if (!m_hotKeys)
        return;
    for (int id = 1; id <= HotKeyCount; ++id)
        m_hotKeys->unregisterKey(id);
}

void TForm1::WMHotKey(int id)
{
    // Keys count only while this window is active and no operation holds the busy guard.
    if (!isActiveWindow()) {
        qCDebug(lcStation) << "WMHotKey" << id << "ignored: window not active";
        return;
    }
    if (busy.busy()) {
        qCDebug(lcStation) << "WMHotKey" << id << "ignored: operation running";
        return;
    }
    const auto &page = mainPage->ui;
    // routeHotKey is told whether Connect and BtnFPCTest2 are shown, so the same key can reach
    // different buttons depending on the layout.
    const HotKeyAction action =
        routeHotKey(id, !page.Connect->isHidden(), !page.BtnFPCTest2->isHidden());
    QPushButton *button = nullptr;
    switch (action.target) {
    // F1 to F8 go to the slot's handler itself: an empty slot's button is
    // disabled and would swallow the key, where the handler reports the
    // empty slot.
    case HotKeyTarget::Autotune:
        qCDebug(lcStation) << "WMHotKey" << id << "-> AutotuneDevice" << action.slot;
        AutotuneDevice(action.slot);
        return;
    case HotKeyTarget::Draw:
        qCDebug(lcStation) << "WMHotKey" << id << "-> BtnDrawClick" << action.slot;
        BtnDrawClick(action.slot);
        return;
    case HotKeyTarget::WriteFW:
        button = page.WriteFW;
        break;
    case HotKeyTarget::Connect:
        button = page.Connect;
        break;
    case HotKeyTarget::BtnFPCTest2:
        button = page.BtnFPCTest2;
        break;
    case HotKeyTarget::None:
        break;
    }
    qCDebug(lcStation) << "WMHotKey" << id << "->" << (button ? button->objectName() : QString());
    // click() does nothing on a disabled button.
    if (button)
        button->click();
}

void TForm1::PageControl1Change(int index)
{
    // The tab has already changed; for a TouchPad profile only the message is shown.
    if (station.profile.DeviceCfg.Type == ProductType::TouchPad) {
        station.prompts.message(QStringLiteral("TouchPad not support yet"));
        return;
    }
    switch (index) {
    case MainPageIndex:
        // Returning to the main page reconnects the display when Device 1 is present and
        // DisplayConnected is set.
        if (devicePresent(0) && DisplayConnected)
            ConnectDisplayClick();
        break;
    case DisplayPageIndex:
        if (devicePresent(0))
            displayPage->prepareRawGrid();
        else
            station.prompts.message(QStringLiteral("Device 1 not ready"));
        break;
    case SBJPageIndex: {
        const auto &cfg = station.profile.PanelCfg;
        // Each time it is shown, the SBJ page gets the folders and the channel counts of the
        // current profile.
        sbjPage->PageShow({paths.SbjDir, paths.CountDir, paths.DebugDir}, cfg.XCh(), cfg.YCh(),
                          cfg.KCh());
        break;
    }
    case HvnPageIndex:
        if (devicePresent(0))
            hvnPage->prepareFlashGrid();
        break;
    default:
        // The robot memos are double-buffered by Qt already; pages 3 and 5 need nothing.
        break;
    }
}

void TForm1::CbQVXModeSelect(int)
{
    ApplyTestMode();
}

void TForm1::ApplyTestMode()
{
    // The combo index is the mode; engineering means the panel-config item is selected.
    const int mode = ui.CbQVXMode->currentIndex();
    const bool engineering = mode == PanelConfigMode;
    auto &page = mainPage->ui;
    if (engineering)
        page.LabelStep->hide();

    // The tabs from the display page to the Hvn page are shown only in engineering mode.
    for (int i = DisplayPageIndex; i <= HvnPageIndex; ++i)
        ui.PageControl1->setTabVisible(i, engineering);

    QWidget *engineeringOnly[] = {
        ui.Button1,      page.UpdateAll,      page.Connect,       page.VerControl,
        ui.Point,        ui.GroupBox5,        ui.RadioPS2Mode,    ui.ChkTuneFailWrite,
        ui.ChkEnableISP, ui.ChkDrawAfterTune, ui.ChkVerifyBroken, page.BtnFPCTest2};
    for (QWidget *w : engineeringOnly)
        w->setVisible(engineering);
    for (const auto &s : SlotControls) {
        for (QWidget *w : {s.BtnClear, s.BtnAutotune, s.BtnUpdate, s.BtnDraw, s.BtnReadReg})
            w->setVisible(engineering);
    }
    ui.GbLotSetting->setVisible(!engineering);
    // The first group box stays usable for the operator variant in every mode.
    ui.GroupBox1->setEnabled(engineering || station.operatorVariant);
    const TestMode testMode = testModeAt(mode);
    // Returns after the visibility settings and before layouts[mode] is read.
    if (testMode == TestMode::None)
        return;

    const DeviceCfg &cfg = station.profile.DeviceCfg;
    const struct {
        QString caption;
        QString step; // empty: the step label stays hidden
        bool verify;
        bool draw;
    } layouts[] = {
        {cfg.FTI2CTest == 1 ? QStringLiteral("TEST I2C (F9)") : QStringLiteral("TEST Open (F9)"),
         QStringLiteral("1 FPC Test"), false, false},
        {QStringLiteral("Sensor Test (F9)"), QStringLiteral("2 Sensor Test"), cfg.STBrokenTest != 0,
         false},
        {QStringLiteral("Bonding Test (F9)"), QStringLiteral("3 Bonding Test"),
         cfg.BTBrokenTest != 0, false},
        {QStringLiteral("Module Test (F9)"), QStringLiteral("4 Module Test"), cfg.MTBrokenTest != 0,
         cfg.MTDrawTest != 0},
        {QStringLiteral("Autotune All (F9)"), QString(), false, false},
    };
    // One row per combo index. An empty step leaves LabelStep as it was, which in engineering mode
    // is hidden.
    const auto &layout = layouts[mode];
    page.WriteFW->setText(layout.caption);
    if (!layout.step.isEmpty()) {
        page.LabelStep->setText(layout.step);
        page.LabelStep->show();
    }
    // Verify takes the profile's broken-test flag for that step; draw also needs DrawingBuilt and
    // the module test's draw flag.
    ui.ChkVerifyBroken->setChecked(layout.verify);
    ui.ChkDrawAfterTune->setChecked(DrawingBuilt && layout.draw);
    // The second FPC button appears only for the FPC test when the profile's FTCloseTest is 1.
    if (testMode == TestMode::FpcTest && cfg.FTCloseTest == 1) {
        page.BtnFPCTest2->show();
        page.BtnFPCTest2->setEnabled(true);
    }
    if (testMode == TestMode::PanelConfig)
        page.BtnFPCTest2->hide();
    // The module test with drawing on brings back Connect and Point, which were hidden above.
    if (testMode == TestMode::ModuleTest && ui.ChkDrawAfterTune->isChecked()) {
        page.Connect->show();
        ui.Point->show();
    }
}

// Example: with on false, the slots holding a device are skipped and only the empty ones are
// disabled; with on true, the empty ones are skipped. Button1 is only ever enabled here.
void TForm1::EnableControls(bool on)
{
    auto &page = mainPage->ui;
    // On brings back the slots that hold a device; off darkens only the empty ones.
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        if (devicePresent(slot) != on)
            continue;
        const auto &s = SlotControls[size_t(slot)];
        for (QPushButton *b : {s.BtnAutotune, s.BtnUpdate, s.BtnClear, s.BtnDraw})
            b->setEnabled(on);
    }
    if (on)
        ui.Button1->setEnabled(true);
    // The mode too: the window shows the mode that is running.
    const std::initializer_list<QWidget *> widgets = {page.WriteFW,   ui.ProfileCB, ui.CbQVXMode,
                                                      page.UpdateAll, page.Exit,    page.VerControl,
                                                      page.Connect,   page.BtnUART};
    for (QWidget *w : widgets)
        w->setEnabled(on);
}

void TForm1::SetResultVisible(int slot, bool visible)
{
    // Slots outside 0 to Count-1 are ignored.
    if (slot < 0 || slot >= DeviceSlots::Count)
        return;
    const auto &s = SlotControls[size_t(slot)];
    for (QWidget *w : std::initializer_list<QWidget *>{s.Pass, s.NG, s.Broken, s.EdtErr})
        w->setVisible(visible);
}

void TForm1::ProcessBrokenTest(bridge::Link *dev, int slot)
{
    // The current combo mode selects the test; results reach the window through m_runView.
    station.ProcessBrokenTest(dev, slot, testModeAt(ui.CbQVXMode->currentIndex()), *m_runView);
}

void TForm1::ShowDeviceError(int slot, const QString &text)
{
    // Slots outside 0 to 3 are ignored.
    if (slot < 0 || slot > 3)
        return;
    auto *box = SlotControls[size_t(slot)].EdtErr;
    box->setVisible(true);
    box->setText(text);
}

void TForm1::ConnectDisplayClick()
{
    displayPage->ConnectDisplayClick();
}

// Holds a busy scope for the whole rescan, so no operation starts mid-change. When busy, only the
// pending flag is set. Otherwise every present slot is cleared and the controller's devices are
// offered to the slots again in enumeration order.
void TForm1::HidCtlDeviceChange()
{
    // Slots are never emptied under a running operation: the change waits for its end.
    auto scope = busy.enter();
    if (!scope) {
        m_deviceChangePending = true;
        return;
    }
    m_deviceChangePending = false;
    // No reader keeps a device that is about to go.
    StopAllDrawing();
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        if (!Devices.present(slot))
            continue;
        setSlotButtonsEnabled(slot, false);
        Devices.release(slot);
        PaintDeviceSlot(slot + 1, true);
    }
    if (!station.hid)
        return;
    const QList<HidDeviceInfo> found = station.hid->enumerate();
    for (int i = 0; i < found.size(); ++i) {
        // The shown HidCtlEnumerate always returns true, so every found device is offered.
        if (!HidCtlEnumerate(found[i], i))
            break;
    }
}

bool TForm1::HidCtlEnumerate(const HidDeviceInfo &info, int index)
{
    PumpMessages();
    log.add(QString::asprintf("VID=%04X PID=%04X", info.vendorId, info.productId));
    QString error;
    // Devices.take picks the slot; a negative result means the device was not placed, and any
    // error text is logged.
    const int slot = Devices.take(*station.hid, info, index, &error);
    if (!error.isEmpty())
        log.add(error);
    if (slot >= 0) {
        PaintDeviceSlot(slot + 1, false);
        setSlotButtonsEnabled(slot, true);
    }
    return true;
}

void TForm1::setSlotButtonsEnabled(int slot, bool on)
{
    const auto &s = SlotControls[size_t(slot)];
    for (QPushButton *b : {s.BtnClear, s.BtnAutotune, s.BtnUpdate, s.BtnDraw, s.BtnReadReg})
        b->setEnabled(on);
}

void TForm1::PaintDeviceSlot(int n, bool gone)
{
    // n outside 1 to Count maps to the canvas slot, so n = 0 paints the canvas.
    const int slot = n >= 1 && n <= DeviceSlots::Count ? n - 1 : DeviceSlots::CanvasSlot;
    touch->drawing.setBrush(slot, gone ? touchview::Colour::Black : touchview::Colour::White);
    ClearCanvas(slot);
}

void TForm1::moveBar(QProgressBar *bar, int percent)
{
    // Operations hold the window thread under the busy guard.
    platform::moveBar(bar, percent, busy.busy());
}

void TForm1::ClearCanvas(int slot)
{
    // Valid slots run from 0 through CanvasSlot.
    if (slot < 0 || slot > DeviceSlots::CanvasSlot)
        return;
    touch->drawing.ClearCanvas(slot);
    showDrawing();
}

void TForm1::ReleaseDevices()
{
    Devices.releaseAll();
}

// Returns true when idle. While busy, it logs once and sets m_closePending, so onBusyEnded closes
// the window later.
bool TForm1::closeWhenIdle()
{
    if (!busy.busy())
        return true;
    // A device in use is never freed under a running operation: close once it ends.
    if (!m_closePending) {
        m_closePending = true;
        log.add(QStringLiteral("The window closes when the running operation ends."));
    }
    return false;
}

void TForm1::onBusyEnded()
{
    if (m_closePending) {
        // Queued to the event loop instead of closing inside the busy guard's idle call.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (m_deviceChangePending) {
        QTimer::singleShot(0, this, [this] {
            // Checked again because a change handled in between clears the flag.
            if (m_deviceChangePending)
                guarded([&] { HidCtlDeviceChange(); });
        });
    }
}

void TForm1::ExitClick()
{
    if (!closeWhenIdle())
        return;
    // Readers stop before their devices are released.
    StopAllDrawing();
    ReleaseDevices();
    close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!closeWhenIdle()) {
        event->ignore();
        return;
    }
    // Cleared so that a later busy end does not close the window a second time.
    m_closePending = false;
    StopAllDrawing();
    // Closed is closed: later device changes fill no slots.
    if (station.hid)
        disconnect(station.hid, nullptr, this, nullptr);
    ReleaseDevices();
    UnregisterFunctionKeys();
    event->accept();
}
