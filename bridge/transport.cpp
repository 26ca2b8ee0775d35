#include "bridge/transport.h"

#include "bridge/answerwatch.h"
#include "bridge/link.h"
#include "bridge/slots.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>

namespace qvx::bridge {

using platform::Clock;

namespace {

constexpr int MaxFrame = 256;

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
    std::copy_n(payload, std::clamp(length, 0, ReportLength - 1), r.begin() + 1);
    auto exchange = dev->exchange();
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
    std::copy_n(r.begin() + 1, std::clamp(length, 0, ReportLength - 1), out);
    return got;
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

// Reading interrupt frames of two reports.
//
// Every report of a frame has the same kind (0x01), so only the order of
// the reports and their timing tell a frame's first half from its second.
// The order holds while no report is lost; reports are lost when the host's
// queue runs full, and an error answer may stand in place of either half.
// Timing is what the reader sees of its own clock: a report that arrives
// while the reader waits for it arrives when the read returns; one found
// waiting arrived some time before. Two reports that arrived closer than
// IntPairGapUs are one frame's halves; a report that arrived that long after
// the one before opens a frame. After any doubt the reader is out of step:
// it keeps no half it cannot place, and is back in step only once a whole
// frame was placed by its timing and the report after it opened the next.
struct Transport::IntSync {
    static constexpr qint64 LongAgo = std::numeric_limits<qint64>::min() / 2;

    struct Waiting {
        Report report;
        qint64 readUs;
    };

    quint64 taken = 0;        // the link's reportsTaken() after our own last read
    std::deque<Waiting> run;  // reports read ahead from a backlog, to be placed in order
    bool suspect = false;     // a backlog that may have lost reports: dropped until empty
    qint64 lastUs = LongAgo;  // when the latest report of the frames was taken
    bool lastLive = false;    // ...having arrived while the reader waited
    bool inStep = false;      // the order says which half comes next
    bool firstNext = true;    // a frame's first half comes next (in step)
    bool openedSure = false;  // the current frame's first half was placed by its timing
    bool halfKept = false;    // that first half's bytes are in half
    std::array<quint8, 7> half{};
    bool held = false;        // a frame placed by timing alone, not handed over yet
    std::array<quint8, IntFrameMax> heldFrame{};

    void loseStep()
    {
        inStep = false;
        openedSure = false;
        halfKept = false;
        held = false;
    }
    // Reports may have been taken or lost since lastUs: none follows it surely.
    void loseTrack(qint64 nowUs)
    {
        loseStep();
        run.clear();
        lastUs = nowUs;
        lastLive = false;
    }
};

Transport::Transport(DeviceSlots &devices) : m_slots(devices) {}

Transport::~Transport() = default;

Transport::IntSync &Transport::intSync(const Link &dev)
{
    std::lock_guard lock(m_syncMutex);
    auto &sync = m_intSync[dev.serial()];
    if (!sync) {
        // A link's interrupt reports start with a frame's first: the
        // reporting starts after the device was opened.
        sync = std::make_unique<IntSync>();
        sync->taken = dev.reportsTaken();
        sync->inStep = true;
    }
    return *sync;
}

void Transport::forgetIntSync(const Link &dev)
{
    std::lock_guard lock(m_syncMutex);
    m_intSync.erase(dev.serial());
}

namespace {

// One report of the interrupt stream as the reader met it.
struct Met {
    ReadStatus status = ReadStatus::TimedOut;
    Report report{};
    bool live = false;    // arrived while the reader waited: at `us`
    bool suspect = false; // from a backlog that may have lost reports
    qint64 us = 0;        // when it was read
};

} // namespace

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
    Clock &clock = dev.clock();
    IntSync &s = intSync(dev);
    if (dev.reportsTaken() != s.taken)
        s.loseTrack(clock.monotonicUs()); // somebody else read the link meanwhile

    // The next report: one read ahead from a backlog, one waiting now, or
    // the next to arrive within waitMs. A backlog is read ahead up to
    // IntQueueReports before any of it is used, so that one the queue may
    // have cut is known before it is paired.
    const auto next = [&](int waitMs) {
        Met m;
        if (!s.run.empty()) {
            m.status = ReadStatus::Ok;
            m.report = s.run.front().report;
            m.us = s.run.front().readUs;
            s.run.pop_front();
            return m;
        }
        m.status = dev.read(m.report, 0, Attempts);
        m.us = clock.monotonicUs();
        if (m.status == ReadStatus::TimedOut) {
            s.suspect = false; // the queue is empty: whatever comes now arrives live
            m.live = true;
            m.status = dev.read(m.report, waitMs, Attempts);
            m.us = clock.monotonicUs();
            return m;
        }
        if (m.status != ReadStatus::Ok || s.suspect) {
            m.suspect = s.suspect;
            return m;
        }
        std::deque<IntSync::Waiting> run{{m.report, m.us}};
        Report r;
        while (int(run.size()) < IntQueueReports) {
            const ReadStatus more = dev.read(r, 0, Attempts);
            if (more == ReadStatus::Failed) {
                m.status = more;
                return m;
            }
            if (more == ReadStatus::TimedOut)
                break;
            run.push_back({r, clock.monotonicUs()});
        }
        if (int(run.size()) >= IntQueueReports) {
            s.suspect = true;
            m.suspect = true;
            return m;
        }
        run.pop_front();
        s.run = std::move(run);
        return m;
    };

    const bool pairs = (n + 7) / 7 > 1;
    const qint64 deadline = clock.monotonicMs() + IntReportTimeoutMs * 2;
    for (;;) {
        const qint64 left = deadline - clock.monotonicMs();
        if (left <= 0)
            return TouchRead::Nothing;
        const Met m = next(int(std::min<qint64>(left, IntReportTimeoutMs)));
        s.taken = dev.reportsTaken();
        if (m.status == ReadStatus::Failed) {
            forgetIntSync(dev);
            tell(note, QStringLiteral("Read data fail"));
            return TouchRead::Failed;
        }
        if (m.status == ReadStatus::TimedOut) {
            // Nothing came that could have told against a frame held back.
            if (s.held) {
                s.held = false;
                std::copy_n(s.heldFrame.begin(), n, out);
                return TouchRead::Ok;
            }
            // The partner of a half in hand would have come long ago.
            if (!s.firstNext)
                s.loseStep();
            return TouchRead::Nothing;
        }
        if (m.suspect) {
            s.loseTrack(m.us);
            continue;
        }
        const bool interrupt = m.report[1] == ReplyKind::Interrupt;
        const bool error = !interrupt && CheckReportMarker(m.report) == MarkerError;
        // Reports of other kinds come besides the frames and end the read.
        if (!interrupt && !error)
            return TouchRead::Nothing;
        if (!pairs) {
            if (error)
                return TouchRead::Nothing;
            std::copy_n(m.report.begin() + 2, n, out);
            return TouchRead::Ok;
        }

        // An error answer stands in place of one of the frame's reports.
        const qint64 since = m.us - s.lastUs;
        const bool opens = m.live && since >= IntPairGapUs;
        const bool follows = !opens && s.lastLive && since < IntPairGapUs;
        s.lastUs = m.us;
        s.lastLive = m.live;
        const bool sure = opens || follows;
        // A frame placed by timing alone goes out once the report after it
        // opens the next frame; one that follows it shows the frame was a
        // second half and a first, from a late wake that looked like a gap.
        const bool release = s.held && opens;
        if (release)
            std::copy_n(s.heldFrame.begin(), n, out);
        else if (s.held)
            s.loseStep();
        s.held = false;
        // Without its timing only the order places a report, and not an error
        // answer, which may also come besides the frames.
        if (!sure && (!s.inStep || error)) {
            s.loseStep();
            if (error)
                return TouchRead::Nothing;
            continue;
        }
        const bool first = sure ? opens : s.firstNext;
        // A report was lost, or the reader's clock misled it (a late wake
        // looks like a gap): neither the order nor this report is trusted.
        const bool contradicts = s.inStep && first != s.firstNext;
        if (contradicts)
            s.loseStep();
        if (first) {
            s.firstNext = false;
            s.openedSure = sure && !contradicts;
            s.halfKept = interrupt;
            std::copy_n(m.report.begin() + 2, 7, s.half.begin());
        } else {
            // Paired by the order, or both halves by their timing.
            const bool byOrder = s.inStep;
            const bool placed = byOrder || (s.openedSure && sure);
            const bool whole = placed && s.halfKept && interrupt;
            s.firstNext = true;
            s.inStep = placed;
            s.openedSure = false;
            s.halfKept = false;
            if (whole) {
                quint8 *frame = byOrder ? out : s.heldFrame.data();
                std::copy_n(s.half.begin(), 7, frame);
                std::copy_n(m.report.begin() + 2, n - 7, frame + 7);
                if (byOrder)
                    return TouchRead::Ok;
                s.held = true;
            }
        }
        if (release)
            return TouchRead::Ok;
        if (error)
            return TouchRead::Nothing;
    }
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
    return InterfaceMode == Interface::I2C ? ReadTouchFrame(dev, out, n, reg, note)
                                           : TouchRead::Nothing;
}

} // namespace qvx::bridge
