/*
 * Emulates the serial robot on a pseudo-terminal. The constructor opens the master, opens the
 * slave in raw mode and keeps it open, then watches the master for input. readMaster drains the
 * master into RobotFrameSplitter, records each whole frame with the clock's time, emits
 * frameReceived and hands it to answer, which picks a reply by mode. hangUp closes both ends;
 * reply does nothing after it.
 */
#include "emulator/robotpeer.h"

#include "benches/robot/robotframes.h"
#include "platform/clock.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qvx::emulator {

using benches::robotChecksum;
using benches::RobotReplies;

namespace {

// Frame length by command letter and sub-command: "$R0xx", "$R3xx", "$N0xx"
// and "$R1" with a four-digit route.
int frameLength(const QByteArray &b)
{
    // Too few bytes to tell the command: 0 makes next wait for more.
    if (b.size() < 3)
        return 0;
    // "$R1", four route digits and a two-character checksum.
    if (b[1] == 'R' && b[2] == '1')
        return 9;
    if (b[1] == 'R' || b[1] == 'N')
        return 5;
    // An unknown command letter.
    return -1;
}

constexpr int HangUpAfterMs = 200;

bool checksumOk(const QByteArray &frame)
{
    // The checksum covers everything between the "$" and the last two bytes, so "R1" and the
    // digits for a route frame.
    return frame.right(2) == robotChecksum(frame.mid(1, frame.size() - 3));
}

} // namespace

void RobotFrameSplitter::add(const QByteArray &bytes)
{
    m_buffer += bytes;
}

QByteArray RobotFrameSplitter::next()
{
    for (;;) {
        // Bytes before the first "$" are junk; with no "$" the whole buffer is dropped.
        const qsizetype start = m_buffer.indexOf('$');
        if (start < 0) {
            m_buffer.clear();
            return {};
        }
        m_buffer.remove(0, start);
        const int length = frameLength(m_buffer);
        if (length == 0)
            return {};
        if (length < 0) {
            // Dropping only the "$" lets the scan resume at the next one.
            m_buffer.remove(0, 1);
            continue;
        }
        // A partial frame stays buffered for the next add.
        if (m_buffer.size() < length)
            return {};
        const QByteArray frame = m_buffer.left(length);
        m_buffer.remove(0, length);
        return frame;
    }
}

RobotPeer::RobotPeer(Mode mode, platform::Clock &clock, std::function<int(int)> routeMs,
                     QObject *parent)
    : QObject(parent), m_mode(mode), m_clock(clock), m_routeMs(std::move(routeMs))
{
    // Non-blocking, so readMaster's read loop ends when the master is drained.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        // Any failure leaves portName empty and error set; fromEnvironment refuses on error.
        m_error = QStringLiteral("No pseudo-terminal for the robot: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = QStringLiteral("No pseudo-terminal name for the robot");
        return;
    }
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        m_error = QStringLiteral("Cannot open %1").arg(QString::fromLocal8Bit(name));
        return;
    }
    // No echo: the robot must not read its own replies back.
    termios raw = {};
    ::tcgetattr(m_slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);
    m_portName = QString::fromLocal8Bit(name);
    m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &RobotPeer::readMaster);
}

RobotPeer::~RobotPeer()
{
    hangUp();
}

void RobotPeer::hangUp()
{
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // With -1 a second hangUp closes nothing and reply writes nothing.
    m_slave = m_master = -1;
}

std::unique_ptr<RobotPeer> RobotPeer::fromEnvironment(platform::Clock &clock,
                                                      std::function<int(int)> routeMs,
                                                      QString *refused)
{
    const QString word = qEnvironmentVariable("QUORVEX_EMULATE_ROBOT");
    // Unset or empty means no robot and no refusal.
    if (word.isEmpty())
        return nullptr;
    Mode mode;
    if (word == QLatin1String("immediate"))
        mode = Mode::Immediate;
    else if (word == QLatin1String("timed"))
        mode = Mode::Timed;
    else if (word == QLatin1String("silent"))
        mode = Mode::Silent;
    else if (word == QLatin1String("hangup"))
        mode = Mode::HangUp;
    else {
        if (refused)
            *refused = QStringLiteral("QUORVEX_EMULATE_ROBOT: unknown \"%1\"; valid: immediate, "
                                      "timed, silent, hangup")
                           .arg(word);
        return nullptr;
    }
    auto peer = std::make_unique<RobotPeer>(mode, clock, std::move(routeMs));
    if (!peer->error().isEmpty()) {
        if (refused)
            *refused = peer->error();
        return nullptr;
    }
    return peer;
}

QList<QByteArray> RobotPeer::frameTexts() const
{
    QList<QByteArray> texts;
    for (const Frame &f : m_frames)
        texts << f.text;
    return texts;
}

void RobotPeer::readMaster()
{
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        // Stops on EAGAIN once drained, and on end of file or error.
        if (n <= 0)
            break;
        m_splitter.add(QByteArray(buf, n));
    }
    // Frames are recorded in every mode, Silent included, before any answer.
    for (QByteArray frame = m_splitter.next(); !frame.isEmpty(); frame = m_splitter.next()) {
        m_frames.append({frame, m_clock.monotonicMs()});
        emit frameReceived(frame);
        answer(frame);
    }
}

void RobotPeer::reply(const QByteArray &text)
{
    if (m_master < 0)
        return;
    const QByteArray line = text + "\r\n";
    if (::write(m_master, line.constData(), size_t(line.size())) != line.size())
        qWarning("robot peer: a reply could not be written");
}

void RobotPeer::answer(const QByteArray &frame)
{
    // "N" frames and everything in Silent mode are recorded but never answered.
    if (m_mode == Mode::Silent || frame[1] != 'R')
        return;
    const auto &replies = RobotReplies();
    if (!checksumOk(frame)) {
        // The same reply as a route out of range.
        reply(replies[2].text);
        return;
    }
    switch (frame[2]) {
    case '0':
        reply(replies[0].text);
        return;
    case '1': {
        bool ok = false;
        // The digits are hex: "000C" gives route 12.
        const int route = frame.mid(3, 4).toInt(&ok, 16);
        if (!ok || route < 1 || route > benches::RobotRoutes) {
            reply(replies[2].text);
            return;
        }
        m_selected = route;
        if (m_mode == Mode::Immediate || m_mode == Mode::HangUp)
            reply(replies[size_t(route + 2)].text);
        return;
    }
    case '3': {
        // Every answering mode acknowledges the start first.
        reply(replies[1].text);
        if (m_mode == Mode::HangUp) {
            // Once the station has had the start's reply.
            QTimer::singleShot(HangUpAfterMs, this, [this] { hangUp(); });
            return;
        }
        // The selection outlives a start, so a later start repeats the last route.
        if (m_mode != Mode::Timed || m_selected == 0)
            return;
        const int route = m_selected;
        // One timer per start, tied to this peer; a reply after hangUp is dropped by reply.
        QTimer::singleShot(m_routeMs(route), Qt::PreciseTimer, this,
                           [this, route] { reply(RobotReplies()[size_t(route + 2)].text); });
        return;
    }
    default:
        // Other sub-commands are recorded without a reply.
        return;
    }
}

} // namespace qvx::emulator
