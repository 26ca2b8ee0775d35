/*
 * Runs the reading thread for one connection. run claims the link for the duration of readLoop and
 * releases it afterwards. readLoop points the controller at the frame register, optionally starts
 * interrupt reports, then reads frames in a loop. After each frame it emits frameRead and blocks
 * on m_drawn until the window calls frameDone. A failed register write or read ends the loop with
 * false, which run turns into failed.
 */
#include "canvas/reader.h"

#include "bridge/answerwatch.h"
#include "bridge/link.h"
#include "bridge/transport.h"

namespace qvx::canvas {

namespace {
// INT reporting starts with this byte in the register place, whatever the protocol.
constexpr quint8 IntStartRegister = 0x08;
} // namespace

TTouchRead::TTouchRead(bridge::Transport &transport, Start start, QObject *parent)
    : QThread(parent), m_transport(transport), m_start(std::move(start))
{
}

void TTouchRead::run()
{
    bridge::Link *link = m_start.link.get();
    // With no link held, the thread fails at once.
    if (!link) {
        emit failed();
        return;
    }
    link->claim(Who);
    const bool ok = readLoop();
    // The claim is released whether the loop succeeded or not.
    link->unclaim(Who);
    if (!ok)
        emit failed();
}

bool TTouchRead::readLoop()
{
    bridge::Link *link = m_start.link.get();
    const int length = m_start.protocol.frameLength;
    const quint8 reg = m_start.protocol.frameRegister;
    {
        // The exchange object is held only while the register pointer is written.
        auto exchange = link->exchange();
        // The controller's read pointer goes to the frame register.
        if (!link->write(bridge::makeReport(bridge::Cmd::WriteRegs, {0x00, reg}))) {
            emit note(QStringLiteral("Set I2C address fail"));
            return false;
        }
    }
    if (m_start.intStart) {
        // Bytes after the fourth stay zero.
        const quint8 start[8] = {bridge::Cmd::ReadRegs, quint8(length), IntStartRegister, 0x01};
        m_transport.StartInterruptReports(link, start);
    }
    QByteArray frame(length, '\0');
    // A silent module is told, and the reading goes on.
    bridge::AnswerWatch watch(link->clock(), {}, [this](const QString &line) {
        if (!m_stop)
            emit note(line);
    });
    while (!m_stop) {
        QString why;
        auto *out = reinterpret_cast<quint8 *>(frame.data());
        // The read option is checked again for every frame, so a mode switch changes the next
        // read.
        const bool polled = m_transport.ReadOption == bridge::ReadMode::Polling;
        const bridge::TouchRead got = m_transport.ReadTouchFrame(link, out, length, reg, &why);
        // On failure the reason is used in the fail note below instead of here.
        if (got != bridge::TouchRead::Failed && !why.isEmpty())
            emit note(why);
        switch (got) {
        case bridge::TouchRead::Nothing:
        case bridge::TouchRead::Errors:
        case bridge::TouchRead::OtherReports:
            // Only polled reads count as unanswered.
            if (polled)
                watch.unanswered(bridge::insteadOf(got));
            continue;
        case bridge::TouchRead::Failed:
            emit note(why.isEmpty() ? QStringLiteral("Read data fail") : why);
            return false;
        case bridge::TouchRead::Ok:
            watch.answered();
            break;
        }
        // Frame gaps are checked only in INT mode.
        if (!polled && m_transport.TakeFrameGap(link))
            emit framesDropped();
        emit frameRead(frame);
        // The wait runs in 50 ms steps so a stop request is seen while waiting; the loop then
        // returns true without reading again.
        while (!m_drawn.tryAcquire(1, HandOverPollMs)) {
            if (m_stop)
                return true;
        }
    }
    return true;
}

} // namespace qvx::canvas
