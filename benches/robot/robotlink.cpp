/*
 * Joins the station to the robot's serial port. Commands go out as frames from the command table.
 * Each received chunk is passed to the transcript and framed into replies, whose lines go to the
 * memo and whose route numbers set RouteAcked. A closed port discards any half-framed reply, and a
 * lost port is logged and passed on as portLost.
 */
#include "benches/robot/robotlink.h"

#include "platform/serialport.h"
#include "station/messagelog.h"

namespace qvx::benches {

RobotLink::RobotLink(platform::SerialPort &port, station::MessageLog &log, QObject *parent)
    : QObject(parent), m_port(port), m_log(log)
{
    connect(&m_port, &platform::SerialPort::received, this, &RobotLink::ComPortRxChar);
    // A reply half-read when the port closed is no start of the next one.
    connect(&m_port, &platform::SerialPort::closed, this, [this] { m_framer = {}; });
    connect(&m_port, &platform::SerialPort::lost, this, [this](const QString &why) {
        m_log.add(QStringLiteral("COM port %1 lost: %2").arg(m_port.settings.portName, why));
        emit portLost();
    });
}

bool RobotLink::connected() const
{
    return m_port.isOpen();
}

bool RobotLink::send(const QByteArray &text)
{
    return m_port.isOpen() && m_port.write(text);
}

bool RobotLink::sendCommand(int command, bool newLine)
{
    QByteArray frame = RobotCommandTable()[size_t(command)];
    if (newLine)
        frame += "\r\n";
    return send(frame);
}

void RobotLink::ComPortRxChar()
{
    const QByteArray chunk = m_port.readAll();
    if (chunk.isEmpty())
        return;
    emit transcript(chunk);
    m_framer.add(chunk);
    // Drains every reply this chunk completes. A route reply, for route 5 say, sets RouteAcked[4];
    // power-on, start and fail replies only add their line.
    while (const auto reply = m_framer.next()) {
        m_log.add(reply->line);
        if (reply->route > 0)
            RouteAcked[size_t(reply->route - 1)] = 1;
    }
}

} // namespace qvx::benches
