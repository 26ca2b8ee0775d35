#pragma once

#include "bridge/registers.h"
#include "bridge/slots.h"
#include "bridge/transport.h"
#include "canvas/drawing.h"
#include "canvas/reader.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <memory>

namespace qvx::platform {
class Clock;
class HidController;
class InputInjector;
class Prompts;
} // namespace qvx::platform

namespace qvx::canvas {

// What Marquill does, without its window: holds the one bridge, connects to
// its controller, runs the reading thread and draws every frame it reads.
// Lives on the window thread.
class Marquill final : public QObject {
    Q_OBJECT
public:
    // Longest wait for a reading thread to end.
    static constexpr int ReaderEndMs = 10000;

    Marquill(platform::Clock &clock, platform::HidController *hid,
             platform::InputInjector &injector, platform::Prompts &prompts,
             QObject *parent = nullptr);
    ~Marquill() override;

    CanvasOptions options;
    Canvas &canvas() { return m_canvas; }
    platform::InputInjector &injector() { return m_injector; }

    bool reading() const { return m_runState == 2; }
    int ResX() const { return m_resX; }
    int ResY() const { return m_resY; }
    int frameCount() const { return m_frameCount; }
    std::shared_ptr<bridge::Link> heldDevice() const { return m_held; }
    // The running reader, or the one still ending after a disconnect.
    TTouchRead *reader() const { return m_reader ? m_reader.data() : m_ending.data(); }

    // Watches the HID devices; the first enumeration follows from the event loop.
    void start();
    void HidCtlDeviceChange();
    // "Connect" or "Disconnect". Throws StationError when the address is no integer.
    void Button1Click(const QString &i2cAddressText);
    // The item index of "Read Coordinate option": 0 "INT", 1 "Polling".
    void RGReadOptionClick(int index);
    void FormClose();
    void ClearCanvas();

signals:
    void message(const QString &text);
    void readingChanged(bool reading);
    void resolutionRead(int x, int y);
    // The place of the canvas image in its frame.
    void canvasFitted(const QRect &geometry);
    // The canvas, the read-outs or the keys changed.
    void changed();

private:
    void connectDevice(const QString &i2cAddressText);
    void disconnectDevice();
    void frameRead(const QByteArray &frame);
    void readerFailed();
    bool waitForEndingReader();
    void show(const bridge::Outcome &outcome);

    platform::Clock &m_clock;
    platform::HidController *m_hid;
    platform::InputInjector &m_injector;
    platform::Prompts &m_prompts;
    // The transport reads by link; no device slot is ever filled.
    bridge::DeviceSlots m_noSlots;
    bridge::Transport m_transport{m_noSlots};
    bridge::Registers m_registers;
    Canvas m_canvas;

    std::shared_ptr<bridge::Link> m_held;
    quint8 m_runState = 0;
    int m_resX = 0, m_resY = 0;
    int m_frameCount = 0;
    ParserProc m_parser = ParseHvnFrame;
    QPointer<TTouchRead> m_reader;
    QPointer<TTouchRead> m_ending;
};

} // namespace qvx::canvas
