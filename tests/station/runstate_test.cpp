/*
 * Checks how the main window lays itself out for each test mode and around a run, using emulated
 * bridges in place of hardware. WindowFixture builds a StationFixture, gives the station an
 * EmulatedHidController before the window is created, and then lets one event pass so the window
 * handles its first device change. The tests drive the window's own slots and read back widget
 * visibility, enablement, text and pixels. A mode is chosen the way the combo box chooses it: set
 * its index, then call CbQVXModeSelect. The open/short test gives the first bridge's controller a
 * raw frame script before calling ProcessBrokenTest.
 */
#include "app/ui/tmainpage.h"
#include "emulator/emulatedhidcontroller.h"
#include "station/tunecheck.h"
#include "tests/station/fixture.h"
#include "touchview/touchview.h"
#include "touchview/ui/slotimage.h"
#include "touchview/ui/tmarquillpage.h"

#include <QTest>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;

namespace {

// A main window with emulated bridges in its first slots.
struct WindowFixture {
    // bridges may be zero, which leaves every slot empty; the layout tests rely on that.
    explicit WindowFixture(int bridges, bool operatorVariant = false)
        : f(operatorVariant), hid(f.clock, bridges)
    {
        // The station must know the controller before create, so the window's first enumeration
        // finds the bridges.
        f.station.hid = &hid;
        f.create();
        QTest::qWait(1); // the first device change
    }
    TForm1 &w() { return *f.form; }
    Ui::TMainPage &page() { return f.form->mainPage->ui; }

    // f is declared before hid, so f's clock exists when hid is built from it; this member order
    // must stay.
    StationFixture f;
    emulator::EmulatedHidController hid;
};

// The middle of the bitmap shown (the canvas page's is fitted only at "Connect").
QColor centre(touchview::SlotImage *image)
{
    // Coordinates come from the source bitmap's size and the pixel from a grab of the widget; for
    // example, a 200x100 source gives pixel (100, 50).
    const QSize size = image->source()->size();
    return image->grab().toImage().pixelColor(size.width() / 2, size.height() / 2);
}

} // namespace

TEST(TestMode, LayoutPerModeInBothVariants)
{
    // Each row gives the F9 button's caption, the step label's text, and the states the verify box
    // and the close-test button must take in that mode.
    const struct Row {
        TestMode mode;
        const char *caption;
        const char *step; // empty: hidden
        bool verify;
        bool closeTest;
    } rows[] = {
        {TestMode::FpcTest, "TEST Open (F9)", "1 FPC Test", false, true},
        {TestMode::SensorTest, "Sensor Test (F9)", "2 Sensor Test", true, false},
        {TestMode::BondingTest, "Bonding Test (F9)", "3 Bonding Test", false, false},
        {TestMode::ModuleTest, "Module Test (F9)", "4 Module Test", true, false},
        {TestMode::PanelConfig, "Autotune All (F9)", "", false, false},
        // Nothing selected keeps what the mode before (Sensor Test) set.
        {TestMode::None, "Sensor Test (F9)", "2 Sensor Test", true, false},
    };
    for (const bool operatorVariant : {false, true}) {
        WindowFixture s(0, operatorVariant);
        // These four flags are set before any mode is chosen, so each row shows how its mode reads
        // them.
        auto &cfg = s.f.profile.DeviceCfg;
        cfg.FTCloseTest = 1;
        cfg.STBrokenTest = 1;
        cfg.MTBrokenTest = 1;
        cfg.MTDrawTest = 1;
        for (const Row &r : rows) {
            // The operator variant is not checked in Panel Config.
            if (operatorVariant && r.mode == TestMode::PanelConfig)
                continue;
            SCOPED_TRACE(testing::Message()
                         << "operator " << operatorVariant << " mode " << int(r.mode));
            // For the None row, Sensor Test is chosen first, so the row's Sensor Test expectations
            // prove that None changes nothing.
            if (r.mode == TestMode::None) {
                s.w().ui.CbQVXMode->setCurrentIndex(int(TestMode::SensorTest));
                s.w().CbQVXModeSelect(int(TestMode::SensorTest));
            } else {
                // Each mode sets the options whatever they were.
                s.w().ui.ChkVerifyBroken->setChecked(!r.verify);
                // The close-test button is disabled first, so the later isEnabled check passes
                // only if the mode enables it again.
                s.page().BtnFPCTest2->setEnabled(false);
            }
            s.w().ui.CbQVXMode->setCurrentIndex(int(r.mode));
            s.w().CbQVXModeSelect(int(r.mode));

            const bool engineering = r.mode == TestMode::PanelConfig;
            EXPECT_EQ(s.page().WriteFW->text().toStdString(), r.caption);
            // An empty step expects the label to be hidden; any other step also expects the
            // label's text to match.
            EXPECT_EQ(s.page().LabelStep->isHidden(), *r.step == '\0');
            if (*r.step) {
                EXPECT_EQ(s.page().LabelStep->text().toStdString(), r.step);
            }
            EXPECT_EQ(s.w().ui.ChkVerifyBroken->isChecked(), r.verify);
            // The profile asks Module Test to draw after the tune; that mode
            // then shows the drawing controls too.
            const bool draws = r.mode == TestMode::ModuleTest;
            EXPECT_EQ(s.w().ui.ChkDrawAfterTune->isChecked(), draws);
            EXPECT_TRUE(s.w().ui.ChkDrawAfterTune->isEnabled());
            EXPECT_EQ(s.page().BtnFPCTest2->isHidden(), !r.closeTest);
            if (r.closeTest) {
                EXPECT_TRUE(s.page().BtnFPCTest2->isEnabled());
            }
            // Connect and Point show only in Panel Config. and in Module Test, the one mode here
            // that draws.
            EXPECT_EQ(s.page().Connect->isHidden(), !engineering && !draws);
            EXPECT_EQ(s.w().ui.Point->isHidden(), !engineering && !draws);
            EXPECT_EQ(s.w().ui.ChkEnableISP->isHidden(), !engineering);
            EXPECT_EQ(s.w().SlotControls[0].BtnAutotune->isHidden(), !engineering);
            // The result-image tab is visible only in Panel Config., where the lot settings are
            // hidden instead.
            EXPECT_EQ(s.w().ui.PageControl1->isTabVisible(TForm1::SBJPageIndex), engineering);
            EXPECT_EQ(s.w().ui.GbLotSetting->isHidden(), engineering);
            EXPECT_EQ(s.w().ui.GroupBox1->isEnabled(), engineering || operatorVariant);
        }
    }
}

TEST(TestMode, FpcTestFollowsTheProfile)
{
    WindowFixture s(0);
    auto &cfg = s.f.profile.DeviceCfg;
    cfg.FTI2CTest = 1;
    cfg.FTCloseTest = 0;
    s.w().ui.CbQVXMode->setCurrentIndex(int(TestMode::FpcTest));
    s.w().CbQVXModeSelect(int(TestMode::FpcTest));
    EXPECT_EQ(s.page().WriteFW->text(), "TEST I2C (F9)");
    EXPECT_TRUE(s.page().BtnFPCTest2->isHidden());
}

TEST(RunState, EnableControlsAroundARun)
{
    // Slots 2 and 3 stay empty, and the checks below compare every slot against slot < 2.
    WindowFixture s(2); // slots 0 and 1 hold devices
    auto &page = s.page();
    const auto slotButtons = [&](int slot) {
        const auto &c = s.w().SlotControls[size_t(slot)];
        return QList<QPushButton *>{c.BtnAutotune, c.BtnUpdate, c.BtnClear, c.BtnDraw};
    };
    const QList<QWidget *> station = {page.WriteFW,   s.w().ui.ProfileCB, s.w().ui.CbQVXMode,
                                      page.UpdateAll, page.Exit,          page.VerControl,
                                      page.Connect,   page.BtnUART};
    // Enabling slot 2's buttons here checks that EnableControls turns off an empty slot's buttons
    // even when it enables.
    for (QPushButton *b : slotButtons(2))
        b->setEnabled(true); // an empty slot left enabled goes dark

    s.w().ui.Button1->setEnabled(true);
    // Disabling turns off each station widget but leaves Button1 as it was.
    s.w().EnableControls(false);
    for (QWidget *w : station)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(s.w().ui.Button1->isEnabled()); // keeps its state
    for (int slot = 0; slot < 4; ++slot)
        for (QPushButton *b : slotButtons(slot))
            EXPECT_EQ(b->isEnabled(), slot < 2) << b->objectName().toStdString();

    // Slot 0's buttons and Button1 are turned off first, so the checks after EnableControls(true)
    // show it turns them back on.
    for (QPushButton *b : slotButtons(0))
        b->setEnabled(false);
    s.w().ui.Button1->setEnabled(false);
    s.w().EnableControls(true);
    for (QWidget *w : station)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(s.w().ui.Button1->isEnabled());
    for (int slot = 0; slot < 4; ++slot)
        for (QPushButton *b : slotButtons(slot))
            EXPECT_EQ(b->isEnabled(), slot < 2) << b->objectName().toStdString();
}

TEST(RunState, ResultLabelsOfOneSlot)
{
    WindowFixture s(0);
    for (int slot = 0; slot < 4; ++slot)
        s.w().SetResultVisible(slot, true);
    s.w().SetResultVisible(1, false);
    // Slot 7 lies past the four slots checked below; only slot 1 may end up hidden.
    s.w().SetResultVisible(7, false);
    for (int slot = 0; slot < 4; ++slot) {
        const auto &c = s.w().SlotControls[size_t(slot)];
        for (const QWidget *w :
             std::initializer_list<const QWidget *>{c.Pass, c.NG, c.Broken, c.EdtErr})
            EXPECT_EQ(w->isHidden(), slot == 1) << w->objectName().toStdString();
    }
}

TEST(RunState, ClearCanvasFillsWithTheSlotsBrush)
{
    WindowFixture s(1);
    touchview::SlotImage *image = s.w().SlotControls[0].Image;
    auto &drawing = s.w().touch->drawing;
    // The red fill must be replaced by the slot's brush: white where a device is present, black in
    // slot 1, which has none.
    drawing.image(0).fill(Qt::red);
    s.w().ClearCanvas(0);
    EXPECT_EQ(centre(image), QColor(Qt::white));                           // a device is present
    EXPECT_EQ(image->grab().toImage().pixelColor(1, 1), QColor(Qt::white)); // the pen
    EXPECT_EQ(centre(s.w().SlotControls[1].Image), QColor(Qt::black));

    // Paints slot 9 first, so the canvas page's image exists before the drawing's image 4 is
    // cleared.
    s.w().PaintDeviceSlot(9, false); // the canvas page's image
    touchview::SlotImage *canvas = s.w().marquillPage->ui.Image9;
    EXPECT_EQ(centre(canvas), QColor(Qt::white));
    drawing.image(4).fill(Qt::red);
    s.w().ClearCanvas(4);
    EXPECT_EQ(centre(canvas), QColor(Qt::white));
    // The test only needs this call to return.
    s.w().ClearCanvas(5); // no such image
}

TEST(RunState, OpenShortVerdictOnTheSlot)
{
    WindowFixture s(1);
    // The geometry, MTX/MTY and BrokenTestSensor set up the check's panel before any frames are
    // scripted.
    s.f.geometry = {4, 3, 0, 0, 0};
    auto &cfg = s.f.profile.DeviceCfg;
    cfg.MTX = cfg.MTY = 100;
    cfg.BrokenTestSensor = 2;
    emulator::RawFrameScript script;
    script.touches = {{40, 16}, {60, 16}};
    const auto &c = s.w().SlotControls[0];
    const struct {
        quint32 broken;
        const char *label;
        const char *colour;
        const char *error;
    } cases[] = {{0, "Broken Test PASS", "#008000", "Time Out: 2395"},
                 {1u << 2, "Broken Test NG", "#ff0000", "Broken: x2,"}};
    for (const auto &k : cases) {
        script.broken = k.broken;
        // The raw frames are replaced before each case, so the second case reads none of the first
        // case's frames.
        s.hid.bridges()[0]->controller().rawFrames() = emulator::RawFrames();
        s.hid.bridges()[0]->controller().rawFrames().setScript(script);
        // Pass is shown first, so the checks prove ProcessBrokenTest hides it for both verdicts.
        c.Pass->show();
        s.w().ProcessBrokenTest(s.w().Devices.device(0).get(), 0);
        EXPECT_TRUE(c.Pass->isHidden());
        EXPECT_FALSE(c.Broken->isHidden());
        EXPECT_EQ(c.Broken->text().toStdString(), k.label);
        EXPECT_TRUE(c.Broken->styleSheet().contains(k.colour))
            << c.Broken->styleSheet().toStdString();
        EXPECT_FALSE(c.EdtErr->isHidden());
        EXPECT_EQ(c.EdtErr->text().toStdString(), k.error);
    }
}
