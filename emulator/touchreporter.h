#pragma once

#include "emulator/modulememory.h"
#include "emulator/touchencoders.h"
#include "emulator/touchscript.h"

#include <QList>
#include <array>
#include <memory>
#include <optional>

namespace qvx::emulator {

// Plays one module's events against the time since reporting started.
class TouchPlayer {
public:
    // repeatMs > 0 plays the events again every repeatMs.
    void load(QList<TouchEvent> events, qint64 repeatMs);
    // Back to the start, nobody touching.
    void rewind();
    bool empty() const { return m_events.isEmpty(); }
    // Applies every event due by ms; a gesture among them stays in the
    // state until takeGesture.
    const TouchState &advanceTo(qint64 ms);
    void takeGesture() { m_state.gesture = 0; }
    const TouchState &state() const { return m_state; }
    // When the latest event applied took place; far back before the first.
    qint64 lastEventMs() const { return m_lastMs; }
    // Every event played and none to come.
    bool finished() const { return m_repeatMs <= 0 && m_next >= m_events.size(); }

private:
    void apply(const TouchEvent &e);

    QList<TouchEvent> m_events;
    qint64 m_repeatMs = 0;
    qint64 m_round = 0; // repeats played so far
    qsizetype m_next = 0;
    qint64 m_lastMs = Never;
    TouchState m_state;

    static constexpr qint64 Never = -(qint64(1) << 40);
};

// The touch side of one emulated module: frames on request at register
// 0x10, and the reports a bridge sends by itself once interrupt or PS/2
// reporting has started. Times are the bridge clock's milliseconds.
class TouchReporter {
public:
    static constexpr quint8 FrameRegister = 0x10;
    static constexpr int DefaultPeriodUs = 10000;
    // Frames due since the last look beyond this many are dropped, as the
    // station's input queue, which takes fewer reports, drops them.
    static constexpr int MaxBacklog = 64;
    // Frames further back than this many periods are not looked at.
    static constexpr int MaxLookBack = 4096;
    using Report9 = std::array<quint8, 9>;
    // The reports of one frame, made at us (the bridge clock's microseconds).
    struct Frame {
        qint64 us;
        QList<Report9> reports;
    };

    explicit TouchReporter(const ModuleMemory &memory) : m_memory(memory) {}

    // The module's events; none leave it untouched and its INT silent.
    void setScript(QList<TouchEvent> events, qint64 repeatMs = 0);
    // The demo figure over the sensor's size, startMs after reporting starts.
    void setDemo(qint64 startMs = DemoStartMs);
    // Something is to touch the module; else register 0x10 is a plain register.
    bool scripted() const { return m_demo || !m_events.isEmpty(); }
    // The I2C output format; the PS/2 device of a PS/2 bridge has its own.
    void setOutput(TouchOutput output);
    TouchOutput output() const { return m_output; }
    // Time from one frame to the next, in microseconds (a real bridge's
    // period need not be whole milliseconds).
    void setPeriodUs(int us);
    int periodUs() const { return m_periodUs; }

    // The bridge clock's time of the request being handled.
    void setNowMs(qint64 ms) { m_nowMs = ms; }
    // ZT and MTK CY modules keep their frames at register 0x00, over the
    // information block: a read there of the frame's own length is a frame.
    bool framesAtInfo(int count) const;
    // The frame read from register 0x10 by polling: count bytes of the state now.
    QByteArray pollFrame(int count);
    // 0x72 n reg 01: from now on, two interrupt reports per frame.
    void startInterrupt(int length);
    // 0x38 (remote) or 0x39 (stream): a PS/2 packet report per frame.
    void startPs2(bool remote);
    // A reset of the controller ends interrupt and PS/2 reporting.
    void reset();
    bool streaming() const { return m_stream != Stream::Off; }

    // The frames due by nowUs, oldest first.
    QList<Frame> due(qint64 nowUs);
    // When the next frame falls due (microseconds), or -1 when none will.
    qint64 nextDueUs() const;

    // The sensor as the module's configuration block tells it: resolutions,
    // or channel counts x 32. With no configuration in flash, the panel of
    // setUnconfiguredPanel, or else 1280 x 768.
    SensorSize sensorSize() const;
    // The configuration block (as the controller receives it) of the panel
    // the module sits on while its own flash holds none; empty for none.
    void setUnconfiguredPanel(QByteArray block)
    {
        // What the polls began was laid out on the panel before: they begin again.
        if (block != m_unconfigured)
            m_started = false;
        m_unconfigured = std::move(block);
    }

private:
    enum class Stream { Off, Interrupt, Ps2 };
    void begin(qint64 nowMs, TouchOutput output);
    // The next frame, count bytes long, of the state at ms from the start.
    QByteArray frameAt(qint64 ms, int count);
    // Whether an interrupt or PS/2 frame goes out at ms: while something
    // touches and for a few frames after the latest event.
    bool reportsAt(qint64 ms);
    qint64 tailMs() const { return 3LL * m_periodUs / 1000; }

    const ModuleMemory &m_memory;
    QByteArray m_unconfigured;
    QList<TouchEvent> m_events;
    qint64 m_repeatMs = 0;
    bool m_demo = false;
    qint64 m_demoStartMs = 0;
    TouchOutput m_output = TouchOutput::Absolute;
    int m_periodUs = DefaultPeriodUs;

    qint64 m_nowMs = 0;
    bool m_started = false;
    qint64 m_startMs = 0;
    TouchPlayer m_player;
    std::unique_ptr<FrameEncoder> m_encoder;
    Stream m_stream = Stream::Off;
    int m_length = 0;
    qint64 m_nextUs = 0;
};

// The touch firmware's output as the mark in its image tells it; nothing
// for an image without one.
std::optional<TouchOutput> outputOfFirmware(const ModuleMemory &memory);

} // namespace qvx::emulator
