/*
 * Moves fixed-length reports between the station and a HID bridge, and assembles a read command's
 * answer from them. write sends only ReportLength bytes, writeFull pads to the device's output
 * report length, and read retries a failed read. ReadAnswer drives read under one deadline: it
 * waits for the acknowledge marker, then copies data bytes from each data report while counting
 * stray reports against the WaitLimits.
 */
#include "station/bridgelink.h"

#include "platform/clock.h"
#include "platform/hid.h"

#include <QByteArray>
#include <algorithm>

namespace qvx {

BridgeLink::BridgeLink(std::shared_ptr<HidDevice> device, Clock &clock)
    : m_device(std::move(device)), m_clock(clock)
{
}

bool BridgeLink::write(const Report &report)
{
    return m_device->write(report.data(), ReportLength);
}

bool BridgeLink::writeFull(const Report &report)
{
    // Sizing to the larger length means a device that reports a shorter output length still
    // receives every report byte.
    QByteArray full(std::max(ReportLength, m_device->outputReportLength()), '\0');
    std::copy(report.begin(), report.end(), full.begin());
    return m_device->write(reinterpret_cast<const quint8 *>(full.constData()), int(full.size()));
}

ReadStatus BridgeLink::read(Report &report, int timeoutMs, int attempts)
{
    int n = -1;
    for (int i = 0; i < attempts && n < 0; ++i) {
        report.fill(0);
        // Only a negative return is tried again; 0 means the wait ended with no report, and the
        // loop stops there.
        n = m_device->read(report.data(), ReportLength, std::max(0, timeoutMs));
    }
    if (n < 0)
        return ReadStatus::Failed;
    return n == 0 ? ReadStatus::TimedOut : ReadStatus::Ok;
}

AnswerStatus ReadAnswer(BridgeLink &link, quint8 *out, int n, const WaitLimits &limits)
{
    Clock &clock = link.clock();
    const qint64 deadline = clock.monotonicMs() + limits.timeoutMs;
    bool acked = false;
    int unexpected = 0;
    int got = 0;
    Report r;
    while (got < n) {
        const qint64 left = deadline - clock.monotonicMs();
        if (left <= 0)
            return AnswerStatus::TimedOut;
        // Each read waits for what is left of the deadline, but never longer than ReportTimeoutMs:
        // with 2500 ms left it waits 1000.
        switch (link.read(r, int(std::min<qint64>(left, BridgeLink::ReportTimeoutMs)),
                          limits.readAttempts)) {
        case ReadStatus::Failed:
            return AnswerStatus::ReadFailed;
        case ReadStatus::TimedOut:
            return AnswerStatus::TimedOut;
        case ReadStatus::Ok:
            break;
        }
        const int marker = CheckReportMarker(r);
        if (marker == MarkerError && limits.errorEnds)
            return AnswerStatus::Error;
        // Until the acknowledge arrives, data reports are passed over and only the other reports
        // are counted.
        if (!acked) {
            if (marker == MarkerAck)
                acked = true;
            else if (marker == MarkerOther && limits.beforeAck != WaitLimits::NotCounted &&
                     ++unexpected > limits.beforeAck)
                return AnswerStatus::TimedOut;
            continue;
        }
        if (marker == MarkerOther && r[1] == ReplyKind::Data) {
            // Bytes 2 to 8 carry data; with n 64, nine reports give 63 bytes and the tenth gives
            // only the last.
            const int take = std::min(7, n - got);
            std::copy_n(r.begin() + 2, take, out + got);
            got += take;
        } else if (marker == MarkerOther && limits.afterAck != WaitLimits::NotCounted &&
                   ++unexpected > limits.afterAck) {
            return AnswerStatus::TimedOut;
        }
    }
    return AnswerStatus::Ok;
}

} // namespace qvx
