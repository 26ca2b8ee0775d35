#pragma once

#include "bridge/transport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

namespace qvx::platform {
class Clock;
}
namespace qvx::bridge {
class Link;
}

namespace qvx::touchview {

qint64 steadyNs();

// How one reading thread starts its module's reporting and reads frames.
struct ReaderSettings {
    bridge::Interface interfaceMode = bridge::Interface::I2C;
    bool intStart = false; // "INT" chosen: send the interrupt start twice
    bool ps2Remote = true; // "PS/2 Mode" "Remote", else "Stream"
    int protocol = 0;      // row of the protocol table; this station uses row 0
};

// A row of the protocol table.
struct ProtocolRow {
    int frameBytes;
    quint8 frameRegister;
    bool readsPs2; // reads PS/2 packets when the interface is PS/2
};
ProtocolRow protocolRow(int protocol);

// The frames every reading thread has read since the last start.
using FrameCounter = std::atomic<quint32>;

// One touch-reading thread: starts the module's reporting, then reads one
// frame after another and hands each to the window thread by a queued
// signal. Reads are bounded, so the stop flag is seen within one read's
// bound; a read that ended early is neither handed over nor counted. Touches
// no widget. The link's claim is let go when the thread ends. A module that
// leaves its polls unanswered is told once, and again when it answers.
class TTouchRead final : public QThread {
    Q_OBJECT
public:
    TTouchRead(int slot, std::shared_ptr<bridge::Link> link, const ReaderSettings &settings,
               const QString &claimedAs, bridge::Transport &transport, platform::Clock &clock,
               FrameCounter &frameCount);

    // 2 while reading; 0 once a stop has been asked.
    std::atomic<int> RunState{2};
    void stop()
    {
        RunState = 0;
        requestInterruption();
    }
    int slot() const { return m_slot; }
    // Frames handed over and not yet taken; the taker counts them down.
    std::shared_ptr<std::atomic<int>> inFlight() const { return m_inFlight; }
    // Beyond this many the reader waits for the window thread to catch up.
    static constexpr int MaxInFlight = 256;

signals:
    // readNs: the steady clock when the frame was handed over (steadyNs()).
    void frameRead(const QByteArray &frame, qint64 readNs);
    // Frames were dropped before the next one: no line runs across them.
    void framesDropped();
    // A line for the memo.
    void note(const QString &line);

protected:
    void run() override { Execute(); }

private:
    void Execute();
    bool startReporting(bridge::Link &link, const ProtocolRow &row);

    const int m_slot;
    std::shared_ptr<bridge::Link> m_link;
    const ReaderSettings m_settings;
    const QString m_claimedAs;
    bridge::Transport &m_transport;
    platform::Clock &m_clock;
    FrameCounter &m_frameCount;
    std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
};

// The reading thread of one slot, seen from the window thread: it starts a
// reader, forgets the frames of one it stopped, and tells when a reader
// ended by itself. A plain class: any owner can start and stop a slot.
class TouchReadController final : public QObject {
    Q_OBJECT
public:
    // Longest a stop waits for its reader; a read runs out within this bound.
    static constexpr int EndBoundMs = 2 * bridge::Transport::PollFrameTimeoutMs + 500;

    TouchReadController(int slot, bridge::Transport &transport, platform::Clock &clock,
                        FrameCounter &frameCount, QObject *parent = nullptr);
    ~TouchReadController() override;

    // Starts a reader on the link, which it claims as `who`. Empty when it
    // runs; else why not (the link is read by somebody else, or empty).
    QString start(const std::shared_ptr<bridge::Link> &link, const ReaderSettings &settings,
                  const QString &who);
    // Asks the reader to stop and waits up to waitMs for it; its frames are
    // dropped from now on. A reader that has not ended yet ends by itself.
    void stop(int waitMs);
    // Waits until no reader of this slot runs any more; false when one still does.
    bool waitEnded(int waitMs = EndBoundMs);
    bool running() const { return m_current != nullptr; }
    int slot() const { return m_slot; }

signals:
    void frame(int slot, const QByteArray &frame, qint64 readNs);
    void framesDropped(int slot);
    void note(const QString &line);
    // The reader ended by itself: no device, or it went away.
    void endedByItself(int slot);

private:
    void onEnded(TTouchRead *reader, quint64 generation);
    // Deletes the readers that have ended.
    void reap();

    const int m_slot;
    bridge::Transport &m_transport;
    platform::Clock &m_clock;
    FrameCounter &m_frameCount;
    quint64 m_generation = 0;
    TTouchRead *m_current = nullptr;
    std::vector<std::unique_ptr<TTouchRead>> m_readers; // running or stopping
};

} // namespace qvx::touchview
