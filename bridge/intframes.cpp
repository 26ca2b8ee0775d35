#include "bridge/intframes.h"

#include "bridge/link.h"
#include "platform/clock.h"
#include "platform/hid/hid.h"

#include <algorithm>
#include <limits>
#include <utility>

// Every report of an interrupt frame has the same kind (0x01): only the
// order of the reports tells a frame's first half from its second, and the
// order holds while no report was lost. A report can be lost only when the
// queue ran full (a sweep of it finds it at its depth), when somebody else
// read the link, or before our first read (a stream already running); and an
// error answer or a report of an unknown kind may have taken a half's place
// or come besides. Acknowledges and data answers only answer requests, so
// they come besides, as does an error answering the reader's own start. A reader that starts the module's reports itself first
// watches the queue stay empty for a quiet (settle()): then no stream runs
// and the first report after the start is a frame's first. Until one of these happens, reports are paired by order,
// whatever their timing.
//
// After such a doubt a report is placed only by evidence that holds however
// late the reader wakes and however the halves are spaced. Each report's
// arrival is known to lie between the latest look that found the queue
// empty and the read that took it, so the gaps between reports have bounds
// that no late wake can fake:
//  - a quiet of QuietUs before a report opens a frame, and one after a
//    report ends a frame (a frame's halves never come that far apart);
//  - the module's rhythm (whether its halves come closer together than its
//    frames, or the other way round), learnt from frames paired in step just
//    before the doubt, places the reports after it once two gaps or more
//    agree and none disagrees; with no rhythm learnt (a stream running at
//    open), a gap surely longer than HalvesApartUs and than the gap beside
//    it lies between frames, as a bridge that spreads its reports evenly
//    leaves no such gap.
// Reports that no evidence places yet are held back, never handed out.

namespace qvx::bridge {

using platform::Clock;

namespace {
constexpr qint64 LongAgo = std::numeric_limits<qint64>::min() / 4;
} // namespace

IntFrames::Got IntFrames::next(Link &link, Frame &frame, bool pairs, qint64 deadlineUs,
                               int attempts)
{
    Clock &clock = link.clock();
    if (!m_started) {
        // What waits already may be the middle of a running stream.
        m_started = true;
        m_taken = link.reportsTaken();
        m_emptyUs = LongAgo;
        m_lastHi = clock.monotonicUs();
        doubt();
    }
    if (link.reportsTaken() != m_taken) {
        // Somebody else took reports meanwhile: those read ahead are kept,
        // those after them may be gone.
        m_lostNext = true;
        m_taken = link.reportsTaken();
        m_lastHi = clock.monotonicUs(); // and none of them was quiet
    }
    for (;;) {
        if (!m_ready.empty()) {
            frame = m_ready.front();
            m_ready.pop_front();
            return Got::Frame;
        }
        if (m_run.empty()) {
            const Got got = fetch(link, deadlineUs, attempts);
            m_taken = link.reportsTaken();
            if (got == Got::Failed)
                return got;
            if (got == Got::Nothing) {
                // A quiet after the latest report: it ended a frame.
                if (pairs && m_emptyUs - m_lastHi >= QuietUs) {
                    if (!m_inStep && !m_unsure.empty())
                        placeUnsure(m_unsure.size() % 2);
                    m_inStep = true;
                    m_haveFirst = false;
                    m_haveSecond = false;
                }
                watchHold(clock.monotonicUs());
                if (!m_ready.empty())
                    continue;
                if (clock.monotonicUs() >= deadlineUs)
                    return Got::Nothing;
                continue;
            }
        }
        Seen s = m_run.front();
        m_run.pop_front();
        s.quiet = s.lo - m_lastHi;
        m_lastHi = s.hi;
        if (s.lostBefore)
            doubt();
        if (s.report[1] != ReplyKind::Interrupt) {
            // Acknowledges and data answer requests: they only ever come
            // beside the frames. So does an error answering the start.
            const int marker = CheckReportMarker(s.report);
            const bool answer = marker == MarkerAck ||
                                (marker == MarkerOther && s.report[1] == ReplyKind::Data);
            if (m_answersDue > 0 && (marker == MarkerAck || marker == MarkerError))
                --m_answersDue;
            else if (!answer)
                doubtBeside();
            return Got::Other;
        }
        // The answers to the start come before the frames it starts.
        m_answersDue = 0;
        if (!pairs) {
            std::copy_n(s.report.begin() + 2, HalfBytes, frame.begin());
            return Got::Frame;
        }
        place(s);
        watchHold(s.hi);
    }
}

bool IntFrames::settle(Link &link, qint64 deadlineUs, int attempts)
{
    Clock &clock = link.clock();
    m_started = true;
    m_run.clear();
    m_ready.clear();
    m_votes.clear();
    m_lostNext = false;
    m_emptyUs = LongAgo;
    m_lastHi = clock.monotonicUs();
    doubt();
    for (;;) {
        const Got got = fetch(link, deadlineUs, attempts);
        m_taken = link.reportsTaken();
        if (got == Got::Failed)
            return false;
        if (got == Got::Frame) {
            // A stream runs already: what it sent before the start is not ours.
            m_lastHi = m_run.back().hi;
            m_run.clear();
            m_lostNext = false;
            continue;
        }
        if (m_emptyUs - m_lastHi >= QuietUs) {
            m_inStep = true;
            return true;
        }
        if (clock.monotonicUs() >= deadlineUs)
            return false;
    }
}

IntFrames::Got IntFrames::fetch(Link &link, qint64 deadlineUs, int attempts)
{
    Clock &clock = link.clock();
    Report r;
    qint64 before = clock.monotonicUs();
    ReadStatus st = link.read(r, 0, attempts);
    if (st == ReadStatus::TimedOut) {
        m_emptyUs = std::max(m_emptyUs, before);
        const qint64 left = deadlineUs - clock.monotonicUs();
        if (left <= 0)
            return Got::Nothing;
        // Short looks while a stream may be on, so that its timing shows.
        const int waitMs = m_emptyUs - m_lastHi < QuietUs
                               ? LookMs
                               : int(std::clamp<qint64>(left / 1000, LookMs, 1000));
        before = clock.monotonicUs();
        st = link.read(r, waitMs, attempts);
        if (st == ReadStatus::TimedOut) {
            m_emptyUs = std::max(m_emptyUs, before + qint64(waitMs) * 1000);
            return Got::Nothing;
        }
    }
    if (st == ReadStatus::Failed)
        return Got::Failed;
    // Sweep the queue before any of it is used, so that one it may have cut
    // is known first.
    const qint64 lo = m_emptyUs;
    m_run.push_back({r, lo, clock.monotonicUs(), 0, m_lostNext});
    m_lostNext = false;
    const platform::HidDevice::InputQueue queue = link.device().inputQueue();
    const size_t most = size_t(std::max(queue.reports, 1)) * 4;
    for (;;) {
        if (m_run.size() >= most) {
            m_lostNext = true; // a flood: what comes next is not known to follow
            break;
        }
        before = clock.monotonicUs();
        st = link.read(r, 0, attempts);
        if (st == ReadStatus::Failed)
            return Got::Failed;
        if (st == ReadStatus::TimedOut) {
            m_emptyUs = std::max(m_emptyUs, before);
            break;
        }
        m_run.push_back({r, lo, clock.monotonicUs(), 0, false});
    }
    // A full queue drops the newest reports or the oldest; either way a
    // report can be missing only where the queue held `reports` untaken
    // ones, counted from the latest look that found it empty.
    const size_t depth = size_t(std::max(queue.reports, 1));
    if (m_run.size() >= depth) {
        if (queue.dropsNewest) {
            for (size_t i = depth; i < m_run.size(); ++i)
                m_run[i].lostBefore = true;
            m_lostNext = true;
        } else {
            for (size_t i = 0; i + depth <= m_run.size(); ++i)
                m_run[i].lostBefore = true;
        }
    }
    return Got::Frame;
}

void IntFrames::doubt()
{
    m_anchorUs = std::numeric_limits<qint64>::max();
    m_inStep = false;
    m_haveFirst = false;
    m_haveSecond = false;
    dropUnsure();
}

void IntFrames::dropUnsure()
{
    if (!m_unsure.empty()) {
        m_gap = true;
        m_droppedUntold += int((m_unsure.size() + 1) / 2);
        if (m_heldTold || m_lastHi - m_droppedToldUs >= TellDroppedUs) {
            m_notices << QStringLiteral("%1 INT frames held back after a possible loss were "
                                        "dropped: nothing told their halves apart")
                             .arg(m_droppedUntold);
            m_droppedUntold = 0;
            m_droppedToldUs = m_lastHi;
        }
    }
    m_heldTold = false;
    m_unsure.clear();
    m_tallied = 0;
}

void IntFrames::watchHold(qint64 nowUs)
{
    if (m_unsure.empty()) {
        m_heldSinceUs = nowUs;
        return;
    }
    if (!m_heldTold && nowUs - m_heldSinceUs >= TellHeldUs) {
        m_notices << QStringLiteral("INT frames held back after a possible loss until their "
                                    "order is certain");
        m_heldTold = true;
    }
}

QString IntFrames::takeNotice()
{
    const QString text = m_notices.join(QStringLiteral("; "));
    m_notices.clear();
    return text;
}

bool IntFrames::takeGap()
{
    return std::exchange(m_gap, false);
}

void IntFrames::doubtBeside()
{
    // Reports held back already lie on both sides of what may be a gap: they
    // cannot be counted across it. A first half in hand can: if the other
    // report took its second half's place, the next report opens a frame and
    // evidence leaves it over at the front; if it came besides, the next
    // report ends its frame.
    const bool keep = m_inStep && m_haveFirst;
    const Seen first = m_first;
    doubt();
    if (keep)
        m_unsure.push_back(first);
}

void IntFrames::pushFrame(const Seen &a, const Seen &b)
{
    Frame f;
    std::copy_n(a.report.begin() + 2, HalfBytes, f.begin());
    std::copy_n(b.report.begin() + 2, HalfBytes, f.begin() + HalfBytes);
    m_ready.push_back(f);
}

void IntFrames::place(const Seen &s)
{
    const bool opens = s.quiet >= QuietUs;
    if (opens)
        m_anchorUs = s.lo;
    if (m_inStep) {
        if (opens) {
            m_haveFirst = false; // a half in hand would have ended a frame
            m_haveSecond = false;
        }
        if (!m_haveFirst) {
            m_first = s;
            m_haveFirst = true;
            return;
        }
        pushFrame(m_first, s);
        if (m_haveSecond && !vote(m_first, s))
            return;
        m_haveFirst = false;
        m_second = s;
        m_haveSecond = true;
        return;
    }
    if (opens) {
        // The reports before the quiet ended a frame; this one opens the next.
        placeUnsure(m_unsure.size() % 2);
        m_first = s;
        m_haveFirst = true;
        m_haveSecond = false;
        return;
    }
    m_unsure.push_back(s);
    // A stream never placed is not kept without end; dropping an even count
    // keeps the order.
    if (m_unsure.size() > HoldReports) {
        m_unsure.erase(m_unsure.begin(), m_unsure.begin() + HoldReports / 2);
        m_droppedUntold += int(HoldReports / 4);
        m_gap = true;
        m_tallied = 0;
    }
    placeByRhythm();
}

void IntFrames::placeUnsure(size_t from)
{
    size_t i = from;
    for (; i + 1 < m_unsure.size(); i += 2)
        pushFrame(m_unsure[i], m_unsure[i + 1]);
    m_haveFirst = i < m_unsure.size();
    if (m_haveFirst)
        m_first = m_unsure[i];
    m_haveSecond = i >= from + 2;
    if (m_haveSecond)
        m_second = m_unsure[i - 1];
    m_unsure.clear();
    m_tallied = 0;
    m_inStep = true;
    if (m_heldTold)
        m_notices << QStringLiteral("INT frames held back after a possible loss are in order again");
    m_heldTold = false;
}

namespace {
// Bounds of the gap between two reports in a row.
qint64 gapAtMost(qint64 earlierLo, qint64 laterHi)
{
    return laterHi - earlierLo;
}
} // namespace

bool IntFrames::vote(const Seen &a, const Seen &b)
{
    // m_second ended the frame before a; a and b are this frame.
    const qint64 interMost = gapAtMost(m_second.lo, a.hi);
    const qint64 interLeast = a.quiet;
    const qint64 intraMost = gapAtMost(a.lo, b.hi);
    const qint64 intraLeast = b.quiet;
    Rhythm kind = Rhythm::Unknown;
    if (intraMost + WanderUs < interLeast)
        kind = Rhythm::HalvesClose;
    else if (interMost + WanderUs < intraLeast)
        kind = Rhythm::FramesClose;
    // A frame whose gaps go against the rhythm of the frames before was put
    // together from two (a report lost on the way) or the rhythm changed:
    // either way it is not handed out, and the order is no longer trusted.
    const Rhythm before = rhythm(b.hi);
    m_votes.push_back({kind, b.hi});
    if (kind != Rhythm::Unknown && before != Rhythm::Unknown && kind != before) {
        const bool learntBeforeQuiet =
            m_anchorUs <= a.lo &&
            std::none_of(m_votes.begin(), m_votes.end() - 1, [&](const Vote &v) {
                return v.kind == before && v.us >= m_anchorUs;
            });
        if (learntBeforeQuiet) {
            // A quiet placed the frames since it, and no frame since agreed
            // with the rhythm learnt before it: that rhythm came from frames
            // torn by a loss no reader sees, or the module changed its pace
            // while the finger was up. The quiet outweighs it.
            m_votes.clear();
            m_votes.push_back({kind, b.hi});
            return true;
        }
        m_ready.pop_back();
        doubt();
        return false;
    }
    while (m_votes.size() > size_t(RhythmFrames))
        m_votes.pop_front();
    return true;
}

IntFrames::Rhythm IntFrames::rhythm(qint64 nowUs) const
{
    int halves = 0;
    int frames = 0;
    qint64 latest = LongAgo;
    for (const Vote &v : m_votes) {
        if (v.kind == Rhythm::Unknown)
            continue;
        (v.kind == Rhythm::HalvesClose ? halves : frames) += 1;
        latest = v.us;
    }
    if (nowUs - latest > RhythmAgeUs)
        return Rhythm::Unknown;
    if (halves >= 2 && frames == 0)
        return Rhythm::HalvesClose;
    if (frames >= 2 && halves == 0)
        return Rhythm::FramesClose;
    return Rhythm::Unknown;
}

void IntFrames::placeByRhythm()
{
    const size_t n = m_unsure.size();
    if (n < 3)
        return;
    const Rhythm r = rhythm(m_unsure.back().hi);
    // Votes for the parity of the reports that open frames: each pair of
    // gaps in a row whose bounds tell which is the smaller. Counted once per
    // report while the rhythm stays, so a long stroke costs no more per report.
    if (r != m_tallyRhythm) {
        m_tallyRhythm = r;
        m_tallied = 0;
    }
    if (m_tallied == 0) {
        m_tally[0] = m_tally[1] = 0;
        m_tallied = 2;
    }
    for (size_t i = m_tallied; i < n; ++i) {
        const Seen &a = m_unsure[i - 2];
        const Seen &b = m_unsure[i - 1];
        const Seen &c = m_unsure[i];
        const qint64 abMost = gapAtMost(a.lo, b.hi), abLeast = b.quiet;
        const qint64 bcMost = gapAtMost(b.lo, c.hi), bcLeast = c.quiet;
        size_t smallerStarts;
        qint64 largerLeast;
        if (abMost + WanderUs < bcLeast) {
            smallerStarts = i - 2;
            largerLeast = bcLeast;
        } else if (bcMost + WanderUs < abLeast) {
            smallerStarts = i - 1;
            largerLeast = abLeast;
        } else {
            continue;
        }
        // Without a rhythm learnt, only a gap too long for a frame's halves
        // lies between frames (unequal gaps are not an even spread).
        if (r == Rhythm::Unknown && largerLeast <= HalvesApartUs)
            continue;
        const size_t opens = r == Rhythm::FramesClose ? smallerStarts + 1 : smallerStarts;
        ++m_tally[opens % 2];
    }
    m_tallied = n;
    if (m_tally[0] > 0 && m_tally[1] > 0) {
        // The rhythm has changed: only a quiet places the reports now.
        m_votes.clear();
        return;
    }
    for (size_t p = 0; p < 2; ++p) {
        if (m_tally[p] >= 2) {
            placeUnsure(p);
            return;
        }
    }
}

} // namespace qvx::bridge
