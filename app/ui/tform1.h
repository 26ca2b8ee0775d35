#pragma once

#include "app/ui/slotcontrols.h"
#include "platform/ui/hotkeys.h"
#include "profiles/panelprofile.h"
#include "profiles/profilestore.h"
#include "profiles/ui/profilecombo.h"
#include "station/firmwareupdate.h"
#include "station/station.h"
#include "ui_tform1.h"

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class TMainPage;
class TDisplayPage;
class TSBJPage;
class THV7650Page;
class TRobotPage;
class TMarquillPage;
class THvnPage;
class TForm2;
class TVersionForm;
class QTimer;

namespace qvx::platform {
struct HidDeviceInfo;
class InputInjector;
} // namespace qvx::platform
namespace qvx::benches {
class RouteTouch;
}
namespace qvx::touchview {
class TouchView;
class TouchInput;
class CanvasPage;
struct ReaderSettings;
} // namespace qvx::touchview

namespace qvx::app {

// What the main window is given instead of reaching for globals.
struct StationContext {
    station::Station &station;
    std::function<std::unique_ptr<platform::HotKeys>(QWidget *)> makeHotKeys;
    QString exeDir; // folder of the executable
    // Where touches send synthetic input; none: the desktop's own.
    std::function<std::unique_ptr<platform::InputInjector>()> makeInjector = {};
    // Told each profile the record takes, at start and on every later load.
    std::function<void(const profiles::PanelProfile &)> profileLoaded = {};
};

// Where a window of the given size sits centred in an area; one larger than
// the area keeps its top-left corner, and so its title bar, inside.
QPoint centredOn(const QRect &area, const QSize &size);
} // namespace qvx::app

class TForm1 : public QWidget {
    Q_OBJECT
public:
    enum Page {
        MainPageIndex,
        DisplayPageIndex,
        SBJPageIndex,
        HV7650PageIndex,
        RobotPageIndex,
        MarquillPageIndex,
        HvnPageIndex
    };

    explicit TForm1(qvx::app::StationContext ctx, QWidget *parent = nullptr);
    ~TForm1() override;

    // The create handler; runs once after construction.
    void FormCreate();

    // Handlers.
    void WMHotKey(int id);
    void PageControl1Change(int index);
    void CbQVXModeSelect(int index);
    void ExitClick();
    void WriteFWClick();
    void ShowDeviceError(int slot, const QString &text);
    // Chooses the firmware names from the profile; a touch pad may enable "PS/2 Mode".
    void SelectFirmwareFiles();
    void ApplyTestMode();
    void ProfileCBSelect();
    // "Edit": the profile editor on the current profile, then the refreshes it needs.
    void Button1Click();
    // "Version control": the version window on the profile's firmware images.
    void VerControlClick();

    // Run state.
    void EnableControls(bool on);
    void SetResultVisible(int slot, bool visible);
    void setSlotButtonsEnabled(int slot, bool on);
    // Starts or stops a slot's drawing; the caller sets DrawOn before a start.
    void StartStopDraw(int slot, bool on);
    // Stops every slot's drawing and waits until no reader reads any more,
    // so that an operation can have the devices to itself.
    void StopAllDrawing();
    // Stops one slot's drawing, as F1 does, and waits until its reader ended.
    void StopDrawing(int slot);

    // Drawing (touch view).
    void ConnectClick();
    void BtnDrawClick(int slot);
    void ToggleDraw(qvx::bridge::Link *device, int slot);
    void ClearClick(int slot);
    void BtnStopGetValueClick(int slot);
    // The canvas page: "Connect"/"Disconnect" and "Clear Canvas".
    void Button11Click();
    void Button10Click();
    // Shows what the drawing changed: the images, key indicators and texts.
    void showDrawing();
    // The open/short test of the module in a slot, in the selected mode.
    void ProcessBrokenTest(qvx::bridge::Link *dev, int slot);

    // Production runs.
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void BtnFPCTest2Click();
    void AutotuneDevice(int slot);
    // The run's options as the window shows them; with tuneLog, throws on a
    // lot number that is no number.
    qvx::station::RunOptions runOptions(bool tuneLog = true) const;

    // Engineering benches.
    // "Device Info." of a slot: its register box from the controller's register 0x00.
    void BtnReadRegClick(int slot);
    void BtnUARTClick();

    // Firmware and result-image writes outside runs.
    void Update1Click();
    void Update2Click();
    void Update3Click();
    void Update4Click();
    void UpdateAllClick();
    // False, with nothing shown, when another reader holds the device.
    bool UpdateDevice(int slot);
    // "Update FW" of one slot: the update, then a reset.
    void updateSlot(int slot);
    void BtnWriteSBJToDeviceClick();

    // Closes the window for good; main() leaves when this was asked during start-up.
    void EndProgram();

    // Device slots.
    void HidCtlDeviceChange();
    bool HidCtlEnumerate(const qvx::platform::HidDeviceInfo &info, int index);
    void PaintDeviceSlot(int n, bool gone);
    // Moves a progress bar; it reaches the screen while an operation holds
    // the window thread too.
    void moveBar(QProgressBar *bar, int percent);
    // Fills a slot image (0 to 3, 4 the canvas page) with its brush.
    void ClearCanvas(int slot);
    bool devicePresent(int slot) const { return Devices.present(slot); }

    Ui::TForm1 ui;
    TMainPage *mainPage = nullptr;
    TDisplayPage *displayPage = nullptr;
    TSBJPage *sbjPage = nullptr;
    THV7650Page *hv7650Page = nullptr;
    TRobotPage *robotPage = nullptr;
    TMarquillPage *marquillPage = nullptr;
    THvnPage *hvnPage = nullptr;
    qvx::app::SlotControlTable SlotControls;
    // The touch readers and the slot images; others start and stop slots here too.
    std::unique_ptr<qvx::touchview::TouchView> touch;
    // The robot tests read touches through the touch view.
    std::unique_ptr<qvx::benches::RouteTouch> m_routeTouch;
    // Gestures and point 1 as desktop input, and the canvas page's connection.
    std::unique_ptr<qvx::platform::InputInjector> injector;
    std::unique_ptr<qvx::touchview::TouchInput> touchInput;
    std::unique_ptr<qvx::touchview::CanvasPage> canvasPage;

    qvx::station::Station &station;
    // The station's parts the window's handlers use most.
    qvx::station::DataPaths &paths;
    qvx::station::MessageLog &log;
    qvx::station::BusyGuard &busy;
    qvx::station::DeviceSlots &Devices;
    bool DisplayConnected = false;
    std::array<bool, qvx::station::DeviceSlots::Count> DrawOn{};

    qvx::profiles::ProfileDocument ProfileXMLDoc;
    qvx::profiles::ProfileStore store;
    // The editor and version windows, created after this one.
    TForm2 *Form2 = nullptr;
    TVersionForm *VersionForm = nullptr;
    bool ProgramEnding = false;

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose

private:
    void TrimModeList();
    void CreateDataFolders();
    void LoadStartupProfile();
    // Loads a profile into the record; a failure puts the last loaded name
    // back in the list and rethrows.
    void loadProfile(const QString &name);
    void InitDrawSurfaces();
    void RegisterFunctionKeys();
    void UnregisterFunctionKeys();
    void ReleaseDevices();
    void ConnectDisplayClick();
    // Runs a handler body; an exception ends it and is shown in a message box.
    void guarded(const std::function<void()> &body);
    bool closeWhenIdle();
    // What waited for the running operation to end.
    void onBusyEnded();
    // Gives the bench pages and buttons their handlers.
    void connectBenches();
    // Wires the update buttons and the raw-data page.
    void connectFirmwareWrites();
    // The raw-data, result-image and flash-read pages' bars (4, 5 and 6), or none.
    QProgressBar *pageBar(int bar) const;
    // The writes outside runs, with the slots' error boxes.
    qvx::station::FirmwareWrites firmwareWrites();

    class SlotRunView;
    std::unique_ptr<SlotRunView> m_runView;

    static constexpr bool DrawingBuilt = true;
    void connectDrawing();
    // The "Display" options as the controls show them.
    void readDrawOptions();
    // How a reader starts, from the "Coordinate Reporting Mode" and "PS/2 Mode" choices.
    qvx::touchview::ReaderSettings readerSettings() const;
    void connectCanvasPage();
    // The canvas page's reader ended by itself: the page shows it is not connected.
    void canvasReaderEnded();
    // A slot stopped drawing: its caption, the controls, and Connect's caption.
    void drawingStopped(int slot);
    // Shows what the drawing changed, the texts only at their rate unless asked.
    void showDrawn(bool allTexts);
    // Frames arrived: what they drew is shown at most a display frame later.
    void scheduleDrawing();
    QTimer *m_drawTimer = nullptr;
    QElapsedTimer m_sinceShown; // the drawing last shown
    QElapsedTimer m_sinceTexts; // its texts last shown
    quint32 m_shownFrameCount = 0;
    bool m_textsPending = false;

    qvx::app::StationContext m_ctx;
    std::unique_ptr<qvx::platform::HotKeys> m_hotKeys;
    std::unique_ptr<qvx::profiles::ComboProfileList> m_profileList;
    QString m_loadedProfile; // the profile the record holds
    bool m_closePending = false;
    bool m_deviceChangePending = false;
};
