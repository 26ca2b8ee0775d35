/*
 * Moves bytes between the station and a bridge device as fixed-size HID reports. A payload is
 * placed after byte 0 of a report, and reads copy from that same offset. Each public call that
 * reaches a device takes dev->exchange() and keeps it for the rest of the call. Touch data is read
 * by InterfaceMode: mode 1 reads a frame, either by a polled register read or by collecting
 * interrupt reports as ReadOption selects; mode 2 reads one PS/2 packet; any other mode gives
 * Nothing.
 */
#include "station/transport.h"

#include "station/bridgelink.h"
#include "station/deviceslots.h"
#include "station/messagelog.h"

#include <algorithm>
#include <optional>

namespace qvx {

namespace {

// The payload bytes carried by each interrupt report after the first.
constexpr int PieceSize = 7;
// Room for the assembled interrupt frame: 8 bytes from the first report and 7 from a second.
constexpr int IntBufferSize = 16;
constexpr int MaxFrame = 256;

// What a touch read answers when its report did not come; nullopt when it did.
std::optional<TouchRead> missing(ReadStatus s)
{
    switch (s) {
    case ReadStatus::Failed:
        return TouchRead::Failed;
    case ReadStatus::TimedOut:
        return TouchRead::Nothing;
    case ReadStatus::Ok:
        break;
    }
    return std::nullopt;
}

} // namespace

Transport::Transport(DeviceSlots &devices, MessageLog &log) : m_slots(devices), m_log(log) {}

std::shared_ptr<BridgeLink> Transport::TransportOpen(int slot) const
{
    return m_slots.device(slot);
}

bool Transport::WriteReport(BridgeLink *dev, const quint8 *payload, int length)
{
    if (!dev)
        return false;
    Report r{};
    // Byte 0 of the report stays zero. At most ReportLength - 1 payload bytes are copied, and a
    // negative length copies none.
    std::copy_n(payload, std::clamp(length, 0, ReportLength - 1), r.begin() + 1);
    auto exchange = dev->exchange();
    // The write is tried up to Attempts times, and the first success ends it.
    for (int i = 0; i < Attempts; ++i) {
        if (dev->write(r))
            return true;
    }
    return false;
}

int Transport::ReadReport(BridgeLink *dev, quint8 *out, int length)
{
    if (!dev)
        return -1;
    auto exchange = dev->exchange();
    Report r;
    // Returns -1 on a failed read and 0 on a timeout; otherwise it returns ReportLength, whatever
    // length was asked for.
    switch (dev->read(r, BridgeLink::ReportTimeoutMs, Attempts)) {
    case ReadStatus::Failed:
        return -1;
    case ReadStatus::TimedOut:
        return 0;
    case ReadStatus::Ok:
        break;
    }
    std::copy_n(r.begin() + 1, std::clamp(length, 0, ReportLength - 1), out);
    return ReportLength;
}

TouchRead Transport::ReadTouchFrame(BridgeLink *dev, quint8 *out, int n, int reg)
{
    if (!dev)
        return TouchRead::Failed;
    auto exchange = dev->exchange();
    return ReadOption == Int ? interruptFrame(*dev, out, n) : pollFrame(*dev, out, n, reg);
}

TouchRead Transport::pollFrame(BridgeLink &dev, quint8 *out, int n, int reg)
{
    if (n < 1 || n > MaxFrame)
        return TouchRead::Failed;
    std::fill_n(out, n, 0);
    // The request carries the read command, the byte count and the start register, and the rest is
    // zero.
    const quint8 request[8] = {Cmd::ReadRegs, quint8(n), quint8(reg), 0, 0, 0, 0, 0};
    if (!WriteReport(&dev, request, 8))
        return TouchRead::Failed;
    // Neither the error pattern nor stray reports end the wait; the time bound does.
    const WaitLimits limits{WaitLimits::NotCounted, WaitLimits::NotCounted, PollFrameTimeoutMs,
                            false, Attempts};
    switch (ReadAnswer(dev, out, n, limits)) {
    case AnswerStatus::Ok:
        return TouchRead::Ok;
    case AnswerStatus::ReadFailed:
        return TouchRead::Failed;
    default:
        return TouchRead::Nothing;
    }
}

TouchRead Transport::interruptFrame(BridgeLink &dev, quint8 *out, int n)
{
    out[0] = 0;
    // Longer frames need a third report, which would run past the buffer.
    if (n < 1 || n > IntFrameMax) {
        m_log.add(QStringLiteral("INT reading takes frames of 1 to %1 bytes, not %2")
                      .arg(IntFrameMax)
                      .arg(n));
        return TouchRead::Failed;
    }
    quint8 frame[IntBufferSize] = {};
    Report r;
    // Reports are read while count < n + 1, because frame byte 0 is skipped when copying out. For
    // n = 10: count 0 reads k=0 into frame[0..7], count 7 reads k=1 into frame[8..14], count 14
    // stops, and out gets frame[1..10].
    for (int count = 0, k = 0; count < n + 1; count += PieceSize, ++k) {
        const auto gone = missing(dev.read(r, IntReportTimeoutMs));
        if (gone == TouchRead::Failed)
            m_log.add(QStringLiteral("Read data fail"));
        if (gone)
            return *gone;
        // out is written only after every report has arrived, so on an early return only out[0]
        // has been zeroed.
        if (r[1] != ReplyKind::Interrupt)
            return TouchRead::Nothing;
        // The first report gives 8 bytes from offset 1. Later reports give 7 bytes from offset 2.
        if (k == 0)
            std::copy_n(r.begin() + 1, 8, frame);
        else
            std::copy_n(r.begin() + 2, PieceSize, frame + 8 + PieceSize * (k - 1));
    }
    std::copy_n(frame + 1, n, out);
    return TouchRead::Ok;
}

TouchRead Transport::ReadPs2Packet(BridgeLink *dev, quint8 *out)
{
    out[0] = 0;
    // out[0] is zeroed before dev is checked, so out must be valid even when dev is null.
    if (!dev)
        return TouchRead::Nothing;
    auto exchange = dev->exchange();
    Report r;
    if (const auto gone = missing(dev->read(r, BridgeLink::ReportTimeoutMs, Attempts)))
        return *gone;
    // Only a report whose marker is MarkerOther counts as a packet, and out gets the 8 bytes after
    // byte 0.
    if (CheckReportMarker(r) != MarkerOther)
        return TouchRead::Nothing;
    std::copy_n(r.begin() + 1, 8, out);
    return TouchRead::Ok;
}

TouchRead Transport::ReadTouchData(BridgeLink *dev, quint8 *out, int n, int reg)
{
    switch (InterfaceMode) {
    case 1:
        return ReadTouchFrame(dev, out, n, reg);
    case 2:
        return ReadPs2Packet(dev, out);
    default:
        return TouchRead::Nothing;
    }
}

TouchRead Transport::ReadTouchDataI2C(BridgeLink *dev, quint8 *out, int n, int reg)
{
    // The I2C form reads only in interface mode 1; mode 2 gives Nothing here.
    return InterfaceMode == 1 ? ReadTouchFrame(dev, out, n, reg) : TouchRead::Nothing;
}

} // namespace qvx
