/*
 * Emulates one bridge and its module as a HID device. write() passes each output report to the
 * Bridge, and queueAnswer() turns the Answer into input reports with the faults applied; read()
 * hands these out one at a time. Touch frames wait in m_onTheWay until their arrival time, then
 * join the same bounded input queue. One mutex guards all state, and write() and read() both
 * release it before sleeping. record() logs and traces each report and moves a running deadline
 * forward, and that deadline sets the sleeps.
 */
#include "emulator/emulatedbridge.h"

#include "emulator/tracefile.h"
#include "platform/clock.h"

#include <algorithm>
using namespace qvx::platform;

namespace qvx::emulator {

namespace {
constexpr Report9 Ack{0x00, 0x55, 0xAA, 0x5A, 0xA5, 0x33, 0x66, 0x99, 0xAA};
constexpr Report9 Err{0x00, 0xAA, 0x55, 0xA5, 0x5A, 0x11, 0x44, 0x77, 0x88};
constexpr Report9 Stray{0x00, 0x01, 0, 0, 0, 0, 0, 0, 0};
constexpr quint8 DataKind = 0x03;
constexpr int PieceSize = 7;
constexpr int RawSize = 8;
constexpr int StatusBitsAt = 2; // in the loader's status report: 8F, page, bits
} // namespace

EmulatedBridge::EmulatedBridge(int number, quint16 vendorId, quint16 productId, Clock &clock,
                               std::shared_ptr<TraceFile> trace)
    : m_number(number), m_vendorId(vendorId), m_productId(productId), m_clock(clock),
      m_trace(std::move(trace))
{
}

QString EmulatedBridge::path() const
{
    return QStringLiteral("emulated:%1").arg(m_number);
}

void EmulatedBridge::setFaults(const Faults &faults)
{
    const QMutexLocker lock(&m_mutex);
    m_faults = faults;
    m_writes = 0;
    m_reads = 0;
    m_reportsRead = 0;
}

Faults EmulatedBridge::faults() const
{
    const QMutexLocker lock(&m_mutex);
    return m_faults;
}

void EmulatedBridge::setReportDelayUs(int us)
{
    const QMutexLocker lock(&m_mutex);
    m_reportDelayUs = std::max(us, 0);
    // Forgets the running deadline, so the next paced report counts from now at the new delay.
    m_dueUs = -1;
}

int EmulatedBridge::reportDelayUs() const
{
    const QMutexLocker lock(&m_mutex);
    return m_reportDelayUs;
}

void EmulatedBridge::record(bool toBridge, const Report9 &report, bool paced)
{
    if (m_keepLog)
        m_log.append({toBridge, report});
    if (m_trace)
        m_trace->write(m_number, toBridge, report.data());
    // Touch reports come in with paced false: they are timed when they arrive, so they do not push
    // the deadline out.
    if (m_reportDelayUs == 0 || !paced)
        return;
    const qint64 nowUs = m_clock.monotonicMs() * 1000;
    // Deadlines run back to back. With a 1000 µs delay and two reports at time 0, the first is due
    // at 1000 and the second at 2000. Only a gap of more than IdleGapMs restarts the count from
    // now.
    if (m_dueUs < 0 || nowUs - m_dueUs > IdleGapMs * 1000)
        m_dueUs = nowUs;
    m_dueUs += m_reportDelayUs;
}

int EmulatedBridge::msUntilDue() const
{
    if (m_reportDelayUs == 0)
        return 0;
    // A deadline already passed gives 0; otherwise the result is rounded down to whole
    // milliseconds.
    return int(std::max<qint64>(m_dueUs - m_clock.monotonicMs() * 1000, 0) / 1000);
}

bool EmulatedBridge::write(const quint8 *data, int length)
{
    int waitMs = 0;
    {
        const QMutexLocker lock(&m_mutex);
        ++m_writes;
        // m_writes is counted before these checks, so a refused or unplugged write still counts
        // toward failWriteAt.
        if (!m_plugged || m_writes == m_faults.failWriteAt || length < 2)
            return false;
        Report9 r{};
        std::copy_n(data, std::min(length, 9), r.begin());
        record(true, r);
        // Touch reports that arrived earlier are queued before the answer, so they stay in front
        // of it.
        queueTouch();
        m_controller.touch().setNowMs(m_clock.monotonicMs());
        queueAnswer(m_bridge.handle(data, length));
        waitMs = msUntilDue();
    }
    // Outside the lock, so another thread's exchange is not held up.
    m_clock.sleepMs(waitMs);
    return true;
}

void EmulatedBridge::queueAnswer(const Answer &answer)
{
    if (answer.kind == Answer::None)
        return;
    // Stray reports go in first; when strayInsteadOfAnswer is above zero they replace the answer,
    // so no Ack or Err follows.
    for (int i = 0; i < m_faults.strayBeforeAck + m_faults.strayInsteadOfAnswer; ++i)
        m_input.push_back({Stray});
    if (m_faults.strayInsteadOfAnswer > 0)
        return;
    // An Error answer, or errInsteadOfAck, queues only the error pattern, with no data after it.
    if (answer.kind == Answer::Error || m_faults.errInsteadOfAck) {
        m_input.push_back({Err});
        return;
    }
    m_input.push_back({Ack});
    if (answer.kind == Answer::Data)
        queueData(answer.data);
    else
        queueRaw(answer);
}

void EmulatedBridge::queueData(const QByteArray &data)
{
    // Seven data bytes fit after the kind byte, rounding up: 15 bytes make 3 reports, and the last
    // holds one byte padded with zeros.
    const int pieces = int((data.size() + PieceSize - 1) / PieceSize);
    // The loop runs one step past the last piece, so errAfterData equal to the piece count puts
    // Err after all the data; 0 puts Err in place of all of it.
    for (int k = 0; k <= pieces; ++k) {
        if (k == m_faults.errAfterData) {
            m_input.push_back({Err});
            return;
        }
        if (k == pieces)
            break;
        Report9 r{};
        r[1] = DataKind;
        const auto piece = data.mid(k * PieceSize, PieceSize);
        std::copy(piece.begin(), piece.end(), r.begin() + 2);
        m_input.push_back({r});
        if (k == 0 && m_faults.secondAck)
            m_input.push_back({Ack});
    }
}

void EmulatedBridge::queueRaw(const Answer &answer)
{
    QByteArray bytes = answer.data;
    // Flips the low bit of one read-back byte, but only when corruptReadback lies inside the
    // block.
    if (answer.kind == Answer::ReadBack && m_faults.corruptReadback >= 0 &&
        m_faults.corruptReadback < bytes.size())
        bytes[m_faults.corruptReadback] = char(bytes[m_faults.corruptReadback] ^ 0x01);
    if (answer.kind == Answer::Status) {
        for (int i = 0; i < m_faults.strayBeforeStatus; ++i)
            m_input.push_back({Stray});
        if (m_faults.ispStatus >= 0)
            bytes[StatusBitsAt] = char(m_faults.ispStatus);
    }
    // Raw bytes fill report bytes 1 to 8, so a 20-byte answer becomes three reports, the last
    // padded with zeros.
    for (int at = 0; at < bytes.size(); at += RawSize) {
        Report9 r{};
        const auto piece = bytes.mid(at, RawSize);
        std::copy(piece.begin(), piece.end(), r.begin() + 1);
        m_input.push_back({r});
    }
}

int EmulatedBridge::read(quint8 *buf, int length, int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    // Touch reports that arrived since the last call are queued before any check, so a
    // zero-timeout poll can find them.
    queueTouch();
    // A look that waits for nothing and finds nothing reads no report.
    if (timeoutMs == 0 && m_plugged && (m_input.empty() || m_faults.silent))
        return 0;
    ++m_reads;
    // The read at which the bridge is pulled out itself fails with -1.
    if (m_reads == m_faults.unplugAtRead)
        m_plugged = false;
    if (!m_plugged || m_reads == m_faults.failReadAt || length <= 0)
        return -1;
    // silentFromRead counts every counted read, while errAtRead counts only the reads that
    // delivered a report.
    const bool silent =
        m_faults.silent || (m_faults.silentFromRead > 0 && m_reads >= m_faults.silentFromRead);
    int left = timeoutMs;
    for (;;) {
        if (!silent && !m_input.empty()) {
            const Input in = m_input.front();
            // The report is popped in any case; on the errAtRead read, Err goes out in its place.
            const Report9 r = ++m_reportsRead == m_faults.errAtRead ? Err : in.report;
            m_input.pop_front();
            m_touchReportsRead += in.bySelf ? 1 : 0;
            record(false, r, !in.bySelf);
            const int n = std::min(length, 9);
            std::copy_n(r.begin(), n, buf);
            // Answers wait for their deadline; touch reports return at once because they were
            // timed on arrival.
            const int waitMs = in.bySelf ? 0 : msUntilDue();
            lock.unlock();
            m_clock.sleepMs(waitMs);
            return n;
        }
        // Nothing to send: the read waits out its time, or until the module
        // reports a touch frame.
        const int waitMs = silent ? left : touchWaitMs(left);
        // The lock is dropped during the sleep so other threads can unplug the bridge or change
        // settings; plugged is checked again afterwards.
        lock.unlock();
        m_clock.sleepMs(waitMs);
        lock.relock();
        left -= waitMs;
        if (!m_plugged)
            return -1;
        queueTouch();
        // A read returns empty only once its time is spent; with time left it loops after each
        // wait.
        if (left <= 0 && (silent || m_input.empty()))
            return 0;
    }
}

qint64 EmulatedBridge::frameReportGapUs(qsizetype reports) const
{
    const qint64 periodUs = m_controller.touch().periodUs();
    if (m_frameReportGapUs == EvenlySpaced)
        return periodUs / std::max<qsizetype>(reports, 1);
    // With a 1000 µs delay, a 5000 µs period and 8 reports, the gap is min(1000, 4999/7 = 714) =
    // 714 µs, so the eighth report lands at 4998 µs. A delay of 0 sends a frame's reports
    // together.
    const qint64 gapUs = m_frameReportGapUs == OneReportTimeApart
                             ? std::min(m_reportDelayUs, MaxFrameReportGapUs)
                             : m_frameReportGapUs;
    // A frame's last report arrives before the next frame's first.
    return std::min(gapUs, (periodUs - 1) / std::max<qsizetype>(reports - 1, 1));
}

void EmulatedBridge::queueTouch()
{
    const qint64 nowUs = m_clock.monotonicUs();
    // Each frame made by now spreads its reports from the frame's own time, one gap apart.
    for (const auto &frame : m_controller.touch().due(nowUs)) {
        const qint64 gapUs = frameReportGapUs(frame.reports.size());
        for (qsizetype i = 0; i < frame.reports.size(); ++i)
            m_onTheWay.push_back({frame.us + i * gapUs, frame.reports[i]});
    }
    while (!m_onTheWay.empty() && m_onTheWay.front().arrivesUs <= nowUs) {
        // When the queue is full the newer touch report is dropped, yet it still leaves
        // m_onTheWay, and the peak is still updated.
        if (m_input.size() < size_t(InputQueueReports))
            m_input.push_back({m_onTheWay.front().report, true});
        if (int(m_input.size()) > m_touchQueuePeak.load())
            m_touchQueuePeak = int(m_input.size());
        // The -1 guard records the read count only the first time the queue fills.
        if (m_input.size() >= size_t(InputQueueReports) && m_touchReadBeforeFull.load() < 0)
            m_touchReadBeforeFull = m_touchReportsRead;
        m_onTheWay.pop_front();
    }
}

int EmulatedBridge::touchWaitMs(int left) const
{
    qint64 nextUs = -1;
    if (!m_onTheWay.empty())
        nextUs = m_onTheWay.front().arrivesUs;
    if (const qint64 frameUs = m_controller.touch().nextDueUs(); frameUs >= 0)
        nextUs = nextUs < 0 ? frameUs : std::min(nextUs, frameUs);
    if (nextUs < 0)
        return left;
    // At least a millisecond, so that a wait always moves the clock on.
    const qint64 waitMs = (nextUs - m_clock.monotonicUs() + 999) / 1000;
    // The wait never runs past the read's remaining time, and is at least 1 ms even when left is
    // 0: a report 2300 µs away gives 3 ms.
    return int(std::clamp<qint64>(waitMs, 1, std::max(left, 1)));
}

void EmulatedBridge::setTouchScript(const QList<TouchEvent> &events, qint64 repeatMs)
{
    const QMutexLocker lock(&m_mutex);
    m_controller.touch().setScript(events, repeatMs);
}

void EmulatedBridge::setTouchDemo(qint64 startMs)
{
    const QMutexLocker lock(&m_mutex);
    m_controller.touch().setDemo(startMs);
}

void EmulatedBridge::setTouchOutput(TouchOutput output)
{
    const QMutexLocker lock(&m_mutex);
    m_controller.touch().setOutput(output);
}

void EmulatedBridge::setUnconfiguredPanel(const QByteArray &configBlock)
{
    const QMutexLocker lock(&m_mutex);
    m_controller.touch().setUnconfiguredPanel(configBlock);
}

void EmulatedBridge::setTouchPeriodUs(int us)
{
    const QMutexLocker lock(&m_mutex);
    m_controller.touch().setPeriodUs(us);
}

void EmulatedBridge::setFrameReportGapUs(int us)
{
    const QMutexLocker lock(&m_mutex);
    // Any other negative value falls back to OneReportTimeApart.
    m_frameReportGapUs = us < 0 && us != EvenlySpaced ? OneReportTimeApart : us;
}

void EmulatedBridge::queueInput(const Report9 &report)
{
    const QMutexLocker lock(&m_mutex);
    m_input.push_back({report});
}

int EmulatedBridge::pendingInput() const
{
    const QMutexLocker lock(&m_mutex);
    return int(m_input.size());
}

void EmulatedBridge::seedFlash(int address, QByteArrayView bytes)
{
    const QMutexLocker lock(&m_mutex);
    // Bytes beyond the end of the flash are dropped, because n is clamped to the room left.
    const auto n = std::clamp<qsizetype>(ModuleMemory::FlashSize - address, 0, bytes.size());
    std::copy_n(bytes.begin(), n, m_memory.flash.begin() + address);
}

QByteArray EmulatedBridge::flash(int address, int length) const
{
    const QMutexLocker lock(&m_mutex);
    const auto n = std::clamp(ModuleMemory::FlashSize - address, 0, length);
    return QByteArray(reinterpret_cast<const char *>(m_memory.flash.data()) + address, n);
}

void EmulatedBridge::keepLog(bool on)
{
    const QMutexLocker lock(&m_mutex);
    m_keepLog = on;
    if (!on)
        m_log.clear();
}

QList<LoggedReport> EmulatedBridge::log() const
{
    const QMutexLocker lock(&m_mutex);
    return m_log;
}

void EmulatedBridge::clearLog()
{
    const QMutexLocker lock(&m_mutex);
    m_log.clear();
}

void EmulatedBridge::unplug()
{
    const QMutexLocker lock(&m_mutex);
    m_plugged = false;
}

bool EmulatedBridge::plugged() const
{
    const QMutexLocker lock(&m_mutex);
    return m_plugged;
}

} // namespace qvx::emulator
