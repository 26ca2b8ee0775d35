/*
 * Link wraps one shared HID device and a clock. It writes and reads fixed-length reports, runs
 * held work around each device call, counts the reports it takes and keeps a named claim under its
 * own mutex. ReadAnswer drives Link::read in a loop to collect the answer to a request already
 * sent. It waits for the acknowledge, then gathers data, raw or status reports as the WaitLimits
 * say, counting unexpected reports against their limits within one overall deadline. answered
 * turns the resulting status into an Outcome for the station.
 */
#include "bridge/link.h"

#include "bridge/intframes.h"
#include "platform/clock.h"
#include "platform/heldwork.h"
#include "platform/hid/hid.h"

#include <QByteArray>
#include <algorithm>
using namespace qvx::platform;

namespace qvx::bridge {

namespace {
// Shared by every link in the process; the pre-increment in the constructor gives the first link
// serial 1 and each later one the next number, even across threads.
std::atomic<quint64> linksMade{0};
} // namespace

Link::Link(std::shared_ptr<HidDevice> device, Clock &clock)
    : m_device(std::move(device)), m_clock(clock), m_serial(++linksMade)
{
}

Link::~Link() = default;

IntFrames &Link::intFrames()
{
    // Built on first use and kept until the link goes; the check itself takes no lock, so callers
    // keep to exchange() as the header asks.
    if (!m_intFrames)
        m_intFrames = std::make_unique<IntFrames>();
    return *m_intFrames;
}

bool Link::write(const Report &report)
{
    runHeldWork();
    return m_device->write(report.data(), ReportLength);
}

bool Link::writeFull(const Report &report)
{
    runHeldWork();
    // The buffer is never shorter than the report itself, so all report bytes go out even if the
    // device states a smaller output length; a 65-byte output report gets the 9 report bytes and
    // 56 zeros.
    QByteArray full(std::max(ReportLength, m_device->outputReportLength()), '\0');
    std::copy(report.begin(), report.end(), full.begin());
    return m_device->write(reinterpret_cast<const quint8 *>(full.constData()), int(full.size()));
}

ReadStatus Link::read(Report &report, int timeoutMs, int attempts, int *bytes)
{
    int n = -1;
    // Only a failed read (a negative count) is tried again; a timeout (0) or a report ends the
    // loop. With attempts of 0 or less nothing is read and the result is Failed.
    for (int i = 0; i < attempts && n < 0; ++i) {
        runHeldWork();
        // Cleared before every try so that a short report leaves zeros after its bytes.
        report.fill(0);
        n = m_device->read(report.data(), ReportLength, std::max(0, timeoutMs));
    }
    runHeldWork();
    // A failed read is given as 0 bytes.
    if (bytes)
        *bytes = std::max(n, 0);
    // Only a read that brought bytes counts toward reportsTaken; timeouts and failures do not.
    if (n > 0)
        ++m_taken;
    if (n < 0)
        return ReadStatus::Failed;
    return n == 0 ? ReadStatus::TimedOut : ReadStatus::Ok;
}

QString Link::claim(const QString &who)
{
    std::lock_guard lock(m_claimMutex);
    if (!m_claimedBy.isEmpty() && m_claimedBy != who)
        return m_claimedBy;
    m_claimedBy = who;
    return {};
}

void Link::unclaim(const QString &who)
{
    std::lock_guard lock(m_claimMutex);
    if (m_claimedBy == who)
        m_claimedBy.clear();
}

QString Link::claimedBy() const
{
    std::lock_guard lock(m_claimMutex);
    return m_claimedBy;
}

int Link::drain()
{
    Report stale;
    int discarded = 0;
    // With a zero timeout only reports already queued are taken; the loop stops at the first empty
    // or failed read, or after MaxDrain reports.
    while (discarded < MaxDrain && m_device->read(stale.data(), ReportLength, 0) > 0)
        ++discarded;
    m_taken += quint64(discarded);
    return discarded;
}

namespace {

constexpr int PieceSize = 7;
constexpr int RawPieceSize = 8;

// One more unexpected report; true when that is one too many.
bool tooMany(int &counter, int limit)
{
    // NotCounted never counts and never ends the read. Otherwise the counter is raised before the
    // comparison, so a limit of 2 lets two unexpected reports pass and ends on the third.
    return limit != WaitLimits::NotCounted && ++counter > limit;
}

} // namespace

AnswerStatus ReadAnswer(Link &link, quint8 *out, int n, const WaitLimits &limits)
{
    Clock &clock = link.clock();
    // One deadline covers the whole answer; each read below waits for the time left or
    // reportTimeoutMs, whichever is less.
    const qint64 deadline = clock.monotonicMs() + limits.timeoutMs;
    const AnswerKind kind = limits.kind;
    bool acked = false;
    int unexpected = 0;
    int failedReads = 0;
    int got = 0;
    Report r;
    // A Status answer never ends here; it returns only when its status report arrives.
    const auto done = [&] { return acked && kind != AnswerKind::Status && got >= n; };
    const auto take = [&](int from, int piece) {
        // Never goes past n: with n of 10, the first data piece gives 7 bytes and the second only
        // 3.
        const int count = std::clamp(n - got, 0, piece);
        std::copy_n(r.begin() + from, count, out + got);
        got += count;
        if (limits.seen)
            limits.seen(r, false);
    };
    // A reader held off the processor past the bound before it first looked
    // still takes what waits, as far as the queue holds, without waiting.
    bool looked = false;
    int lateLooks = 0;
    while (!done()) {
        qint64 left = deadline - clock.monotonicMs();
        if (left <= 0) {
            // If 3 reports are queued at that first late look, the check below passes three times
            // with zero-wait reads, then returns TimedOut on the fourth. A reader that had already
            // looked before the deadline keeps lateLooks at 0 and times out at once.
            if (!looked)
                lateLooks = link.device().inputQueue().reports;
            if (lateLooks-- <= 0)
                return AnswerStatus::TimedOut;
            left = 0;
        }
        looked = true;
        switch (link.read(r, int(std::min<qint64>(left, limits.reportTimeoutMs)),
                          limits.readAttempts)) {
        case ReadStatus::Failed:
            // Failed reads are counted against beforeAck even after the acknowledge, and without a
            // readFailed handler the first one ends the answer.
            if (!limits.readFailed || tooMany(failedReads, limits.beforeAck))
                return AnswerStatus::ReadFailed;
            limits.readFailed();
            continue;
        case ReadStatus::TimedOut:
            // A report timeout ends the whole answer at once, even when overall time remains.
            return AnswerStatus::TimedOut;
        case ReadStatus::Ok:
            break;
        }
        if (acked && kind == AnswerKind::Raw) {
            // After the acknowledge a Raw answer takes every report from byte 1 on, without
            // looking at its marker.
            take(1, RawPieceSize);
            continue;
        }
        const int marker = CheckReportMarker(r);
        // A report that brings nothing of the answer is told before it counts.
        const auto skip = [&] {
            if (limits.skipped)
                limits.skipped(r);
        };
        if (acked && kind == AnswerKind::Status) {
            if (marker == MarkerOther && r[1] == ReplyKind::IspStatus) {
                // The whole report is copied from byte 0, up to n bytes and no more than
                // ReportLength.
                std::copy_n(r.begin(), std::min(n, ReportLength), out);
                return AnswerStatus::Ok;
            }
            skip();
            // While waiting for a status, repeated acknowledges and the error pattern count as
            // unexpected too.
            if (tooMany(unexpected, limits.afterAck))
                return AnswerStatus::TimedOut;
            continue;
        }
        if (marker == MarkerError) {
            skip();
            if (limits.errorEnds)
                return AnswerStatus::Error;
            if (tooMany(unexpected, acked ? limits.afterAck : limits.beforeAck))
                return AnswerStatus::TimedOut;
            continue;
        }
        if (!acked) {
            if (marker == MarkerAck) {
                acked = true;
                // With countsApart, reports skipped before the acknowledge do not use up the
                // afterAck allowance.
                if (limits.countsApart)
                    unexpected = 0;
                if (limits.seen)
                    limits.seen(r, true);
            } else {
                skip();
                if (tooMany(unexpected, limits.beforeAck))
                    return AnswerStatus::TimedOut;
            }
            continue;
        }
        if (marker == MarkerAck) {
            // A repeated acknowledge gives no bytes and is not counted.
            if (limits.seen)
                limits.seen(r, true);
        } else if (r[1] == ReplyKind::Data) {
            // Data reports carry their bytes from byte 2 on.
            take(2, PieceSize);
        } else {
            skip();
            if (tooMany(unexpected, limits.afterAck))
                return AnswerStatus::TimedOut;
        }
    }
    return AnswerStatus::Ok;
}

Outcome answered(AnswerStatus status, const QString &readFail, const QString &error,
                 const QString &timeOut)
{
    switch (status) {
    case AnswerStatus::Ok:
        return {};
    case AnswerStatus::ReadFailed:
        return Outcome::failed(readFail, Shown::MemoAndRunLog);
    case AnswerStatus::Error:
        return Outcome::failed(error, Shown::MemoAndRunLog);
    case AnswerStatus::TimedOut:
        break;
    }
    // TimedOut, and any status not handled above, gets the timeOut text.
    return Outcome::failed(timeOut, Shown::MemoAndRunLog);
}

} // namespace qvx::bridge
