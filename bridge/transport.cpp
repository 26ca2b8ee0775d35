/*
 * Carries touch-reading traffic over a slot's link: single reports, polled register frames,
 * interrupt frames and PS/2 packets. Each public operation holds the link's exchange for its whole
 * span. A poll writes a read-registers request and waits for the answer, while interrupt reports
 * go to the link's IntFrames pairer. Results become TouchRead values, and memo text goes through
 * the optional note.
 */
#include "bridge/transport.h"

#include "bridge/answerwatch.h"
#include "bridge/intframes.h"
#include "bridge/link.h"
#include "bridge/slots.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>

namespace qvx::bridge {


namespace {

constexpr int MaxFrame = 256;

// Overwrites the note only when the caller passed one, so a later text replaces an earlier one.
void tell(QString *note, const QString &text)
{
    if (note)
        *note = text;
}

} // namespace

std::shared_ptr<Link> Transport::TransportOpen(int slot) const
{
    return m_slots.device(slot);
}

bool Transport::WriteReport(Link *dev, const quint8 *payload, int length)
{
    if (!dev)
        return false;
    Report r{};
    // Byte 0 stays the report ID 0 and the payload fills bytes 1 to 8. A length above 8 is cut to
    // 8, and a negative one sends an all-zero report.
    std::copy_n(payload, std::clamp(length, 0, ReportLength - 1), r.begin() + 1);
    auto exchange = dev->exchange();
    // Stops at the first write that succeeds; after three failed writes the report counts as not
    // sent.
    for (int i = 0; i < Attempts; ++i) {
        if (dev->write(r))
            return true;
    }
    return false;
}

int Transport::ReadReport(Link *dev, quint8 *out, int length)
{
    if (!dev)
        return -1;
    auto exchange = dev->exchange();
    Report r;
    int got = 0;
    switch (dev->read(r, Link::ReportTimeoutMs, Attempts, &got)) {
    case ReadStatus::Failed:
        return -1;
    case ReadStatus::TimedOut:
        return 0;
    case ReadStatus::Ok:
        break;
    }
    // Reached only on Ok: out gets up to 8 bytes after the report ID, and the return value is the
    // count the link gave.
    std::copy_n(r.begin() + 1, std::clamp(length, 0, ReportLength - 1), out);
    return got;
}

void Transport::StartInterruptReports(Link *dev, const quint8 *start)
{
    if (!dev)
        return;
    auto exchange = dev->exchange();
    // A running stream sends within a period; four quiets are plenty to tell.
    const qint64 deadlineUs = dev->clock().monotonicUs() + 4 * IntFrames::QuietUs;
    dev->intFrames().settle(*dev, deadlineUs, Attempts);
    int sent = 0;
    // Only writes that succeed are counted, so the pairer expects as many answers as requests went
    // out: 0, 1 or 2.
    for (int i = 0; i < 2; ++i)
        sent += WriteReport(dev, start, 8) ? 1 : 0;
    // A bridge may answer the request as the read it also is.
    dev->intFrames().expectAnswers(sent);
}

TouchRead Transport::ReadTouchFrame(Link *dev, quint8 *out, int n, int reg, QString *note)
{
    if (!dev)
        return TouchRead::Failed;
    auto exchange = dev->exchange();
    return ReadOption == ReadMode::Int ? interruptFrame(*dev, out, n, note)
                                       : pollFrame(*dev, out, n, reg);
}

TouchRead Transport::pollFrame(Link &dev, quint8 *out, int n, int reg)
{
    if (n < 1 || n > MaxFrame)
        return TouchRead::Failed;
    // Zeroes the whole buffer first, so bytes the answer does not fill read as 0.
    std::fill_n(out, n, 0);
    const quint8 request[8] = {Cmd::ReadRegs, quint8(n), quint8(reg), 0, 0, 0, 0, 0};
    dev.drain();
    if (!WriteReport(&dev, request, 8))
        return TouchRead::Failed;
    // Neither the error pattern nor stray reports end the wait; the time bound does.
    WaitLimits limits{WaitLimits::NotCounted, WaitLimits::NotCounted, PollFrameTimeoutMs, false,
                      Attempts};
    NotAnswers instead;
    limits.skipped = [&](const Report &r) { instead.count(r); };
    // Any status other than Ok or ReadFailed means the wait ended without an answer. The skipped
    // reports that were counted then choose the outcome.
    switch (ReadAnswer(dev, out, n, limits)) {
    case AnswerStatus::Ok:
        return TouchRead::Ok;
    case AnswerStatus::ReadFailed:
        return TouchRead::Failed;
    default:
        break;
    }
    switch (instead.instead()) {
    case AnswerWatch::Instead::Errors:
        return TouchRead::Errors;
    case AnswerWatch::Instead::OtherReports:
        return TouchRead::OtherReports;
    case AnswerWatch::Instead::Nothing:
        break;
    }
    return TouchRead::Nothing;
}

Transport::Transport(DeviceSlots &devices) : m_slots(devices) {}

Transport::~Transport() = default;

// How the reports pair into frames: see intframes.cpp.
TouchRead Transport::interruptFrame(Link &dev, quint8 *out, int n, QString *note)
{
    out[0] = 0;
    // Longer frames need a third report, which would run past the buffer.
    if (n < 1 || n > IntFrameMax) {
        tell(note, QStringLiteral("INT reading takes frames of 1 to %1 bytes, not %2")
                       .arg(IntFrameMax)
                       .arg(n));
        return TouchRead::Failed;
    }
    // The bridge sends (n + 1) / 7 reports rounded up: a 7-byte frame is
    // two reports, the second carrying nothing.
    const bool pairs = n >= IntFrames::HalfBytes;
    // IntReportTimeoutMs is in milliseconds, and multiplying by 2000 gives twice that in
    // microseconds: 100 ms becomes a 200000 us deadline.
    const qint64 deadlineUs = dev.clock().monotonicUs() + qint64(IntReportTimeoutMs) * 2000;
    IntFrames::Frame frame;
    IntFrames &frames = dev.intFrames();
    const IntFrames::Got got = frames.next(dev, frame, pairs, deadlineUs, Attempts);
    // A notice from the pairer goes to the note first; a later failure text replaces it.
    if (const QString notice = frames.takeNotice(); !notice.isEmpty())
        tell(note, notice);
    switch (got) {
    case IntFrames::Got::Frame:
        // Only the first n bytes of the paired frame are copied, and n is at most IntFrameMax.
        std::copy_n(frame.begin(), n, out);
        return TouchRead::Ok;
    case IntFrames::Got::Failed:
        tell(note, QStringLiteral("Read data fail"));
        return TouchRead::Failed;
    case IntFrames::Got::Nothing:
    case IntFrames::Got::Other:
        break;
    }
    return TouchRead::Nothing;
}

bool Transport::TakeFrameGap(Link *dev)
{
    if (!dev)
        return false;
    auto exchange = dev->exchange();
    return dev->intFrames().takeGap();
}

TouchRead Transport::ReadPs2Packet(Link *dev, quint8 *out)
{
    out[0] = 0;
    if (!dev)
        return TouchRead::Nothing;
    auto exchange = dev->exchange();
    Report r;
    switch (dev->read(r, Link::ReportTimeoutMs, Attempts)) {
    case ReadStatus::Failed:
        return TouchRead::Failed;
    case ReadStatus::TimedOut:
        return TouchRead::Nothing;
    case ReadStatus::Ok:
        break;
    }
    // Acknowledge and error patterns are not packets; only reports that match neither are passed
    // on.
    if (CheckReportMarker(r) != MarkerOther)
        return TouchRead::Nothing;
    std::copy_n(r.begin() + 1, 8, out);
    return TouchRead::Ok;
}

TouchRead Transport::ReadTouchData(Link *dev, quint8 *out, int n, int reg, QString *note)
{
    switch (InterfaceMode) {
    case Interface::I2C:
        return ReadTouchFrame(dev, out, n, reg, note);
    case Interface::Ps2:
        return ReadPs2Packet(dev, out);
    }
    return TouchRead::Nothing;
}

TouchRead Transport::ReadTouchDataI2C(Link *dev, quint8 *out, int n, int reg, QString *note)
{
    // Unlike ReadTouchData, a PS/2 interface yields Nothing here instead of a packet.
    return InterfaceMode == Interface::I2C ? ReadTouchFrame(dev, out, n, reg, note)
                                           : TouchRead::Nothing;
}

} // namespace qvx::bridge
