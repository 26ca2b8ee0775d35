#include "emulator/emulatedbridge.h"
#include "emulator/emulatedhidcontroller.h"
#include "emulator/scenarios.h"
#include "emulator/touchscript.h"
#include "profiles/configimage.h"
#include "tests/station/runfixture.h"
#include "tests/support/emulatorenv.h"
#include "tests/support/waitfor.h"
#include "touchview/canvaspage.h"
#include "touchview/touchview.h"
#include "touchview/ui/tmarquillpage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qvx;
using qvxtest::waitFor;

namespace {

// One emulated module as Device 1, on a 20 x 12 channel panel, with the
// "Marquill" page's controls at hand.
struct CanvasPageFixture : RunFixture {
    CanvasPageFixture()
    {
        start(station::TestMode::PanelConfig);
        QCoreApplication::processEvents();
        geometry.XCh = 20;
        geometry.YCh = 12;
        geometry.XRes = 640;
        geometry.YRes = 384;
    }
    Ui::TMarquillPage &page() { return form->marquillPage->ui; }
    QString button() { return page().Button11->text(); }
    void writeTo(const QString &name)
    {
        page().ChkWriteToFile->setChecked(true);
        page().EdtFileName->setText(name);
    }
    void touch(const char *script)
    {
        const auto parsed = emulator::parseTouchScript(script);
        ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
        bridge(0).setTouchScript(parsed.script.modules[0]);
    }
    QString pointFile() const { return dir.file(QStringLiteral("Data/REC/Record1.txt")); }
    // 5 ms at a time, as the script's events come.
    template <typename Cond> bool stepUntil(Cond cond) { return RunFixture::stepUntil(cond, 5); }
    bool connected() { return form->canvasPage->CanvasConnected; }
};

} // namespace

TEST(CanvasPage, AConnectFitsTheImageAndWritesOneRecordPerDrawnEvent)
{
    CanvasPageFixture f;
    f.writeTo(QStringLiteral("Record1.txt"));
    f.touch("1 0 down 1 100 100 40\n1 30 move 1 300 100\n1 60 up 1 300 100\n");
    f.page().Button11->click();
    ASSERT_EQ(f.button(), "Disconnect") << f.prompts.messages.join('\n').toStdString();
    EXPECT_EQ(f.page().Image9->geometry(), QRect(10, 113, 540, 324));
    // The script runs on the station's clock: moved on, as the reader keeps
    // up, until the lift was drawn.
    ASSERT_TRUE(f.stepUntil([&] {
        return f.dir.read(QStringLiteral("Data/REC/Record1.txt")).endsWith("300 100\r\n") &&
               !f.form->touch->state(touchview::TouchDrawing::CanvasSlot).touching[0];
    }));
    // Sensor (200, 100) of 640 x 384 on the 540 x 324 image.
    EXPECT_EQ(f.form->touch->drawing.image(touchview::TouchDrawing::CanvasSlot).pixelColor(168, 84),
              QColor(Qt::red));
    f.page().Button11->click();
    EXPECT_EQ(f.button(), "Connect");
    EXPECT_TRUE(f.form->touch->WaitReaderEnded(touchview::TouchDrawing::CanvasSlot));
    const QByteArray records = f.dir.read(QStringLiteral("Data/REC/Record1.txt"));
    ASSERT_EQ(records.size() % 9, 0) << records.toStdString();
    EXPECT_TRUE(records.startsWith("100 100\r\n")) << records.toStdString();
    EXPECT_TRUE(records.endsWith("300 100\r\n")) << records.toStdString();
    // The image keeps its drawing after a disconnect.
    EXPECT_EQ(f.form->touch->drawing.image(touchview::TouchDrawing::CanvasSlot).pixelColor(168, 84),
              QColor(Qt::red));

    // A second connect starts the file anew; "Clear Canvas" clears with the brush.
    f.touch("");
    f.page().Button11->click();
    ASSERT_EQ(f.button(), "Disconnect");
    EXPECT_EQ(QFileInfo(f.pointFile()).size(), 0);
    f.page().Button11->click();
    f.page().Button10->click();
    EXPECT_NE(f.form->touch->drawing.image(touchview::TouchDrawing::CanvasSlot).pixelColor(168, 84),
              QColor(Qt::red));
}

TEST(CanvasPage, UntickingWriteToFileStopsTheRecordsAndTickingResumesThem)
{
    CanvasPageFixture f;
    f.writeTo(QStringLiteral("Record1.txt"));
    // Three strokes: at y 100, 200 and 300.
    f.touch("1 0 down 1 100 100 40\n1 30 move 1 300 100\n1 60 up 1 300 100\n"
            "1 400 down 1 100 200 40\n1 430 move 1 300 200\n1 460 up 1 300 200\n"
            "1 800 down 1 100 300 40\n1 830 move 1 300 300\n1 860 up 1 300 300\n");
    f.page().Button11->click();
    ASSERT_EQ(f.button(), "Disconnect") << f.prompts.messages.join('\n').toStdString();
    const qint64 connectedAt = f.clock.monotonicMs(); // the script's time 0
    const auto recordsEndWith = [&](const char *tail) {
        return f.dir.read(QStringLiteral("Data/REC/Record1.txt")).endsWith(tail);
    };
    ASSERT_TRUE(f.stepUntil([&] { return recordsEndWith("300 100\r\n"); }));
    // The operator unticks the box while connected: the second stroke is
    // drawn, and not written.
    f.page().ChkWriteToFile->click();
    ASSERT_FALSE(f.page().ChkWriteToFile->isChecked());
    ASSERT_TRUE(f.stepUntil([&] {
        return f.clock.monotonicMs() - connectedAt >= 700 &&
               !f.form->touch->state(touchview::TouchDrawing::CanvasSlot).touching[0];
    }));
    // Sensor (200, 200) of 640 x 384 on the 540 x 324 image.
    EXPECT_EQ(f.form->touch->drawing.image(touchview::TouchDrawing::CanvasSlot).pixelColor(168, 168),
              QColor(Qt::red));
    // Ticked again, the third stroke goes into the same file.
    f.page().ChkWriteToFile->click();
    ASSERT_TRUE(f.stepUntil([&] { return recordsEndWith("300 300\r\n"); }));
    f.page().Button11->click();
    const QByteArray records = f.dir.read(QStringLiteral("Data/REC/Record1.txt"));
    EXPECT_TRUE(records.startsWith("100 100\r\n")) << records.toStdString();
    EXPECT_TRUE(records.contains("100 300\r\n")) << records.toStdString();
    EXPECT_FALSE(records.contains(" 200\r\n")) << records.toStdString();
}

TEST(CanvasPage, PointFileNamesOutsideRecAreRefused)
{
    CanvasPageFixture f;
    for (const char *name : {"../x", "", "sub/x"}) {
        f.prompts.messages.clear();
        f.writeTo(QString::fromUtf8(name));
        f.page().Button11->click();
        EXPECT_EQ(f.button(), "Connect") << name;
        EXPECT_FALSE(f.connected()) << name;
        EXPECT_EQ(f.prompts.messages.size(), 1) << name;
        EXPECT_FALSE(f.form->touch->readerRunning(touchview::TouchDrawing::CanvasSlot)) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(f.dir.file(QStringLiteral("Data/x"))));
    // Without a point file the name is not looked at.
    f.page().ChkWriteToFile->setChecked(false);
    f.page().Button11->click();
    EXPECT_EQ(f.button(), "Disconnect");
    f.page().Button11->click();
}

TEST(CanvasPage, APointFileThatCannotBeCreatedIsToldAndTheDrawingGoesOn)
{
    CanvasPageFixture f;
    // A folder of that name takes the file's place.
    QDir(f.dir.file(QStringLiteral("Data/REC"))).mkdir(QStringLiteral("Record1.txt"));
    f.writeTo(QStringLiteral("Record1.txt"));
    f.page().Button11->click();
    EXPECT_EQ(f.button(), "Disconnect");
    EXPECT_TRUE(f.form->ui.MsgListBox->toPlainText().contains("Cannot create "));
    EXPECT_TRUE(f.form->canvasPage->RecordPath.isEmpty());
    f.page().Button11->click();
}

TEST(CanvasPage, DeviceOneIsReadByTheCanvasOrItsDrawingNeverBoth)
{
    CanvasPageFixture f;
    f.form->BtnDrawClick(0);
    ASSERT_TRUE(f.form->DrawOn[0]);
    f.page().Button11->click();
    EXPECT_EQ(f.button(), "Connect");
    EXPECT_EQ(f.prompts.messages.value(0),
              "Drawing on Device 1 is reading the device; stop it first");
    f.form->BtnDrawClick(0);
    ASSERT_TRUE(f.form->touch->WaitReaderEnded(0));

    f.prompts.messages.clear();
    f.page().Button11->click();
    ASSERT_EQ(f.button(), "Disconnect");
    f.form->BtnDrawClick(0);
    EXPECT_FALSE(f.form->DrawOn[0]);
    EXPECT_EQ(f.prompts.messages.value(0), "The canvas page is reading the device; stop it first");
    // "INT" is refused while connected, and the choice stays.
    f.prompts.messages.clear();
    f.form->ui.RGReadOption_0->click();
    EXPECT_EQ(f.prompts.messages, QStringList({"Please Disconnect first and re-Connect"}));
    EXPECT_TRUE(f.form->ui.RGReadOption_0->isChecked());
    f.page().Button11->click();
}

TEST(CanvasPage, ConnectWithoutDeviceOne)
{
    CanvasPageFixture f;
    f.form->Devices.release(0);
    f.page().Button11->click();
    EXPECT_EQ(f.prompts.messages, QStringList({"Device 1 not found"}));
    EXPECT_EQ(f.button(), "Connect");
}

TEST(CanvasPage, AReaderWhoseDeviceFailsSaysSoOnceAndThePageReturnsToConnect)
{
    CanvasPageFixture f;
    f.page().Button11->click();
    ASSERT_EQ(f.button(), "Disconnect");
    f.bridge(0).unplug();
    ASSERT_TRUE(waitFor([&] { return f.button() == "Connect"; }, 60000));
    EXPECT_FALSE(f.connected());
    EXPECT_EQ(f.form->log.lines().count(QStringLiteral("Device 1: Read data fail")), 1)
        << f.form->log.lines().join('\n').toStdString();
}

// A Device 1 that stops answering is told once; the page stays connected
// with its point file open, and says so again when the module answers.
TEST(CanvasPage, AModuleThatStopsAnsweringIsToldOnceAndAgainWhenItAnswers)
{
    CanvasPageFixture f;
    const auto choice = emulator::parseScenarios(QStringLiteral("silent@7"), 1);
    ASSERT_TRUE(choice.error.isEmpty());
    choice.modules[0].setUp(f.bridge(0));
    f.writeTo(QStringLiteral("Record1.txt"));
    const QString silent =
        QStringLiteral("Device 1: no answer from the module (USB Read Time out)");
    const QString again = QStringLiteral("Device 1: the module answers again");
    const auto memo = [&] { return f.form->log.lines().join('\n').toStdString(); };
    f.page().Button11->click();
    ASSERT_EQ(f.button(), "Disconnect");
    ASSERT_TRUE(waitFor([&] { return f.memoHas(silent); }, 60000)) << memo();
    EXPECT_TRUE(f.connected());
    EXPECT_TRUE(f.form->touch->readerRunning(touchview::TouchDrawing::CanvasSlot));
    EXPECT_EQ(QFileInfo(f.form->canvasPage->RecordPath).fileName(), "Record1.txt");

    f.bridge(0).setFaults({});
    ASSERT_TRUE(waitFor([&] { return f.memoHas(again); }, 60000)) << memo();
    EXPECT_EQ(f.button(), "Disconnect");
    f.page().Button11->click();
    ASSERT_TRUE(f.form->touch->WaitReaderEnded(touchview::TouchDrawing::CanvasSlot));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.form->log.lines().count(silent), 1) << memo();
    EXPECT_EQ(f.form->log.lines().count(again), 1) << memo();
}

namespace {

// A frame of the emulated module's own output, as the canvas page records
// its point: "  x   y" of point 1, or nothing while no finger touches.
QByteArray pointRecordOf(const QByteArray &frame)
{
    const auto b = [&](int i) { return int(quint8(frame[i])); };
    if ((b(0) & 0x07) == 0)
        return {};
    const int x = ((b(2) >> 4) & 0x07) << 8 | b(3);
    const int y = (b(2) & 0x0F) << 8 | b(4);
    return QByteArray::number(x).rightJustified(3, ' ') + ' ' +
           QByteArray::number(y).rightJustified(3, ' ') + "\r\n";
}

// A record for every point drawn: each frame with the finger on, and its
// lift at the last place.
QList<QByteArray> pointRecordsOf(const QList<QByteArray> &frames)
{
    QList<QByteArray> records;
    QByteArray down;
    for (const QByteArray &frame : frames) {
        if (const QByteArray r = pointRecordOf(frame); !r.isEmpty())
            records << (down = r);
        else if (!down.isEmpty())
            records << std::exchange(down, {});
    }
    return records;
}

} // namespace

namespace {

// The station as its main() builds it, on an emulated bridge set up from the
// environment as a bridge whose reports take a millisecond each, frames
// 4 ms apart and their halves 2 ms apart, with `scenario`, while its window
// thread is held busy for 25 ms at a time (never so long that the queue
// fills): the "Marquill" page's point file holds a point for every frame
// with a finger that the trace shows the module sent whole, and one for the
// lift, in order. *memo: the memo's lines once the page disconnected;
// *filled: whether a loaded machine let the queue fill all the same.
void recordsEveryFrame(const char *scenario, QStringList *memo, bool *filled)
{
    qvxtest::TempDir dir;
    writeDemoData(dir);
    const qvxtest::TracedEmulation emulation = qvxtest::fourMillisecondFrames(dir, scenario);
    const QString &trace = emulation.trace;
    platform::SystemClock clock;
    QString refused;
    std::unique_ptr<emulator::EmulatedHidController> hid =
        emulator::EmulatedHidController::fromEnvironment(clock, &refused);
    ASSERT_NE(hid, nullptr) << refused.toStdString();
    ASSERT_EQ(hid->bridges().size(), 1);
    const std::shared_ptr<emulator::EmulatedBridge> bridge = hid->bridges().front();
    platform::ScriptedPrompts prompts;
    station::Station station(clock, prompts, hid.get(), false);
    app::StationContext ctx{station,
                            [](QWidget *) { return std::make_unique<platform::ManualHotKeys>(); },
                            dir.path()};
    TForm1 form(ctx);
    form.FormCreate();
    ASSERT_TRUE(station.profileLoaded);
    const auto block = profiles::BuildDeviceCopy(station.profile);
    hid->setUnconfiguredPanel(
        QByteArray(reinterpret_cast<const char *>(block.data()), qsizetype(block.size())));
    form.show();
    QCoreApplication::processEvents(); // the emulator's device change

    form.ui.RGReadOption_0->click(); // "INT"
    Ui::TMarquillPage &page = form.marquillPage->ui;
    page.ChkWriteToFile->setChecked(true);
    page.EdtFileName->setText(QStringLiteral("Record1.txt"));
    page.Button11->click();
    ASSERT_EQ(page.Button11->text(), "Disconnect") << prompts.messages.join('\n').toStdString();
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(25); });
    busy.start(40);
    const QString records = dir.file(QStringLiteral("Data/REC/Record1.txt"));
    // Until the module has lifted the finger and gone quiet, and the page has
    // drawn what came.
    qint64 lastSize = -1;
    bool still = false;
    QElapsedTimer sinceLook;
    sinceLook.start();
    const bool quiet = waitFor([&] {
        if (still || sinceLook.elapsed() < 300)
            return still;
        sinceLook.restart();
        const qint64 size = QFileInfo(trace).size() + QFileInfo(records).size();
        still = qvxtest::traceIntReports(trace).size() > 100 && size == lastSize;
        lastSize = size;
        return still;
    });
    busy.stop();
    page.Button11->click();
    EXPECT_TRUE(form.touch->WaitReaderEnded(touchview::TouchDrawing::CanvasSlot));
    QCoreApplication::processEvents();
    *memo = form.log.lines();
    const QList<QByteArray> reports = qvxtest::traceIntReports(trace);
    const QList<QByteArray> sent = qvxtest::traceIntFrames(trace, 10);
    QList<QByteArray> written;
    const QByteArray file = dir.read(QStringLiteral("Data/REC/Record1.txt"));
    for (qsizetype at = 0; at + 9 <= file.size(); at += 9)
        written << file.mid(at, 9);
    ASSERT_TRUE(quiet) << written.size() << " points written, " << sent.size() << " frames sent";
    // Up to where the queue first filled (a reader held off the processor
    // for long, on a heavily loaded machine) nothing can have been lost:
    // every frame read until then is drawn, in order. A reader cannot know
    // what a full queue dropped, so after it each point drawn must still be
    // one the module sent, in order, and nothing else.
    const int peak = bridge->touchQueuePeak();
    const int beforeFull = bridge->touchReportsReadBeforeFull();
    *filled = beforeFull >= 0;
    // (An error answer among the reports read takes no frame of its own.)
    const int framesBeforeFull = (beforeFull - (scenario ? 1 : 0)) / 2;
    const QList<QByteArray> sure = *filled ? sent.mid(0, framesBeforeFull) : sent;
    EXPECT_GT(sent.size(), 300);
    const QList<QByteArray> expected = pointRecordsOf(sure);
    ASSERT_GE(written.size(), expected.size())
        << sent.size() << " frames sent, at most " << peak << " reports waited";
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "point " << i;
    if (!*filled) {
        EXPECT_EQ(written.size(), expected.size());
        return;
    }
    // Each point a first report the trace shows, later than the one before;
    // the lift's record repeats the last point drawn.
    qsizetype from = 2 * sure.size();
    for (qsizetype i = expected.size(); i < written.size(); ++i) {
        if (i + 1 == written.size() && written[i] == written[i - 1])
            break;
        while (from < reports.size() && pointRecordOf(reports[from]) != written[i])
            ++from;
        ASSERT_LT(from, reports.size()) << "point " << i << " (" << written[i].trimmed().data()
                                        << ") is none the module sent after the point before";
        ++from;
    }
}

} // namespace

TEST(IntFrames, TheCanvasPageRecordsEveryFrameTheTraceShowsWhileItsWindowIsBusy)
{
    QStringList memo;
    bool filled = false;
    recordsEveryFrame(nullptr, &memo, &filled);
}

// An error answer in place of a report mid-stroke, the halves spread
// evenly: nothing tells them apart until the lift, so the stroke is held
// and told in the memo, then drawn.
TEST(IntFrames, TheCanvasPageRecordsEveryFrameAroundAnErrorAnswerAndTellsTheHold)
{
    QStringList memo;
    bool filled = false;
    recordsEveryFrame("pass+err@300", &memo, &filled);
    const QString held =
        QStringLiteral("INT frames held back after a possible loss until their order is certain");
    const QString again =
        QStringLiteral("INT frames held back after a possible loss are in order again");
    // What came at once is told in one line; a queue that filled on a
    // loaded machine is a loss of its own, held and told again.
    const QString told = memo.join('\n');
    EXPECT_GE(told.count(held), 1) << told.toStdString();
    EXPECT_GE(told.count(again), 1) << told.toStdString();
    if (!filled) {
        EXPECT_EQ(told.count(held), 1) << told.toStdString();
        EXPECT_EQ(told.count(again), 1) << told.toStdString();
    }
}
