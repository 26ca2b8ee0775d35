#pragma once

#include "benches/robot/robotframes.h"

#include <QByteArray>
#include <QObject>
#include <array>

namespace qvx::platform {
class SerialPort;
}
namespace qvx::station {
class MessageLog;
}

namespace qvx::benches {

// The station's end of the serial robot: frames out, replies in. The route
// flags are set by the replies and cleared only by the route tests.
class RobotLink : public QObject {
    Q_OBJECT
public:
    RobotLink(platform::SerialPort &port, station::MessageLog &log, QObject *parent = nullptr);

    platform::SerialPort &port() { return m_port; }
    bool connected() const;
    // One write of the whole text; false when the port is closed or took it not.
    bool send(const QByteArray &text);
    // Sends entry `command` of the command table, with CR LF when newLine.
    bool sendCommand(int command, bool newLine);

    // Route 1 to 12.
    bool routeAcked(int route) const { return RouteAcked[size_t(route - 1)] != 0; }
    void clearRouteAck(int route) { RouteAcked[size_t(route - 1)] = 0; }
    std::array<quint8, RobotRoutes> RouteAcked{};

    // Reads what has arrived and interprets it.
    void ComPortRxChar();

signals:
    // Received bytes as they came, for the transcript.
    void transcript(const QByteArray &bytes);
    // The port went away; the memo has told it, and the port is closed next.
    void portLost();

private:
    platform::SerialPort &m_port;
    station::MessageLog &m_log;
    RobotReplyFramer m_framer;
};

} // namespace qvx::benches
