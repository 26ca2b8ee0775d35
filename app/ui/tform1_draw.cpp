// Drawing on the slot images: the draw buttons and F5 to F8, "Start Draw
// All" (F10), the per-slot "Clear" and the "Display" options. The readers
// and the drawing itself are the touch view's; the window starts and stops
// them and shows what frames drew a few milliseconds after they arrive.
#include "app/ui/tform1.h"
#include "app/ui/tmainpage.h"
#include "bridge/link.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "touchview/canvaspage.h"
#include "touchview/touchview.h"
#include "touchview/ui/slotimage.h"
#include "touchview/ui/tmarquillpage.h"

#include <QTimer>

using namespace qvx;
using namespace qvx::station;
using qvx::touchview::TouchDrawing;

namespace {
// What frames drew is painted as soon as the first of them arrives, unless
// the last paint began less than this ago: then at that mark, with all that
// came meanwhile. A frame so waits no longer than this for its paint to
// begin, which then takes a few ms to reach the screen, and the window paints
// at most 1000 / DrawRefreshMs times a second however fast frames come.
constexpr int DrawRefreshMs = 6;
// The texts change with every frame; they follow at a slower pace.
constexpr int TextsEveryMs = 24;

// Times the next show within ms (0 to the texts' pace); one asked for later
// (the texts') does not hold back an earlier one.
void showWithin(QTimer *timer, qint64 ms)
{
    ms = std::clamp<qint64>(ms, 0, TextsEveryMs);
    if (timer->isActive() && timer->remainingTime() <= ms)
        return;
    timer->start(int(ms));
}

QString drawCaption(bool stop, int slot)
{
    return QStringLiteral("%1 Draw(F%2)")
        .arg(stop ? QStringLiteral("Stop") : QStringLiteral("Start"))
        .arg(slot + 5);
}
} // namespace

void TForm1::connectDrawing()
{
    auto &page = mainPage->ui;
    connect(page.Connect, &QPushButton::clicked, this,
            [this] { guarded([&] { ConnectClick(); }); });
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        const auto &s = SlotControls[size_t(slot)];
        connect(s.BtnDraw, &QPushButton::clicked, this,
                [this, slot] { guarded([&] { BtnDrawClick(slot); }); });
        connect(s.BtnClear, &QPushButton::clicked, this,
                [this, slot] { guarded([&] { ClearClick(slot); }); });
        connect(s.BtnStopGetValue, &QPushButton::clicked, this,
                [this, slot] { guarded([&] { BtnStopGetValueClick(slot); }); });
    }
    // Options that take effect at once; the others are read again at every start.
    for (QCheckBox *box : {ui.LineModeCB, ui.DownUpMarkCB, ui.BrushEnabledCB, ui.MouseInputCB,
                           ui.GuideLineCB, ui.HandWritingCB, ui.ChkTopDownMap})
        connect(box, &QCheckBox::toggled, this, [this] { readDrawOptions(); });
    for (QComboBox *combo : {ui.SensorPitchCB, ui.BrushNumberCB})
        connect(combo, &QComboBox::currentTextChanged, this, [this] { readDrawOptions(); });
    readDrawOptions();

    auto &drawing = touch->drawing;
    for (int slot = 0; slot < DeviceSlots::Count; ++slot)
        SlotControls[size_t(slot)].Image->setSource(&drawing.image(slot));
    marquillPage->ui.Image9->setSource(&drawing.image(TouchDrawing::CanvasSlot));
    drawing.strokeDrawn = [this](int slot) {
        const auto &s = SlotControls[size_t(slot)];
        if (!s.Pass->isHidden())
            s.Pass->hide();
        if (!s.NG->isHidden()) {
            s.NG->hide();
            s.EdtErr->hide();
        }
    };
    connect(touch.get(), &touchview::TouchView::note, &log,
            [this](const QString &line) { log.add(line); });
    connect(touch.get(), &touchview::TouchView::readerEnded, this, [this](int slot) {
        if (slot < DeviceSlots::Count && DrawOn[size_t(slot)])
            drawingStopped(slot);
        if (slot == TouchDrawing::CanvasSlot)
            canvasReaderEnded();
    });
    // The canvas page's image takes the place its reader fitted it to.
    connect(touch.get(), &touchview::TouchView::canvasFitted, this,
            [this](const QRect &place) { marquillPage->ui.Image9->setGeometry(place); });
    connectCanvasPage();
    m_drawTimer = new QTimer(this);
    m_drawTimer->setSingleShot(true);
    m_drawTimer->setTimerType(Qt::PreciseTimer);
    connect(m_drawTimer, &QTimer::timeout, this, [this] { showDrawn(false); });
    connect(touch.get(), &touchview::TouchView::framesWaiting, this, &TForm1::scheduleDrawing);
}

void TForm1::scheduleDrawing()
{
    const qint64 since = m_sinceShown.isValid() ? m_sinceShown.elapsed() : DrawRefreshMs;
    showWithin(m_drawTimer, DrawRefreshMs - since);
}

void TForm1::readDrawOptions()
{
    auto &o = touch->drawing.options;
    o.LineMode = ui.LineModeCB->isChecked();
    o.DownUpMark = ui.DownUpMarkCB->isChecked();
    o.BrushEnabled = ui.BrushEnabledCB->isChecked();
    o.MouseInput = ui.MouseInputCB->isChecked();
    o.GuideLine = ui.GuideLineCB->isChecked();
    o.HandWriting = ui.HandWritingCB->isChecked();
    o.TopDownMap = ui.ChkTopDownMap->isChecked();
    if (!ui.SensorPitchCB->currentText().isEmpty())
        o.SensorPitch = ui.SensorPitchCB->currentText().toInt();
    if (!ui.BrushNumberCB->currentText().isEmpty())
        o.BrushNumber = ui.BrushNumberCB->currentText().toInt();
}

void TForm1::showDrawing()
{
    showDrawn(true);
}

void TForm1::showDrawn(bool allTexts)
{
    m_sinceShown.start();
    auto &drawing = touch->drawing;
    const unsigned changed = drawing.takeChanges();
    bool painting = false;
    for (int slot = 0; slot < TouchDrawing::Slots; ++slot) {
        if (!(changed & (1u << slot)))
            continue;
        touchview::SlotImage *image = slot == TouchDrawing::CanvasSlot
                                          ? marquillPage->ui.Image9
                                          : SlotControls[size_t(slot)].Image;
        painting = image->showChanged(drawing.takeChangedRect(slot)) || painting;
    }
    // What the frames drew is on its way to the screen; texts alone do not count.
    if (painting || (changed & TouchDrawing::KeysBit))
        touch->showing();
    else
        touch->nothingToShow();
    if (changed & TouchDrawing::KeysBit) {
        for (int slot = 0; slot < TouchDrawing::Slots; ++slot) {
            const auto keys = slot == TouchDrawing::CanvasSlot ? marquillPage->keys()
                                                               : SlotControls[size_t(slot)].Keys;
            for (int k = 1; k <= TouchDrawing::Keys; ++k) {
                QLabel *key = keys[size_t(k - 1)];
                const bool pressed = drawing.keyPressed(slot, k);
                if (key->property("pressed").toBool() == pressed)
                    continue;
                key->setProperty("pressed", pressed);
                key->setStyleSheet(
                    QStringLiteral("background-color: %1; border-radius: 8px;")
                        .arg(pressed ? QLatin1String("#00ff00") : QLatin1String("#008000")));
            }
        }
    }
    // Texts change with every frame; they are shown less often than the images.
    m_textsPending = m_textsPending || (changed & TouchDrawing::TextsBit);
    const quint32 frames = touch->FrameCount.load();
    if (!allTexts && m_sinceTexts.isValid() && m_sinceTexts.elapsed() < TextsEveryMs) {
        if (m_textsPending || frames != m_shownFrameCount)
            showWithin(m_drawTimer, TextsEveryMs - m_sinceTexts.elapsed());
        return;
    }
    m_sinceTexts.start();
    m_shownFrameCount = frames;
    if (std::exchange(m_textsPending, false)) {
        QLabel *const texts[2][3] = {{ui.P1X, ui.P1Y, ui.P1W}, {ui.P2X, ui.P2Y, ui.P2W}};
        for (int i = 0; i < 2; ++i) {
            const auto &t = drawing.pointTexts()[size_t(i)];
            texts[i][0]->setText(QString::number(t.x));
            texts[i][1]->setText(QString::number(t.y));
            texts[i][2]->setText(QString::number(t.width));
        }
    }
    ui.FrameCountText->setText(QString::number(frames));
}

void TForm1::StartStopDraw(int slot, bool on)
{
    if (slot < 0 || slot >= DeviceSlots::Count)
        return;
    const auto &s = SlotControls[size_t(slot)];
    auto &page = mainPage->ui;
    if (!on) {
        if (DrawOn[size_t(slot)] && touch->readerRunning(slot))
            touch->StopReader(slot, 100);
        drawingStopped(slot);
        return;
    }
    EnableControls(false);
    if (DrawOn[size_t(slot)]) {
        s.BtnClear->setEnabled(true);
        s.BtnClear->show();
        s.BtnDraw->setEnabled(true);
        s.BtnDraw->setText(drawCaption(true, slot));
    }
    const bool ps2 = station.profile.DeviceCfg.Interface != 0;
    station.transport.InterfaceMode = ps2 ? bridge::Interface::Ps2 : bridge::Interface::I2C;
    readDrawOptions();
    const QString refused =
        touch->StartReader(slot, Devices.device(slot), readerSettings(),
                           QStringLiteral("Drawing on Device %1").arg(slot + 1));
    page.Connect->setEnabled(true);
    page.Connect->setText(QStringLiteral("Stop Draw All(F10)"));
    m_drawTimer->start();
    if (!refused.isEmpty()) {
        log.add(refused);
        station.prompts.message(refused);
        drawingStopped(slot);
    }
}

touchview::ReaderSettings TForm1::readerSettings() const
{
    touchview::ReaderSettings settings;
    settings.interfaceMode = station.transport.InterfaceMode;
    settings.intStart = ui.RGReadOption_0->isChecked();
    settings.ps2Remote = !ui.RadioPS2Mode_1->isChecked();
    settings.protocol = marquillPage->TouchProtocol;
    return settings;
}

void TForm1::drawingStopped(int slot)
{
    DrawOn[size_t(slot)] = false;
    SlotControls[size_t(slot)].BtnDraw->setText(drawCaption(false, slot));
    EnableControls(true);
    if (std::none_of(DrawOn.begin(), DrawOn.end(), [](bool d) { return d; })) {
        mainPage->ui.Connect->setText(QStringLiteral("Start Draw All(F10)"));
        if (!canvasPage->CanvasConnected)
            m_drawTimer->stop();
        showDrawing();
    }
}

void TForm1::StopAllDrawing()
{
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        if (DrawOn[size_t(slot)])
            StartStopDraw(slot, false);
    }
    for (int slot = 0; slot < touchview::TouchView::Slots; ++slot) {
        if (!touch->WaitReaderEnded(slot))
            log.add(QStringLiteral("The touch reader of Device %1 has not ended").arg(slot + 1));
    }
}

void TForm1::StopDrawing(int slot)
{
    if (DrawOn[size_t(slot)]) {
        StartStopDraw(slot, false);
        station.clock.sleepMs(100);
    }
    // Its reader is gone before anything else reads the device.
    touch->WaitReaderEnded(slot);
}

void TForm1::ConnectClick()
{
    if (Devices.DeviceCount() == 0) {
        station.prompts.message(QStringLiteral("No Device exist"));
        return;
    }
    for (const auto &s : SlotControls)
        s.GbReg->hide();
    if (std::any_of(DrawOn.begin(), DrawOn.end(), [](bool d) { return d; })) {
        for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
            if (DrawOn[size_t(slot)])
                StartStopDraw(slot, false);
        }
        return;
    }
    for (int slot = 0; slot < DeviceSlots::Count; ++slot) {
        const auto dev = Devices.device(slot);
        if (!dev)
            continue;
        station.registers.SetI2CAddress(dev.get());
        DrawOn[size_t(slot)] = true;
        StartStopDraw(slot, true);
    }
}

void TForm1::BtnDrawClick(int slot)
{
    const auto dev = Devices.device(slot);
    if (!dev) {
        station.prompts.message(QStringLiteral("Device %1 not exist").arg(slot + 1));
        return;
    }
    SlotControls[size_t(slot)].GbReg->hide();
    ToggleDraw(dev.get(), slot);
}

void TForm1::ToggleDraw(bridge::Link *device, int slot)
{
    if (!DrawOn[size_t(slot)]) {
        station.registers.SetI2CAddress(device);
        DrawOn[size_t(slot)] = true;
        StartStopDraw(slot, true);
        return;
    }
    StartStopDraw(slot, false);
    // The next clear paints the image white.
    touch->drawing.setBrush(slot, touchview::Colour::White);
}

void TForm1::ClearClick(int slot)
{
    ClearCanvas(slot);
    const auto &s = SlotControls[size_t(slot)];
    s.GbReg->hide();
    s.Pass->hide();
    s.NG->hide();
}

void TForm1::BtnStopGetValueClick(int slot)
{
    SlotControls[size_t(slot)].BtnStopGetValue->hide();
    for (int k = 1; k <= TouchDrawing::Keys; ++k)
        touch->drawing.SetKeyShapeColor(k, slot, false);
    showDrawing();
}
