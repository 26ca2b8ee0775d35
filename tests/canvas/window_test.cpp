/*
 * Drives Marquill through its TForm1 window, using the form's Ui widgets as a user would. Clicks
 * and control changes call Marquill's handlers at once, while frame counts and messages from the
 * reader arrive through the event loop and are waited for. The tests check which options the
 * controls start with and which they store, how address errors and module faults show in the
 * message list or as prompts, and what a connect displays. A last test checks the platform input
 * injector when no X11 display is present.
 */
#include "tests/canvas/marquillfixture.h"

#include "canvas/ui/keyshape.h"
#include "canvas/ui/tform1.h"
#include "emulator/scenarios.h"
#include "ui_tform1.h"

using namespace qvx;
using namespace qvx::canvas;

namespace {
// The form is built on the fixture's Marquill and prompts, which already exist because the base is
// constructed first. ui refers into the form and is valid as long as the form is.
struct WindowFixture : MarquillFixture {
    TForm1 form{marquill, prompts};
    Ui::TForm1 &ui = form.ui();
};
} // namespace

TEST_F(WindowFixture, OpensWithTheOptionsOfItsControls)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Halvoren - Marquill"));
    EXPECT_EQ(form.size(), QSize(750, 722));
    EXPECT_EQ(ui.Button1->text(), QStringLiteral("Connect"));
    EXPECT_EQ(ui.EdtI2CAddr->text(), QStringLiteral("0x38"));
    const CanvasOptions &o = marquill.options;
    // The options right after construction match the initial states of the controls.
    EXPECT_TRUE(o.TopDownMapping && o.LineMode && o.HandWriting);
    EXPECT_FALSE(o.SinglePoint || o.DownUpMark || o.GuideLine || o.BrushEnabled || o.MouseInput ||
                 o.TwoLineMode);
    EXPECT_EQ(o.SensorPitch, 5);
    EXPECT_EQ(o.BrushNumber, 1);
    EXPECT_EQ(o.TouchProtocol, 0);
    EXPECT_TRUE(ui.RGReadOptionPolling->isChecked());
    // isVisibleTo asks about visibility within the form, so it works though the form is never
    // shown.
    EXPECT_FALSE(ui.CkTwoLineMode->isVisibleTo(&form));
    EXPECT_FALSE(ui.AbsoluteXYCB->isEnabled());
    EXPECT_EQ(ui.CmdProtocolCB->count(), 6);
}

TEST_F(WindowFixture, OptionHandlersStoreWhatTheControlsSay)
{
    // Changing a control runs its handler at once, so the options hold the new values without an
    // event loop turn.
    ui.MouseInputCB->setChecked(true);
    ui.TopDownMappingCB->setChecked(false);
    ui.CmdProtocolCB->setCurrentIndex(2);
    ui.BrushNumberCB->setCurrentText(QStringLiteral("7"));
    EXPECT_TRUE(marquill.options.MouseInput);
    EXPECT_FALSE(marquill.options.TopDownMapping);
    EXPECT_EQ(marquill.options.TouchProtocol, 2);
    EXPECT_EQ(marquill.options.BrushNumber, 7);
    // Text the guide cannot divide by, or no number at all, keeps the pitch.
    for (const char *text : {"0", "-3", "x", ""}) {
        ui.SensorPitchCB->setCurrentText(QString::fromLatin1(text));
        EXPECT_EQ(marquill.options.SensorPitch, 5) << text;
    }
    ui.SensorPitchCB->setCurrentText(QStringLiteral("9"));
    // A positive number replaces the pitch.
    EXPECT_EQ(marquill.options.SensorPitch, 9);
}

TEST_F(WindowFixture, AnAddressThatIsNoNumberIsShownAndNothingSent)
{
    marquill.HidCtlDeviceChange();
    bridge().clearLog();
    ui.EdtI2CAddr->setText(QStringLiteral("zz"));
    ui.Button1->click();
    // Through the window, the conversion error from the click is shown as a prompt instead of
    // escaping, and the button stays "Connect".
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("'zz' is not a valid integer value")});
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(ui.Button1->text(), QStringLiteral("Connect"));
}

TEST_F(WindowFixture, ConnectShowsResolutionFitAndFrames)
{
    bridge().controller().setReg(4, 0x86); // 2048 x 1536
    bridge().controller().setReg(5, 0x00);
    bridge().controller().setReg(6, 0x00);
    bridge().controller().setReg(0x10, 0x01); // one finger, key bits 0x05, point 1 at 1, 2
    bridge().controller().setReg(0x11, 0x05);
    bridge().controller().setReg(0x12, 0x80);
    bridge().controller().setReg(0x13, 0x01);
    bridge().controller().setReg(0x14, 0x02);
    marquill.HidCtlDeviceChange();
    ui.Button1->click();
    EXPECT_EQ(ui.Button1->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(ui.XChEdit->text(), QStringLiteral("2048"));
    EXPECT_EQ(ui.YChEdit->text(), QStringLiteral("1536"));
    // The image fits the sensor's ratio: 480 x 360 is 4:3, as is 2048 x 1536.
    EXPECT_EQ(ui.Image1->geometry(), QRect(8, 68, 480, 360));
    // The count is read from the form, so waiting for two shows that the reader's frames reached
    // the widgets.
    ASSERT_TRUE(waitFor([&] { return ui.FrameCountText->text().toInt() >= 2; }));
    EXPECT_EQ(ui.P1X->text(), QStringLiteral("1"));
    EXPECT_EQ(ui.P1Y->text(), QStringLiteral("2"));
    // Key bits 0x05 have bit 0 set and bit 1 clear, so key 0 is drawn green and key 1 white.
    EXPECT_EQ(ui.Key0Shape->penColour(), qRgb(0, 255, 0));
    EXPECT_EQ(ui.Key1Shape->penColour(), qRgb(255, 255, 255));
    EXPECT_EQ(ui.Key2Shape->penWidth(), 16);
    // Choosing INT while connected only prompts. The next click then disconnects and the button
    // turns back.
    ui.RGReadOptionInt->click();
    EXPECT_EQ(prompts.messages,
              QStringList{QStringLiteral("Please Disconnect first and re-Connect")});
    ui.Button1->click();
    EXPECT_EQ(ui.Button1->text(), QStringLiteral("Connect"));
    ASSERT_TRUE(disconnect());
}

TEST_F(WindowFixture, MessagesAreAddedAndSelected)
{
    marquill.HidCtlDeviceChange();
    // With one bridge, a device change adds two device lines, and the newest line becomes the
    // selected row.
    ASSERT_EQ(ui.MsgListBox->count(), 2);
    EXPECT_EQ(ui.MsgListBox->currentRow(), 1);
}

// A module that stops answering the polls is told once in "Messages"; the
// window stays connected and says so again when the module answers.
TEST_F(WindowFixture, AModuleThatStopsAnsweringIsToldOnceAndAgainWhenItAnswers)
{
    const QString silent = QStringLiteral("No answer from the module (USB Read Time out)");
    const QString again = QStringLiteral("The module answers again");
    // Collects every line of the message list, top to bottom.
    const auto lines = [&] {
        QStringList out;
        for (int i = 0; i < ui.MsgListBox->count(); ++i)
            out << ui.MsgListBox->item(i)->text();
        return out;
    };
    const auto choice = emulator::parseScenarios(QStringLiteral("canvas-hvn"), 1);
    ASSERT_TRUE(choice.error.isEmpty());
    // The HVN module, matching the default protocol 0, is set up so polls get frames.
    choice.modules[0].setUp(bridge());
    marquill.HidCtlDeviceChange();
    ui.Button1->click();
    ASSERT_EQ(ui.Button1->text(), QStringLiteral("Disconnect"));
    ASSERT_TRUE(waitFor([&] { return ui.FrameCountText->text().toInt() >= 2; }));
    // This scenario makes the module stop answering on the bridge while the reader keeps polling.
    const auto silentNow = emulator::parseScenarios(QStringLiteral("silent@1"), 1);
    ASSERT_TRUE(silentNow.error.isEmpty());
    silentNow.modules[0].setUp(bridge());
    ASSERT_TRUE(waitFor([&] { return lines().contains(silent); }))
        << lines().join('\n').toStdString();
    // The silence is told, but the window stays connected and the reader keeps running.
    EXPECT_EQ(ui.Button1->text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(marquill.reading());

    // Clearing the faults lets the module answer again. That is told once, and the frame count
    // grows again.
    bridge().setFaults({});
    ASSERT_TRUE(waitFor([&] { return lines().contains(again); }))
        << lines().join('\n').toStdString();
    const int before = ui.FrameCountText->text().toInt();
    EXPECT_TRUE(waitFor([&] { return ui.FrameCountText->text().toInt() > before; }));
    ui.Button1->click();
    ASSERT_TRUE(disconnect());
    // processEvents delivers any message still queued from the reader's end before the lines are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(lines().count(silent), 1) << lines().join('\n').toStdString();
    EXPECT_EQ(lines().count(again), 1) << lines().join('\n').toStdString();
}

// A module for Marquill with a fault beside its protocol, as
// QUORVEX_EMULATE_SCENARIO gives it: each of Marquill's messages of a
// failing module shows in "Messages" as a user meets it, once.
TEST_F(WindowFixture, AProtocolAndAFaultTogetherBringMarquillsMessages)
{
    const struct {
        const char *scenario;
        QStringList told; // in this order, each once
        bool connected;   // the window still offers "Disconnect" after it
    } cases[] = {
        // The poll that got the error answer waits out its time for one.
        {"canvas-hvn+err@40",
         {"The module answers with errors", "The module answers again"},
         true},
        {"canvas-hvn+silent@40", {"No answer from the module (USB Read Time out)"}, true},
        {"canvas-hvn+unplug@40", {"Read data fail"}, false},
    };
    // Only these lines are compared, so device lines and other messages cannot disturb the order
    // check.
    const QStringList failing = {"The module answers with errors",
                                 "No answer from the module (USB Read Time out)",
                                 "The module answers again", "Read data fail"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        const auto lines = [&] {
            QStringList out;
            for (int i = 0; i < ui.MsgListBox->count(); ++i)
                out << ui.MsgListBox->item(i)->text();
            return out;
        };
        // Cleared so each case starts with an empty list.
        ui.MsgListBox->clear();
        // A fresh module in place of the last one.
        hid.unplug(hid.bridges()[0]);
        hid.plug();
        const auto choice = emulator::parseScenarios(QString::fromLatin1(c.scenario), 1);
        ASSERT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
        choice.modules[0].setUp(bridge());
        // Picks up the freshly plugged bridge before connecting.
        marquill.HidCtlDeviceChange();
        ui.Button1->click();
        ASSERT_EQ(ui.Button1->text(), QStringLiteral("Disconnect"));
        const auto said = [&] {
            QStringList out;
            for (const QString &line : lines())
                if (failing.contains(line))
                    out << line;
            return out;
        };
        ASSERT_TRUE(waitFor([&] { return said().size() >= c.told.size(); }))
            << lines().join('\n').toStdString();
        // A reader that ended by itself is told before the window turns back.
        const QLatin1String button(c.connected ? "Disconnect" : "Connect");
        // The result is ignored: the check after it reports a timeout as a mismatch, with the
        // lines shown.
        waitFor([&] { return ui.Button1->text() == button; });
        EXPECT_EQ(ui.Button1->text(), button) << lines().join('\n').toStdString();
        ASSERT_TRUE(disconnect());
        // Delivers messages still queued when the reader ended, so the comparison sees all of
        // them.
        QCoreApplication::processEvents();
        EXPECT_EQ(said(), c.told) << lines().join('\n').toStdString();
    }
}

TEST(InputInjector, OffX11TheRealInjectorSendsNothingAndSaysWhy)
{
    // The tests run offscreen: no X11 display to send input to.
    const auto injector = platform::createInputInjector();
    // Offscreen, the real injector reports why it is unavailable and gives an empty screen size.
    EXPECT_EQ(injector->unavailable(),
              QStringLiteral("Mouse input is not available: the program runs on no X11 display"));
    EXPECT_TRUE(injector->screenSize().isEmpty());
}
