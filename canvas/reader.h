#pragma once

#include "canvas/frames.h"

#include <QByteArray>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <memory>

namespace qvx::bridge {
class Link;
class Transport;
} // namespace qvx::bridge

namespace qvx::canvas {

// Reads one coordinate frame after another from the held bridge and hands
// each to the window thread, waiting until it is drawn before reading the
// next. It keeps its own share of the link, so a device change cannot free
// the device under it: a device that is pulled out fails its reads and ends
// the thread. Every wait is bounded and sees the stop request. A module
// that leaves its polls unanswered is told once, and again when it answers.
class TTouchRead final : public QThread {
    Q_OBJECT
public:
    static constexpr int HandOverPollMs = 50;
    static inline const QString Who = QStringLiteral("Marquill");

    struct Start {
        std::shared_ptr<bridge::Link> link;
        ProtocolInfo protocol;
        bool intStart = false; // "INT" was chosen when the connection started
    };

    TTouchRead(bridge::Transport &transport, Start start, QObject *parent = nullptr);

    // The loop ends after the frame in hand.
    void stop() { m_stop = true; }
    bool stopping() const { return m_stop; }
    // The window has drawn the frame it was handed.
    void frameDone() { m_drawn.release(); }

signals:
    // Exactly the protocol's frame length.
    void frameRead(const QByteArray &frame);
    // Frames were dropped before the next one: no line runs across them.
    void framesDropped();
    void note(const QString &text);
    // The thread ends by itself: its device failed or refused the start.
    void failed();

protected:
    void run() override;

private:
    bool readLoop();

    bridge::Transport &m_transport;
    Start m_start;
    std::atomic<bool> m_stop{false};
    QSemaphore m_drawn;
};

} // namespace qvx::canvas
