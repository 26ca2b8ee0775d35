// The "Marquill" page: Device 1 drawn on one large image as the canvas
// slot, with its point file; and the touches as desktop input. The page's
// logic is the touch view's; the window gives it the device and the choices.
#include "app/ui/tform1.h"
#include "bridge/link.h"
#include "platform/prompts.h"
#include "platform/ui/inputinjector.h"
#include "touchview/canvaspage.h"
#include "touchview/touchview.h"
#include "touchview/ui/tmarquillpage.h"
#include "touchview/ui/touchinput.h"

#include <QTimer>
#include <algorithm>

using namespace qvx;
using namespace qvx::station;

void TForm1::connectCanvasPage()
{
    // The context's factory wins; without one the platform's injector is made. Declared before
    // touchInput, injector is destroyed after it.
    injector = m_ctx.makeInjector ? m_ctx.makeInjector() : platform::createInputInjector();
    touchInput =
        std::make_unique<touchview::TouchInput>(touch->drawing, station.geometry, *injector);
    // TouchInput's notes go to the message log.
    touchInput->note = [this](const QString &line) { log.add(line); };
    canvasPage = std::make_unique<touchview::CanvasPage>(*touch);

    auto &page = marquillPage->ui;
    connect(page.Button11, &QPushButton::clicked, this,
            [this] { guarded([&] { Button11Click(); }); });
    connect(page.Button10, &QPushButton::clicked, this,
            [this] { guarded([&] { Button10Click(); }); });
    connect(page.ChkWriteToFile, &QCheckBox::toggled, this,
            [this](bool on) { canvasPage->WriteToFile(on); });
    // INT reporting starts only with a connection; the choice itself stays.
    connect(ui.RGReadOption_0, &QRadioButton::clicked, this, [this](bool checked) {
        // Only a check while connected prompts; the choice reaches the reader at the next Connect
        // through readerSettings.
        if (checked && canvasPage->CanvasConnected)
            station.prompts.message(QStringLiteral("Please Disconnect first and re-Connect"));
    });
}

void TForm1::Button11Click()
{
    auto &page = marquillPage->ui;
    if (canvasPage->CanvasConnected) {
        canvasPage->Disconnect();
        page.Button11->setText(QStringLiteral("Connect"));
        // The draw timer is shared with the slots, so it stops only when no slot draws either;
        // showDrawing then paints what is left.
        if (std::none_of(DrawOn.begin(), DrawOn.end(), [](bool d) { return d; }))
            m_drawTimer->stop();
        showDrawing();
        return;
    }
    // The canvas always reads slot 0, "Device 1".
    const auto device = Devices.device(0);
    if (!device) {
        station.prompts.message(QStringLiteral("Device 1 not found"));
        return;
    }
    station.registers.SetI2CAddress(device.get());
    touchview::CanvasPage::Request request;
    request.device = device;
    request.settings = readerSettings();
    request.writeToFile = page.ChkWriteToFile->isChecked();
    request.recDir = paths.RecDir;
    request.fileName = page.EdtFileName->text();
    QString note;
    // An empty result means connected; any note is logged either way, and a refusal is also
    // prompted while the button keeps "Connect".
    const QString refused = canvasPage->Connect(request, &note);
    if (!note.isEmpty())
        log.add(note);
    if (!refused.isEmpty()) {
        log.add(refused);
        station.prompts.message(refused);
        return;
    }
    page.Button11->setText(QStringLiteral("Disconnect"));
    // The timer paints what the canvas reader's frames draw.
    m_drawTimer->start();
    showDrawing();
}

void TForm1::Button10Click()
{
    ClearCanvas(touchview::TouchDrawing::CanvasSlot);
}

void TForm1::canvasReaderEnded()
{
    // After a Disconnect the state is already reset; only an unexpected reader end reaches the
    // page.
    if (!canvasPage->CanvasConnected)
        return;
    canvasPage->readerEnded();
    marquillPage->ui.Button11->setText(QStringLiteral("Connect"));
}
