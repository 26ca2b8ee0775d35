/*
 * Runs one touch-reading thread per start and manages those threads from the window thread.
 * TTouchRead sets up the module's reporting, then loops reading bounded frames and hands each out
 * by signal with a steady-clock time, holding back while MaxInFlight frames wait untaken.
 * TouchReadController starts a reader only after the previous ones of its slot are gone, and tags
 * its connections with a generation so a stopped reader's frames are dropped. It deletes readers
 * once they have finished, and each thread lets go of the link's claim as it ends.
 */
#include "touchview/touchreader.h"

#include "bridge/answerwatch.h"
#include "bridge/link.h"
#include "bridge/registers.h"
#include "bridge/report.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <array>

namespace qvx::touchview {

using bridge::Interface;
using bridge::TouchRead;

namespace {
constexpr int FrameBufferSize = 64;
constexpr quint8 IntStartFlag = 0x01;
constexpr quint8 Ps2Byte = 0x78;
constexpr quint8 Ps2RemoteRead = 0x38, Ps2StreamRead = 0x39;
constexpr quint8 Ps2Disable = 0xF5, Ps2SetRemote = 0xF0, Ps2SetStream = 0xEA, Ps2Enable = 0xF4;
} // namespace

// Each row is frame bytes, frame register and whether PS/2 packets are read. Only row 0 reads
// them, and any unknown protocol gets row 0's frame layout without PS/2 reads.
ProtocolRow protocolRow(int protocol)
{
    switch (protocol) {
    case 0:
        return {10, 0x10, true};
    case 1:
        return {11, 0x00, false};
    case 2:
        return {7, 0x00, false};
    default:
        return {10, 0x10, false};
    }
}

TTouchRead::TTouchRead(int slot, std::shared_ptr<bridge::Link> link, const ReaderSettings &settings,
                       const QString &claimedAs, bridge::Transport &transport,
                       platform::Clock &clock, FrameCounter &frameCount)
    : m_slot(slot), m_link(std::move(link)), m_settings(settings), m_claimedAs(claimedAs),
      m_transport(transport), m_clock(clock), m_frameCount(frameCount)
{
}

bool TTouchRead::startReporting(bridge::Link &link, const ProtocolRow &row)
{
    if (m_settings.interfaceMode == Interface::I2C) {
        bridge::Registers registers(m_clock);
        const bridge::Outcome set = registers.SetI2CReadAddress(&link, row.frameRegister);
        for (const auto &n : set.notes)
            emit note(n.text);
        // With interrupt start, the read command, frame length, register and start flag go out as
        // one 8-byte report whose other bytes are zero.
        if (m_settings.intStart) {
            const quint8 start[8] = {bridge::Cmd::ReadRegs, quint8(row.frameBytes),
                                     row.frameRegister, IntStartFlag};
            m_transport.StartInterruptReports(&link, start);
        }
        return true;
    }
    // The two mode bytes go straight to the device; what they bring back is not looked at.
    const bool remote = m_settings.ps2Remote;
    {
        auto exchange = link.exchange();
        link.write(bridge::makeReport(Ps2Byte, {remote ? Ps2Disable : Ps2SetStream}));
        link.write(bridge::makeReport(Ps2Byte, {remote ? Ps2SetRemote : Ps2Enable}));
    }
    const quint8 read[8] = {remote ? Ps2RemoteRead : Ps2StreamRead};
    m_transport.WriteReport(&link, read, 8);
    // A false row keeps Execute out of its loop, so the claim is let go at once.
    return row.readsPs2;
}

void TTouchRead::Execute()
{
    // The shared count restarts with each reader, even one with no link.
    m_frameCount = 0;
    if (!m_link)
        return;
    const ProtocolRow row = protocolRow(m_settings.protocol);
    // A PS/2 module answers only the first protocol's reads: nothing to read.
    if (startReporting(*m_link, row)) {
        std::array<quint8, FrameBufferSize> FrameBuffer{};
        bridge::AnswerWatch watch(m_clock,
                                  QStringLiteral("Device %1").arg(m_slot < 4 ? m_slot + 1 : 1),
                                  [this](const QString &line) {
                                      if (RunState == 2)
                                          emit note(line);
                                  });
        while (RunState == 2 && !isInterruptionRequested()) {
            // A window thread that falls behind holds the reader back
            // instead of piling frames up without end.
            if (*m_inFlight >= MaxInFlight) {
                QThread::msleep(1);
                continue;
            }
            QString line;
            TouchRead got;
            int length = row.frameBytes;
            bool polled = false;
            if (m_settings.interfaceMode == Interface::Ps2) {
                got = m_transport.ReadPs2Packet(m_link.get(), FrameBuffer.data());
                // A PS/2 packet is handed over as 8 bytes, whatever the row's frame length.
                length = 8;
            } else {
                // Only polled, non-PS/2 reads count toward the silent-module watch, and only they
                // skip the frame-gap check.
                polled = m_transport.ReadOption == bridge::ReadMode::Polling;
                got = m_transport.ReadTouchFrame(m_link.get(), FrameBuffer.data(), row.frameBytes,
                                                 row.frameRegister, &line);
            }
            if (got == TouchRead::Failed) {
                // Said once, as the reader ends by itself: which device (the
                // canvas page's slot 4 reads Device 1), and why.
                if (RunState == 2)
                    emit note(QStringLiteral("Device %1: %2")
                                  .arg(m_slot < 4 ? m_slot + 1 : 1)
                                  .arg(line.isEmpty() ? QStringLiteral("Read data fail") : line));
                // Leaving the loop ends the thread, whose finished signal lets the controller tell
                // endedByItself.
                break;
            }
            if (!line.isEmpty())
                emit note(QStringLiteral("Device %1: %2").arg(m_slot < 4 ? m_slot + 1 : 1).arg(line));
            // A silent module is told, and the reader goes on asking.
            if (got == TouchRead::Ok)
                watch.answered();
            else if (polled)
                watch.unanswered(bridge::insteadOf(got));
            // A frame read after the stop is not handed over.
            if (got != TouchRead::Ok || RunState != 2)
                continue;
            // framesDropped goes up to the window thread, which makes the slot's lines start
            // again.
            if (!polled && m_transport.TakeFrameGap(m_link.get()))
                emit framesDropped();
            ++m_frameCount;
            // Counted up before the signal goes and down by the controller's handler when it is
            // taken, even when that frame is then dropped.
            ++*m_inFlight;
            emit frameRead(QByteArray(reinterpret_cast<const char *>(FrameBuffer.data()), length),
                           steadyNs());
        }
    }
    // Every path that had a link reaches this, so the claim made in start goes with the thread.
    m_link->unclaim(m_claimedAs);
}

TouchReadController::TouchReadController(int slot, bridge::Transport &transport,
                                         platform::Clock &clock, FrameCounter &frameCount,
                                         QObject *parent)
    : QObject(parent), m_slot(slot), m_transport(transport), m_clock(clock),
      m_frameCount(frameCount)
{
}

TouchReadController::~TouchReadController()
{
    // All readers are stopped first and only then waited for, so they wind down together; this
    // wait has no bound.
    for (auto &r : m_readers)
        r->stop();
    // Every read is bounded, so this ends.
    for (auto &r : m_readers)
        r->wait();
}

QString TouchReadController::start(const std::shared_ptr<bridge::Link> &link,
                                   const ReaderSettings &settings, const QString &who)
{
    // Drops the running reader's frames at once without waiting; waitEnded then waits up to
    // EndBoundMs for it and any earlier reader.
    stop(0);
    if (!waitEnded())
        return QStringLiteral("The touch reader of device %1 has not ended yet").arg(m_slot + 1);
    if (!link)
        return QStringLiteral("Device %1 not exist").arg(m_slot + 1);
    // A non-empty holder means another owner has the link, and nothing is started.
    if (const QString holder = link->claim(who); !holder.isEmpty())
        return QStringLiteral("%1 is reading the device; stop it first").arg(holder);
    // Each connection below keeps this number; once stop or a self-ending bumps it, this reader's
    // signals are ignored.
    const quint64 generation = ++m_generation;
    auto reader = std::make_unique<TTouchRead>(m_slot, link, settings, who, m_transport, m_clock,
                                               m_frameCount);
    TTouchRead *r = reader.get();
    connect(r, &TTouchRead::frameRead, this,
            [this, generation, inFlight = r->inFlight()](const QByteArray &f, qint64 readNs) {
                --*inFlight;
                // Frames of a reader that was stopped are dropped.
                if (generation == m_generation)
                    emit frame(m_slot, f, readNs);
            });
    connect(r, &TTouchRead::framesDropped, this, [this, generation] {
        if (generation == m_generation)
            emit framesDropped(m_slot);
    });
    connect(r, &TTouchRead::note, this, &TouchReadController::note);
    connect(r, &QThread::finished, this, [this, r, generation] { onEnded(r, generation); });
    m_current = r;
    m_readers.push_back(std::move(reader));
    r->start();
    return {};
}

void TouchReadController::stop(int waitMs)
{
    if (!m_current)
        return;
    TTouchRead *r = std::exchange(m_current, nullptr);
    ++m_generation;
    r->stop();
    // A reader that outlasts waitMs stays in m_readers until its finished signal or a later reap
    // removes it.
    r->wait(QDeadlineTimer(std::max(waitMs, 0)));
    reap();
}

bool TouchReadController::waitEnded(int waitMs)
{
    // One deadline serves all readers, so the whole wait takes at most waitMs.
    const QDeadlineTimer deadline(std::max(waitMs, 0));
    for (auto &r : m_readers) {
        if (r.get() != m_current)
            r->wait(deadline);
    }
    reap();
    return std::all_of(m_readers.begin(), m_readers.end(),
                       [this](const auto &r) { return r.get() == m_current; });
}

void TouchReadController::reap()
{
    std::erase_if(m_readers, [](const auto &r) { return r->isFinished(); });
}

void TouchReadController::onEnded(TTouchRead *reader, quint64 generation)
{
    // A reader stopped since has another generation; it may even be gone.
    const bool byItself = generation == m_generation && reader == m_current;
    if (byItself) {
        m_current = nullptr;
        // Bumping the generation drops the frames this reader queued before it ended.
        ++m_generation;
    }
    // finished comes from the thread just before it ends; waiting lets it finish, so reap deletes
    // it now.
    if (byItself)
        reader->wait();
    reap();
    if (byItself)
        emit endedByItself(m_slot);
}

} // namespace qvx::touchview
