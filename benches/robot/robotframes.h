#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace qvx::benches {

// The robot's frames: "$", a command letter, an argument and two upper-case
// hex digits of the sum of letter and argument, modulo 256.
QByteArray robotChecksum(const QByteArray &letterAndArgument);
QByteArray robotFrame(char letter, const QByteArray &argument);

constexpr int RobotRoutes = 12;

// How long the robot takes for route 1 to 12, in ms.
int routeDurationMs(int route);

// Entry 0 powers the robot on, 1 to 12 select that route, 13 starts the
// selected route.
constexpr int PowerOnCommand = 0;
constexpr int StartRouteCommand = 13;
const std::array<QByteArray, 14> &RobotCommandTable();
// The frame that selects route 1 to 12.
QByteArray selectRouteFrame(int route);

// What a recognised reply means: the line it adds to the message log and
// the route it acknowledges (0 for none).
struct RobotReply {
    QByteArray text;
    QString line;
    int route = 0;
};
// In the order replies are compared: power on, start route, fail, routes 1 to 12.
const std::array<RobotReply, 15> &RobotReplies();

// Frames replies out of what the port delivers, so a reply split over two
// reads, or followed by a line end or another reply, is still recognised.
// Whatever is no reply is skipped; at most one partial reply is kept.
class RobotReplyFramer {
public:
    static constexpr int ReplyLength = 9;

    // The next recognised reply in what has arrived, or none yet.
    void add(const QByteArray &chunk);
    std::optional<RobotReply> next();
    int buffered() const { return int(m_buffer.size() - m_at); }

private:
    QByteArray m_buffer;
    qsizetype m_at = 0; // where the bytes not looked at yet begin
};

} // namespace qvx::benches
