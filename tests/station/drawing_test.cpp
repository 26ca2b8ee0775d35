#include "app/ui/tmainpage.h"
#include "emulator/scenarios.h"
#include "emulator/touchscript.h"
#include "tests/station/runfixture.h"
#include "tests/support/waitfor.h"
#include "touchview/touchview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

using qvxtest::waitFor;

using namespace qvx;
using namespace qvx::station;

namespace {

// What the station wrote to a bridge, report by report, as hex.
QStringList sentTo(qvx::emulator::EmulatedBridge &bridge)
{
    QStringList out;
    for (const auto &r : bridge.log()) {
        if (r.toBridge)
            out << QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(r.bytes.data()), 9).toHex(' '));
    }
    return out;
}

// Devices in slots 0 and 2, slot 1 emptied.
struct DrawFixture : RunFixture {
    DrawFixture() : RunFixture(3)
    {
        start(TestMode::PanelConfig);
        // The emulator's own device change, before one slot is emptied.
        QCoreApplication::processEvents();
        form->Devices.release(1);
        for (int b = 0; b < 3; ++b)
            bridge(b).clearLog();
    }
    QPushButton &connect() { return *form->mainPage->ui.Connect; }
    QString caption(int slot) const { return form->SlotControls[size_t(slot)].BtnDraw->text(); }
};

} // namespace

TEST(Drawing, StartDrawAllStartsEveryPresentSlotAndStopsThemAgain)
{
    DrawFixture f;
    EXPECT_EQ(f.connect().text(), "Start Draw All (F10)");
    f.connect().click();
    EXPECT_TRUE(f.form->DrawOn[0]);
    EXPECT_FALSE(f.form->DrawOn[1]);
    EXPECT_TRUE(f.form->DrawOn[2]);
    EXPECT_EQ(f.caption(0), "Stop Draw(F5)");
    EXPECT_EQ(f.caption(1), "Start Draw(F6)");
    EXPECT_EQ(f.caption(2), "Stop Draw(F7)");
    EXPECT_EQ(f.connect().text(), "Stop Draw All(F10)");
    EXPECT_TRUE(f.connect().isEnabled());
    // Each reader after its module's I2C address.
    for (int b : {0, 2}) {
        ASSERT_TRUE(waitFor([&] { return sentTo(f.bridge(b)).size() >= 3; })) << b;
        const QStringList sent = sentTo(f.bridge(b));
        EXPECT_TRUE(sent[0].startsWith("00 47 ")) << sent[0].toStdString();
        EXPECT_EQ(sent[1], "00 71 00 10 00 00 00 00 00");
        EXPECT_EQ(sent[2], "00 72 0a 10 00 00 00 00 00");
    }
    EXPECT_TRUE(sentTo(f.bridge(1)).isEmpty());

    f.connect().click();
    EXPECT_EQ(f.caption(0), "Start Draw(F5)");
    EXPECT_EQ(f.caption(2), "Start Draw(F7)");
    EXPECT_EQ(f.connect().text(), "Start Draw All(F10)");
    EXPECT_FALSE(f.form->DrawOn[0] || f.form->DrawOn[2]);
    EXPECT_TRUE(f.form->touch->WaitReaderEnded(0));
    EXPECT_TRUE(f.form->touch->WaitReaderEnded(2));
    EXPECT_TRUE(f.form->mainPage->ui.WriteFW->isEnabled());
}

TEST(Drawing, DrawButtonsToggleOneSlotAndTellAnEmptyOne)
{
    DrawFixture f;
    f.form->SlotControls[1].BtnDraw->setEnabled(true);
    f.form->BtnDrawClick(1);
    EXPECT_EQ(f.prompts.messages, QStringList{"Device 2 not exist"});
    f.form->BtnDrawClick(2);
    EXPECT_EQ(f.caption(2), "Stop Draw(F7)");
    EXPECT_TRUE(f.form->touch->readerRunning(2));
    f.form->BtnDrawClick(2);
    EXPECT_EQ(f.caption(2), "Start Draw(F7)");
    EXPECT_EQ(f.connect().text(), "Start Draw All(F10)");
    // Stopped, the slot's next clear paints white.
    f.form->ClearClick(2);
    EXPECT_EQ(f.form->touch->drawing.image(2).pixelColor(100, 100), QColor(Qt::white));

    // A device the raw display reads is not drawn: the operator is told.
    f.form->Devices.device(0)->claim("Raw data");
    f.form->BtnDrawClick(0);
    EXPECT_EQ(f.prompts.messages.last(), "Raw data is reading the device; stop it first");
    EXPECT_EQ(f.caption(0), "Start Draw(F5)");
    EXPECT_FALSE(f.form->DrawOn[0]);
}

TEST(Drawing, AReaderWhoseDeviceGoesGivesItsSlotBack)
{
    DrawFixture f;
    f.form->BtnDrawClick(0);
    ASSERT_TRUE(f.form->DrawOn[0]);
    f.bridge(0).unplug();
    EXPECT_TRUE(waitFor([&] { return !f.form->DrawOn[0]; }, 60000));
    EXPECT_EQ(f.caption(0), "Start Draw(F5)");
    EXPECT_EQ(f.connect().text(), "Start Draw All(F10)");
    // Said once, naming the device.
    EXPECT_EQ(f.form->log.lines().count(QStringLiteral("Device 1: Read data fail")), 1)
        << f.form->log.lines().join('\n').toStdString();
}

TEST(Drawing, ARunStopsTheDrawingFirst)
{
    DrawFixture f;
    f.connect().click();
    ASSERT_TRUE(f.form->DrawOn[0]);
    f.form->mainPage->ui.WriteFW->setEnabled(true);
    f.form->WriteFWClick();
    EXPECT_FALSE(f.form->DrawOn[0] || f.form->DrawOn[2]);
    EXPECT_FALSE(f.form->touch->readerRunning(0));
    EXPECT_TRUE(f.shows(0, true));
    EXPECT_TRUE(f.shows(2, true));
}

// A passing "Module Test" with "Draw After Tune" starts the drawing on the
// module that drew the demo figure: PASS stays in sight for the first
// seconds of frames, and the figure's first stroke takes it away after.
TEST(Drawing, PassStaysInSightUntilTheDemoFigureBegins)
{
    RunFixture f;
    const auto choice = emulator::parseScenarios(QStringLiteral("configured"), 1);
    ASSERT_TRUE(choice.error.isEmpty());
    f.bridge(0).seedFlash(emulator::ModuleMemory::LoaderRegion, QByteArray(512, '\xFF'));
    choice.modules[0].setUp(f.bridge(0));
    f.bridge(0).setTouchDemo();
    f.start(TestMode::ModuleTest);
    QCoreApplication::processEvents();
    f.form->ui.ChkDrawAfterTune->setChecked(true);
    f.form->mainPage->ui.WriteFW->setEnabled(true);
    f.form->WriteFWClick();
    ASSERT_TRUE(f.shows(0, true)) << f.form->log.lines().join('\n').toStdString();
    ASSERT_TRUE(f.form->DrawOn[0]);
    // Frames go on arriving while the station's clock moves towards the
    // figure's start.
    ASSERT_TRUE(f.stepUntil([] { return false; }, 20, emulator::DemoStartMs - 500));
    EXPECT_TRUE(f.shows(0, true));
    ASSERT_TRUE(f.stepUntil([&] { return f.blank(0); }, 20, 2500));
    EXPECT_TRUE(f.blank(0));
    f.form->BtnDrawClick(0);
}

// A module that stops answering the polls is told once, naming its device;
// the slot goes on polling and says so again when the module answers.
TEST(Drawing, AModuleThatStopsAnsweringIsToldOnceAndAgainWhenItAnswers)
{
    DrawFixture f;
    const auto choice = emulator::parseScenarios(QStringLiteral("pass,pass,silent@7"), 3);
    ASSERT_TRUE(choice.error.isEmpty());
    choice.modules[2].setUp(f.bridge(2));
    const QString silent =
        QStringLiteral("Device 3: no answer from the module (USB Read Time out)");
    const QString again = QStringLiteral("Device 3: the module answers again");
    const auto memo = [&] { return f.form->log.lines().join('\n').toStdString(); };
    QPushButton &draw = *f.form->SlotControls[2].BtnDraw;
    ASSERT_TRUE(draw.isEnabled());
    draw.click();
    ASSERT_TRUE(waitFor([&] { return f.memoHas(silent); }, 60000)) << memo();
    EXPECT_TRUE(f.form->DrawOn[2]);
    EXPECT_TRUE(f.form->touch->readerRunning(2));
    EXPECT_EQ(f.caption(2), "Stop Draw(F7)");

    f.bridge(2).setFaults({});
    ASSERT_TRUE(waitFor([&] { return f.memoHas(again); }, 60000)) << memo();
    draw.click();
    EXPECT_TRUE(f.form->touch->WaitReaderEnded(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.form->log.lines().count(silent), 1) << memo();
    EXPECT_EQ(f.form->log.lines().count(again), 1) << memo();
}

// A module that answers the polls only with errors (the "HVN" module at
// 0x38 while the station polls its profile's address), and one that floods
// reports of other kinds, are told as what they are, not as silent.
TEST(Drawing, AModuleAnsweringWithErrorsOrStrayReportsIsNotCalledSilent)
{
    DrawFixture f;
    const auto choice = emulator::parseScenarios(QStringLiteral("canvas-hvn"), 1);
    ASSERT_TRUE(choice.error.isEmpty());
    choice.modules[0].setUp(f.bridge(0));
    f.bridge(2).setFaults({.strayInsteadOfAnswer = 5});
    const QString errors = QStringLiteral("Device 1: the module answers with errors");
    const QString strays = QStringLiteral("Device 3: the module sends reports that answer nothing");
    const QString again = QStringLiteral("Device 3: the module answers again");
    const auto memo = [&] { return f.form->log.lines().join('\n').toStdString(); };
    f.connect().click();
    ASSERT_TRUE(f.form->DrawOn[0] && f.form->DrawOn[2]);
    ASSERT_TRUE(waitFor([&] { return f.memoHas(errors) && f.memoHas(strays); }, 60000))
        << memo();
    f.bridge(2).setFaults({});
    ASSERT_TRUE(waitFor([&] { return f.memoHas(again); }, 60000)) << memo();
    f.connect().click();
    EXPECT_TRUE(f.form->touch->WaitReaderEnded(0));
    EXPECT_TRUE(f.form->touch->WaitReaderEnded(2));
    QCoreApplication::processEvents();
    // Told once each, and neither as silent. (Once slot 3 answers, the other
    // reader's waits on the shared manual clock may run its polls out.)
    const QStringList lines = f.form->log.lines();
    EXPECT_EQ(lines.count(errors), 1) << memo();
    EXPECT_EQ(lines.count(strays), 1) << memo();
    EXPECT_FALSE(lines.mid(0, lines.indexOf(again)).join('\n').contains("USB Read Time out"))
        << memo();
}

// Without a touch an interrupt-reporting module sends nothing: no line.
TEST(Drawing, AQuietModuleReportingByInterruptIsNotTold)
{
    DrawFixture f;
    f.form->ui.RGReadOption_0->click();
    ASSERT_EQ(f.form->station.transport.ReadOption, bridge::ReadMode::Int);
    f.bridge(2).setFaults({.silent = true});
    const qint64 from = f.clock.monotonicMs();
    f.form->SlotControls[2].BtnDraw->click();
    ASSERT_TRUE(f.form->DrawOn[2]);
    // Each quiet read moves the station's clock on; well past the bound of a poll.
    ASSERT_TRUE(waitFor([&] { return f.clock.monotonicMs() - from > 10000; }, 60000));
    f.form->SlotControls[2].BtnDraw->click();
    EXPECT_TRUE(f.form->touch->WaitReaderEnded(2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(
        f.memoHas(QStringLiteral("Device 3: no answer from the module (USB Read Time out)")))
        << f.form->log.lines().join('\n').toStdString();
}
