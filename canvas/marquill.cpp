/*
 * Runs one touch connection on the window thread. HidCtlDeviceChange picks the bridge link,
 * connectDevice reads the controller's resolution and starts a TTouchRead thread, and each frame
 * that thread reads comes back through frameRead. There it is parsed into the canvas and
 * acknowledged with frameDone. A disconnect only asks the reader to stop and keeps it as m_ending,
 * and the next connect waits for it to end. m_runState is 2 while reading. Signals from any reader
 * other than m_reader are filtered by comparing the sender.
 */
#include "canvas/marquill.h"

#include "bridge/link.h"
#include "canvas/reader.h"
#include "platform/clock.h"
#include "platform/hid/hid.h"
#include "platform/numtext.h"
#include "platform/prompts.h"
#include "qvx_config.h"

namespace qvx::canvas {

namespace {
constexpr int InfoRegister = 0x00;
constexpr int InfoLength = 8;
} // namespace

// Text the canvas reports is re-emitted as this object's message signal.
Marquill::Marquill(platform::Clock &clock, platform::HidController *hid,
                   platform::InputInjector &injector, platform::Prompts &prompts, QObject *parent)
    : QObject(parent), m_clock(clock), m_hid(hid), m_injector(injector), m_prompts(prompts),
      m_noSlots(clock, QVX_VENDOR_ID, QVX_PRODUCT_ID), m_registers(clock),
      m_canvas(options, injector, clock, [this](const QString &text) { emit message(text); })
{
}

Marquill::~Marquill()
{
    // Stops both readers and waits for them before the members they use go away.
    FormClose();
}

void Marquill::start()
{
    // Without a HID controller there are no device changes, so nothing is ever connected.
    if (!m_hid)
        return;
    connect(m_hid, &platform::HidController::deviceChange, this, &Marquill::HidCtlDeviceChange);
    m_hid->start();
}

void Marquill::HidCtlDeviceChange()
{
    // A reader keeps its own share of the link: dropping ours frees nothing under it.
    m_held.reset();
    if (!m_hid)
        return;
    // Every device is listed in the messages, but only ones with the configured vendor ID are
    // opened.
    const QList<platform::HidDeviceInfo> devices = m_hid->enumerate();
    for (int i = 0; i < devices.size(); ++i) {
        const platform::HidDeviceInfo &d = devices[i];
        emit message(QString::asprintf("VID=%04X PID=%04X", d.vendorId, d.productId));
        if (d.vendorId != QVX_VENDOR_ID)
            continue;
        QString error;
        auto device = m_hid->checkOut(i, &error);
        if (!device) {
            emit message(QStringLiteral("Cannot open %1: %2").arg(d.path, error));
            continue;
        }
        // The last bridge enumerated is the one used.
        m_held = std::make_shared<bridge::Link>(std::move(device), m_clock);
        // The canvas is cleared for each link that opens.
        ClearCanvas();
    }
}

void Marquill::ClearCanvas()
{
    m_canvas.ClearCanvas();
    emit changed();
}

void Marquill::Button1Click(const QString &i2cAddressText)
{
    if (m_runState == 2)
        disconnectDevice();
    else
        connectDevice(i2cAddressText);
}

void Marquill::show(const bridge::Outcome &outcome)
{
    for (const bridge::Note &n : outcome.notes)
        emit message(n.text);
}

void Marquill::connectDevice(const QString &i2cAddressText)
{
    const int address = platform::parseInt(i2cAddressText);
    // The previous reader must end first, so two readers never share the link at once.
    if (!waitForEndingReader())
        return;
    // dev is null when no bridge is held.
    bridge::Link *dev = m_held.get();
    show(m_registers.SetI2CAddress(dev, address));
    quint8 info[InfoLength] = {};
    if (!m_registers.ReadRegister(dev, info, InfoLength, InfoRegister)) {
        emit message(QStringLiteral("Read register data fail"));
        return;
    }
    // The resolution packs two high nibbles into byte 4. Example: bytes 4 to 6 of 0x34 0x20 0x58
    // give X = 3 * 256 + 32 = 800 and Y = 4 * 256 + 88 = 1112.
    const int resX = (info[4] >> 4) * 256 + info[5];
    const int resY = (info[4] & 0x0F) * 256 + info[6];
    // Every mapping divides by the resolution.
    if (resX == 0 || resY == 0) {
        emit message(QStringLiteral("Resolution %1 x %2: the controller reports no size to draw in")
                         .arg(resX)
                         .arg(resY));
        return;
    }
    m_resX = resX;
    m_resY = resY;
    emit resolutionRead(resX, resY);

    m_frameCount = 0;
    m_canvas.fit(resX, resY);
    emit canvasFitted(fitCanvas(resX, resY));
    // Touch flags from the last connection would otherwise turn the first frames into moves or
    // ups.
    m_canvas.ResetTouchState();
    const ProtocolInfo protocol = protocolInfo(options.TouchProtocol);
    // The parser is fixed here, so a protocol change takes effect only on the next connect.
    m_parser = protocol.parser;

    m_runState = 2;
    // The reader holds its own copy of the shared link, and whether to start INT reports is taken
    // from the read option now.
    auto *reader = new TTouchRead(
        m_transport, {m_held, protocol, m_transport.ReadOption == bridge::ReadMode::Int}, this);
    connect(reader, &TTouchRead::frameRead, this, &Marquill::frameRead);
    // Only the current reader's gaps break lines; an ending reader's signal is ignored.
    connect(reader, &TTouchRead::framesDropped, this, [this, reader] {
        if (reader == m_reader)
            m_canvas.BreakLines();
    });
    connect(reader, &TTouchRead::note, this, &Marquill::message);
    connect(reader, &TTouchRead::failed, this, &Marquill::readerFailed);
    // Once the thread finishes it is deleted, and the QPointer fields then read null.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    m_reader = reader;
    emit readingChanged(true);
    emit changed();
    // The thread starts only after all connections exist, so none of its signals can be missed.
    reader->start();
}

void Marquill::disconnectDevice()
{
    // The reader is not waited for here; waitForEndingReader does that on the next connect.
    m_runState = 0;
    emit readingChanged(false);
    if (m_reader) {
        m_reader->stop();
        m_ending = m_reader;
        m_reader = nullptr;
    }
}

bool Marquill::waitForEndingReader()
{
    // One reader at a time: the last one ends within its read's bound.
    if (!m_ending || m_ending->wait(ReaderEndMs))
        return true;
    emit message(QStringLiteral("The last reading has not ended yet; connect again later"));
    return false;
}

void Marquill::frameRead(const QByteArray &frame)
{
    auto *reader = qobject_cast<TTouchRead *>(sender());
    // Frames from an old reader, or those arriving after a disconnect, are not drawn.
    if (reader && reader == m_reader && m_runState == 2) {
        std::copy(frame.begin(), frame.end(), m_canvas.frameBuffer().begin());
        TouchState &state = m_canvas.state();
        // Options are copied on every frame, so a checkbox change applies from the next frame.
        state.SinglePoint = options.SinglePoint;
        state.TwoLineMode = options.TwoLineMode;
        m_parser(m_canvas.frameBuffer().data(), state, m_canvas);
        ++m_frameCount;
        emit changed();
    }
    // Every frame is acknowledged, even an ignored one, so its reader is not left waiting on the
    // hand-over.
    if (reader)
        reader->frameDone();
}

void Marquill::readerFailed()
{
    if (sender() != m_reader)
        return;
    m_reader = nullptr;
    m_runState = 0;
    emit readingChanged(false);
}

void Marquill::RGReadOptionClick(int index)
{
    // Polling applies to a running reader from its next read, but INT start reports are sent only
    // when a connection starts.
    m_transport.ReadOption = index == 0 ? bridge::ReadMode::Int : bridge::ReadMode::Polling;
    if (m_runState == 2 && index == 0)
        m_prompts.message(QStringLiteral("Please Disconnect first and re-Connect"));
}

void Marquill::FormClose()
{
    m_runState = 0;
    // Both readers are waited for without a bound.
    for (TTouchRead *reader : {m_reader.data(), m_ending.data()}) {
        if (reader) {
            reader->stop();
            reader->wait();
        }
    }
}

} // namespace qvx::canvas
