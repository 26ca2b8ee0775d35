#include "benches/robot/robotframes.h"

namespace qvx::benches {

QByteArray robotChecksum(const QByteArray &letterAndArgument)
{
    unsigned sum = 0;
    for (const char c : letterAndArgument)
        sum += quint8(c);
    return QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0');
}

QByteArray robotFrame(char letter, const QByteArray &argument)
{
    const QByteArray body = letter + argument;
    return '$' + body + robotChecksum(body);
}

int routeDurationMs(int route)
{
    switch (route) {
    case 4:
        return 45000;
    case 5:
    case 6:
    case 7:
        return 30000;
    case 8:
        return 55000;
    case 9:
    case 10:
    case 11:
        return 50000;
    case 12:
        return 70000;
    default:
        return 25000;
    }
}

QByteArray selectRouteFrame(int route)
{
    return robotFrame('R', "1" + QByteArray::number(route, 16).toUpper().rightJustified(4, '0'));
}

const std::array<QByteArray, 14> &RobotCommandTable()
{
    static const std::array<QByteArray, 14> table = [] {
        std::array<QByteArray, 14> t;
        t[PowerOnCommand] = robotFrame('R', "0");
        for (int route = 1; route <= RobotRoutes; ++route)
            t[size_t(route)] = selectRouteFrame(route);
        t[StartRouteCommand] = robotFrame('R', "3");
        return t;
    }();
    return table;
}

const std::array<RobotReply, 15> &RobotReplies()
{
    // The robot's own texts, compared as they stand (its fail reply carries
    // lower-case digits and a sum of its own).
    static const std::array<RobotReply, 15> replies = [] {
        std::array<RobotReply, 15> r;
        r[0] = {"$r0000062", QStringLiteral("Power On Success"), 0};
        r[1] = {"$r3000065", QStringLiteral("Start Route Success"), 0};
        r[2] = {"$r1ffffbb", QStringLiteral("Set Route Fail"), 0};
        for (int route = 1; route <= RobotRoutes; ++route)
            r[size_t(route + 2)] = {
                robotFrame('r',
                           "1" + QByteArray::number(route, 16).toUpper().rightJustified(4, '0')),
                QStringLiteral("Start Route %1 Success").arg(route), route};
        return r;
    }();
    return replies;
}

void RobotReplyFramer::add(const QByteArray &chunk)
{
    // What was looked at goes once per chunk, not with each reply: a chunk
    // of many replies would otherwise be moved once for each of them.
    m_buffer.remove(0, m_at);
    m_at = 0;
    m_buffer += chunk;
}

std::optional<RobotReply> RobotReplyFramer::next()
{
    for (;;) {
        const qsizetype start = m_buffer.indexOf('$', m_at);
        if (start < 0) {
            m_buffer.clear();
            m_at = 0;
            return std::nullopt;
        }
        m_at = start;
        if (m_buffer.size() - m_at < ReplyLength)
            return std::nullopt;
        const QByteArrayView candidate(m_buffer.constData() + m_at, ReplyLength);
        for (const RobotReply &reply : RobotReplies()) {
            if (candidate == reply.text) {
                m_at += ReplyLength;
                return reply;
            }
        }
        // Not a reply from here: look for the next start.
        ++m_at;
    }
}

} // namespace qvx::benches
