#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace qvx::platform {
class Clock;
}

namespace qvx::emulator {

// The frames a robot peer takes out of what the station wrote: "$", a
// command letter and its argument and checksum, by the length each command
// has, so frames written back to back without line ends are still apart.
// Bytes between frames are skipped; an unknown start is dropped at the next "$".
class RobotFrameSplitter {
public:
    void add(const QByteArray &bytes);
    // The next whole frame, or an empty array when none is complete yet.
    QByteArray next();

private:
    QByteArray m_buffer;
};

// A serial robot on a pseudo-terminal: the station opens portName() as its
// serial port. Every frame it receives is recorded; it answers power-on,
// start and route selection as the robot does.
class RobotPeer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Immediate, // every reply at once, a route's as soon as it is selected
        Timed,     // a route's reply when the route has run its time after the start
        Silent,    // records, never answers
        HangUp,    // answers at once, and hangs up the line after a route's start
    };
    struct Frame {
        QByteArray text;
        qint64 atMs; // on the peer's clock
    };

    // routeMs: how long the robot takes for route 1 to 12 (Timed).
    RobotPeer(Mode mode, platform::Clock &clock, std::function<int(int)> routeMs,
              QObject *parent = nullptr);
    ~RobotPeer() override;

    // QUORVEX_EMULATE_ROBOT: "immediate", "timed", "silent" or "hangup", else null;
    // an unknown word is refused with a line naming the valid ones.
    static std::unique_ptr<RobotPeer>
    fromEnvironment(platform::Clock &clock, std::function<int(int)> routeMs, QString *refused);

    // Empty when the pseudo-terminal could not be made.
    QString portName() const { return m_portName; }
    QString error() const { return m_error; }
    const QList<Frame> &frames() const { return m_frames; }
    QList<QByteArray> frameTexts() const;
    void setMode(Mode mode) { m_mode = mode; }
    // The line goes dead as when its cable is pulled: the station's port
    // sees the hang-up, and nothing is recorded or answered any more.
    void hangUp();

signals:
    void frameReceived(const QByteArray &text);

private:
    void readMaster();
    void answer(const QByteArray &frame);
    void reply(const QByteArray &text);

    Mode m_mode;
    platform::Clock &m_clock;
    std::function<int(int)> m_routeMs;
    int m_master = -1;
    int m_slave = -1; // held so the master never sees a hang-up between openers
    QString m_portName;
    QString m_error;
    std::unique_ptr<QSocketNotifier> m_notifier;
    RobotFrameSplitter m_splitter;
    QList<Frame> m_frames;
    int m_selected = 0;
};

} // namespace qvx::emulator
