#include "bridge/intframes.h"

#include "bridge/link.h"
#include "platform/clock.h"
#include "platform/hid/hid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

// Every report of an interrupt frame has the same kind (0x01): only the
// order of the reports tells a frame's first half from its second, and the
// order holds while no report was lost. A report can be lost only when the
// queue ran full (a sweep of it finds it at its depth), when somebody else
// read the link, or before our first read (a stream already running); an
// error answer or a report of an unknown kind may have taken a half's place
// or come beside. Acknowledges and data answers only answer requests, so
// they come beside, as does an error answering the reader's own start. A
// reader that starts the module's reports itself first watches the queue
// stay empty for a quiet (settle()): then no stream runs and the first
// report after the start opens a frame.
//
// Each of these is a doubt. The reports after it form a run, held back
// until evidence says which of them open frames; a later doubt closes the
// run, which is kept, not thrown away. The evidence:
//  - a quiet of QuietUs after a report ends a frame: the run before it is
//    counted back from its end;
//  - the module's rhythm. A bridge sends a frame's halves closer together
//    than its frames, or the other way round, and a reader that waits for
//    each report knows when it came, as near as its wake-ups allow. Two
//    gaps in a row compared vote for which report opens a frame. The frames
//    in order teach which way the rhythm goes, the usual size of each kind
//    of gap, and how often a comparison misleads on this machine, and so
//    how many votes are enough; the rhythm is kept across lifts. Two
//    reports found alone together came within one late wake-up: where the
//    frames in order show that only the closer kind of gap ever comes so,
//    that gap is known too, and its comparisons are weighed on their own.
//  - with no rhythm learnt yet, what bridges send: gaps that mostly run
//    longer than a frame's halves ever lie apart, and than twice the
//    others, lie between frames. What they placed shows the rhythm that
//    then watches the frames in order.
// A run whose votes turn lost a report that no reader sees where they turn:
// it is placed in stretches, never counted across a turn. In order, the
// rhythm watches every frame: a pair whose gaps go against it is held again
// as a new run, with the pairs before it that waited for its verdict. A
// stretch that nothing places is dropped whole when what follows it goes
// out, and the user is told.

namespace qvx::bridge {

using platform::Clock;

namespace {
constexpr qint64 LongAgo = std::numeric_limits<qint64>::min() / 4;
// Log odds a run's votes need to place it (about one in 160,000 against),
// and the most one comparison may weigh, since an outlier gap misleads two.
constexpr double PlaceAt = 12.0;
constexpr double WeightMost = 4.0;
// Log odds against the order that hold a frame in step back: three clear
// mismatches at least (four where one weighs less), as one late wake-up
// misleads the two comparisons beside it.
constexpr double VetoAt = 10.0;
// A rhythm whose comparisons mislead more often than this tells nothing:
// evenly spread halves, or wake-ups as late as the gaps are long.
constexpr double MisledMost = 0.15;
// A rhythm this seldom misled was timed closely enough to judge its gaps'
// sizes by what bridges send.
constexpr double PreciseMisled = 0.05;
// Gaps of each kind a stretch needs before its halves' gap is judged.
constexpr size_t FitsLeast = 3;
// Timed gaps of each kind that show what bridges send, with no rhythm learnt.
constexpr size_t BridgesLeast = 8;
// Timed gaps a run too short for its votes needs, every one of its kind.
constexpr size_t GapsLeast = 2;
// Turns of the votes looked for in one run: reports lost unseen this often.
constexpr size_t MostTurns = 4;
// A stretch this short that a turn bounds needs twice the votes: misled
// votes come together more often than reports are lost unseen.
constexpr size_t TurnShort = 16;
// The comparisons against the order that a report lost unseen explains.
constexpr size_t VetoComparisons = 4;
// What a gap's size weighs against the order where no comparison is
// weighed yet, but the sizes of the two kinds of gap hardly ever overlap.
constexpr double SizeWeight = 2.0;
constexpr qint64 SizesApartUs = 8000;
// Reports a pair waits for at most while the rhythm has something against
// the order: a veto comes by the third report after a torn pair.
constexpr int PendingReports = 4;
// Comparisons in step that must follow one before it is learnt.
constexpr size_t ConfirmAfter = 4;
// Gaps of the wider kind of which none came with the one before, for such
// reports to tell where they stand: a period that drifts, or wake-ups that
// grow late, end it at once.
constexpr size_t WithSamples = 256;
// Without a rhythm learnt, a stretch that a quiet does not place needs this
// many votes, this many agreeing in ten.
constexpr int UnlearntVotes = 8;
constexpr int UnlearntAgreeIn10 = 9;
} // namespace

namespace {
// Halves that usually lie this far apart, with frames this close, were
// paired wrongly: no bridge sends a frame's halves farther apart than it
// can, nor spreads them much farther apart than its frames. Medians, which
// a late wake-up moves little.
bool noBridge(qint64 halvesUs, qint64 framesUs)
{
    return halvesUs > IntFrames::HalvesApartUs && halvesUs > 2 * framesUs + IntFrames::TieUs;
}

// A gap nearer to one kind's than to the other's, by more than a tie.
bool like(qint64 gap, qint64 kind, qint64 other)
{
    return std::abs(gap - kind) + IntFrames::TieUs < std::abs(gap - other);
}

// The latest `most` values only.
template <typename T>
void keepLatest(std::deque<T> &kept, T value, size_t most)
{
    kept.push_back(value);
    if (kept.size() > most)
        kept.pop_front();
}

qint64 median(std::vector<qint64> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}
} // namespace

bool IntFrames::Rhythm::sized() const
{
    return m_halvesUs.size() >= RhythmLeast / 3 && !impossible();
}

bool IntFrames::Rhythm::distinct() const
{
    if (m_halvesUs.size() < RhythmLeast / 3)
        return false;
    auto at = [](std::vector<qint64> v, size_t tenths) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() * tenths / 10), v.end());
        return v[v.size() * tenths / 10];
    };
    const std::vector<qint64> h(m_halvesUs.begin(), m_halvesUs.end());
    const std::vector<qint64> f(m_framesUs.begin(), m_framesUs.end());
    return at(h, 8) + TieUs < at(f, 2) || at(f, 8) + TieUs < at(h, 2);
}

bool IntFrames::Rhythm::leaning() const
{
    const auto halves = std::count(m_seen.begin(), m_seen.end(), true);
    return m_seen.size() >= RhythmLeast / 3 &&
           (halves == 0 || size_t(halves) == m_seen.size()) && !impossible();
}

double IntFrames::Rhythm::leaningWeight() const
{
    // As often misled as the rule of succession guesses from so few.
    return std::min(WeightMost, std::log(double(m_seen.size() + 1)));
}

bool IntFrames::Rhythm::impossible() const
{
    // Late wake-ups skew the sizes of the gaps a reader times, by a few
    // milliseconds: halves just beyond what bridges send count only where
    // the comparisons show the reader woke on time.
    return m_halvesUs.size() >= RhythmLeast / 3 && noBridge(m_halvesMedianUs, m_framesMedianUs) &&
           (m_misled <= PreciseMisled || m_halvesMedianUs > 2 * HalvesApartUs);
}

void IntFrames::Rhythm::learn(bool halvesSmaller, qint64 halvesUs, qint64 framesUs)
{
    keepLatest(m_seen, halvesSmaller, RhythmSamples);
    keepLatest(m_halvesUs, halvesUs, RhythmSamples);
    keepLatest(m_framesUs, framesUs, RhythmSamples);
    m_halvesMedianUs = median({m_halvesUs.begin(), m_halvesUs.end()});
    m_framesMedianUs = median({m_framesUs.begin(), m_framesUs.end()});
    update();
}

void IntFrames::Rhythm::learnWith(bool halvesSmaller)
{
    keepLatest(m_seenWith, halvesSmaller, RhythmSamples);
    update();
}

void IntFrames::Rhythm::update()
{
    const auto n = qint64(m_seen.size());
    const auto halves = qint64(std::count(m_seen.begin(), m_seen.end(), true));
    const auto nWith = qint64(m_seenWith.size());
    const auto halvesWith = qint64(std::count(m_seenWith.begin(), m_seenWith.end(), true));
    const qint64 all = n + nWith;
    const qint64 allHalves = halves + halvesWith;
    m_direction = 2 * allHalves > all ? 1 : 2 * allHalves < all ? -1 : 0;
    // Misled: the comparisons against the direction, as the rule of
    // succession counts them.
    auto misled = [&](qint64 count, qint64 ofHalves) {
        const qint64 against = m_direction >= 0 ? count - ofHalves : ofHalves;
        return double(against + 1) / double(count + 2);
    };
    m_misled = misled(n, halves);
    m_misledWith = misled(nWith, halvesWith);
    weigh();
}

double IntFrames::Rhythm::unit() const
{
    if (m_weight > 0 && m_weightWith > 0)
        return std::min(m_weight, m_weightWith);
    return std::max(m_weight, m_weightWith);
}

int IntFrames::Rhythm::votes(bool timed) const
{
    const double w = timed ? m_weight : m_weightWith;
    return w > 0 ? std::max(1, int(std::lround(w / unit()))) : 0;
}

void IntFrames::Rhythm::cameWith(bool with, bool endsFrame)
{
    keepLatest(endsFrame ? m_withinWith : m_betweenWith, with, WithSamples);
}

bool IntFrames::Rhythm::withTells() const
{
    // The wider kind of gap: a reader that wakes later than that makes
    // reports come together across either kind.
    const std::deque<bool> &wider = m_direction > 0 ? m_betweenWith : m_withinWith;
    return m_direction != 0 && wider.size() >= WithSamples &&
           std::none_of(wider.begin(), wider.end(), [](bool with) { return with; });
}

void IntFrames::Rhythm::check(bool agrees)
{
    keepLatest(m_latest, agrees, size_t(RhythmLatest));
    weigh();
}

void IntFrames::Rhythm::explained()
{
    for (size_t i = 0, n = 0; i < m_latest.size() && n < VetoComparisons; ++i) {
        bool &agrees = m_latest[m_latest.size() - 1 - i];
        if (!agrees) {
            agrees = true;
            ++n;
        }
    }
    weigh();
}

void IntFrames::Rhythm::weigh()
{
    const auto n = qint64(m_seen.size());
    // The latest comparisons in step count again on their own, those that
    // held frames back too: a rhythm that turns with the period, or
    // wake-ups that grow late, show there first.
    const auto against = qint64(std::count(m_latest.begin(), m_latest.end(), false));
    const double misled = std::max(m_misled, double(against) / double(4 * RhythmLatest));
    m_weight = size_t(n) >= RhythmLeast && m_direction != 0 && misled <= MisledMost
                   ? std::min(WeightMost, std::log((1 - misled) / misled))
                   : 0;
    m_weightWith = m_seenWith.size() >= RhythmLeast && m_direction != 0 &&
                           m_misledWith <= MisledMost
                       ? std::min(WeightMost, std::log((1 - m_misledWith) / m_misledWith))
                       : 0;
}

IntFrames::Got IntFrames::next(Link &link, Frame &frame, bool pairs, qint64 deadlineUs,
                               int attempts)
{
    Clock &clock = link.clock();
    if (!m_started) {
        // What waits already may be the middle of a running stream.
        m_started = true;
        m_taken = link.reportsTaken();
        m_emptyUs = LongAgo;
        m_lastAt = clock.monotonicUs();
        doubt(false);
    }
    if (link.reportsTaken() != m_taken) {
        // Somebody else took reports meanwhile: those read ahead are kept,
        // those after them may be gone.
        m_lostNext = true;
        m_taken = link.reportsTaken();
        m_lastAt = clock.monotonicUs(); // and none of them was quiet
    }
    for (;;) {
        // Pairs that waited as long as a veto needs go out, unless what
        // could veto them waits to be looked at.
        if (m_fetched.empty())
            releasePending(clock.monotonicUs());
        if (!m_ready.empty()) {
            frame = m_ready.front();
            m_ready.pop_front();
            return Got::Frame;
        }
        if (m_fetched.empty()) {
            // A pair waiting goes out when its time runs out, if nothing came.
            const qint64 until = m_pending.empty() ? deadlineUs : m_pending.front().untilUs + 1;
            const Got got = fetch(link, std::min(deadlineUs, until), attempts);
            m_taken = link.reportsTaken();
            if (got == Got::Failed)
                return got;
            if (got == Got::Nothing) {
                if (pairs && m_emptyUs - m_lastAt >= QuietUs) {
                    // Reports a full queue lost after the latest came before
                    // the quiet: it does not tell where the latest stood.
                    if (std::exchange(m_lostNext, false))
                        doubt(false);
                    quiet();
                }
                watchHold(clock.monotonicUs());
                if (!m_ready.empty())
                    continue;
                if (clock.monotonicUs() >= deadlineUs)
                    return Got::Nothing;
                continue;
            }
        }
        const Seen s = m_fetched.front();
        m_fetched.pop_front();
        const bool quietBefore = s.lo - m_lastAt >= QuietUs;
        m_lastAt = s.at;
        // A quiet ends the run where it came: after reports lost before the
        // look that saw it (a full queue, another reader), before any lost
        // since.
        if (s.lostEarly)
            doubt(false);
        if (pairs && quietBefore)
            quiet();
        if (s.lostBefore && !s.lostEarly)
            doubt(false);
        if (s.report[1] != ReplyKind::Interrupt) {
            // A report that came with this one came with no frame's.
            if (!m_fetched.empty())
                m_fetched.front().behind = false;
            // Acknowledges and data answer requests: they only ever come
            // beside the frames. So does an error answering the start.
            const int marker = CheckReportMarker(s.report);
            const bool answer = marker == MarkerAck ||
                                (marker == MarkerOther && s.report[1] == ReplyKind::Data);
            if (m_answersDue > 0 && (marker == MarkerAck || marker == MarkerError))
                --m_answersDue;
            else if (!answer)
                doubt(true);
            return Got::Other;
        }
        // The answers to the start come before the frames it starts.
        m_answersDue = 0;
        if (!pairs) {
            std::copy_n(s.report.begin() + 2, HalfBytes, frame.begin());
            return Got::Frame;
        }
        take(s);
        watchHold(s.at);
    }
}

bool IntFrames::settle(Link &link, qint64 deadlineUs, int attempts)
{
    Clock &clock = link.clock();
    m_started = true;
    m_fetched.clear();
    m_ready.clear();
    m_pending.clear();
    m_lostNext = false;
    m_emptyUs = LongAgo;
    m_lastAt = clock.monotonicUs();
    doubt(false);
    for (;;) {
        const Got got = fetch(link, deadlineUs, attempts);
        m_taken = link.reportsTaken();
        if (got == Got::Failed)
            return false;
        if (got == Got::Frame) {
            // A stream runs already: what it sent before the start is not ours.
            m_lastAt = m_fetched.back().at;
            m_fetched.clear();
            m_lostNext = false;
            continue;
        }
        if (m_emptyUs - m_lastAt >= QuietUs) {
            quiet();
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
    bool waited = false;
    if (st == ReadStatus::TimedOut) {
        m_emptyUs = std::max(m_emptyUs, before);
        const qint64 left = deadlineUs - clock.monotonicUs();
        if (left <= 0)
            return Got::Nothing;
        // A wait wakes when the report comes, which is what tells the
        // rhythm; it is kept short while a stream may be on, so that a quiet
        // shows.
        const bool streaming = m_emptyUs - m_lastAt < QuietUs;
        const int waitMs = int(std::clamp<qint64>(left / 1000, 1, streaming ? WaitMs : 1000));
        before = clock.monotonicUs();
        st = link.read(r, waitMs, attempts);
        if (st == ReadStatus::TimedOut) {
            // Empty when the wait ran out, not when this thread ran again: a
            // report may have come while it was held off the processor.
            m_emptyUs = std::max(m_emptyUs,
                                 std::min(clock.monotonicUs(), before + qint64(waitMs) * 1000));
            return Got::Nothing;
        }
        waited = true;
    }
    if (st == ReadStatus::Failed)
        return Got::Failed;
    // Sweep the queue before any of it is used, so that one it may have cut
    // is known first.
    const qint64 lo = m_emptyUs;
    const qint64 at = clock.monotonicUs();
    m_fetched.push_back({r, lo, at, waited || at - lo <= TimedUs, m_lostNext, false, m_lostNext});
    m_lostNext = false;
    const size_t first = m_fetched.size() - 1;
    const platform::HidDevice::InputQueue queue = link.device().inputQueue();
    const size_t depth = size_t(std::max(queue.reports, 1));
    for (;;) {
        if (m_fetched.size() - first >= 4 * depth) {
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
        // Behind another: it came after that one, when is not known (a gap
        // of nothing would favour halves sent together).
        m_fetched.push_back({r, lo, clock.monotonicUs(), false, false, true});
    }
    // A full queue drops the newest reports or the oldest; either way a
    // report can be missing only where the queue held `reports` untaken
    // ones, counted from the latest look that found it empty.
    const size_t swept = m_fetched.size() - first;
    if (swept > 2) {
        // More came together than one frame sends at once: the reader was
        // held up, and when even the first came is not known.
        m_fetched[first].timed = false;
        for (size_t i = first + 1; i < m_fetched.size(); ++i)
            m_fetched[i].behind = false;
    } else if (swept == 2 && !m_fetched[first].timed) {
        // Two that came while nobody waited: not within one wake-up.
        m_fetched[first + 1].behind = false;
    }
    if (swept >= depth) {
        if (queue.dropsNewest) {
            for (size_t i = first + depth; i < m_fetched.size(); ++i)
                m_fetched[i].lostBefore = true;
            m_lostNext = true;
        } else {
            for (size_t i = first; i + depth <= m_fetched.size(); ++i)
                m_fetched[i].lostBefore = true;
        }
    }
    return Got::Frame;
}

void IntFrames::take(const Seen &s)
{
    if (m_state == State::InStep) {
        takeInStep(s);
        return;
    }
    hold(s);
}

void IntFrames::takeInStep(const Seen &s)
{
    // A pair waits for the reports a veto needs, no more.
    for (Pending &pair : m_pending)
        ++pair.after;
    releasePending(std::numeric_limits<qint64>::min());
    const bool completes = m_haveFirst;
    m_recent.push_back(s);
    if (m_recent.size() > 3)
        m_recent.erase(m_recent.begin());
    const size_t k = m_recent.size();
    // Whether it came with the one before, learnt as comparisons are: once
    // a few more reports did not veto its place.
    if (k >= 2 && (s.timed || s.behind))
        m_unconfirmedWith.push_back({s.behind, completes});
    if (m_unconfirmedWith.size() > 2 * ConfirmAfter) {
        m_rhythm.cameWith(m_unconfirmedWith.front().with, m_unconfirmedWith.front().endsFrame);
        m_unconfirmedWith.pop_front();
    }
    // What the rhythm says of this report's place: the size of the gap
    // before it, and that gap compared with the one before.
    int size = 0;
    if (k >= 2 && known(m_recent[k - 2]) && known(s) && m_rhythm.sized()) {
        const qint64 gap = s.at - m_recent[k - 2].at;
        const qint64 kind = completes ? m_rhythm.halvesUs() : m_rhythm.framesUs();
        const qint64 other = completes ? m_rhythm.framesUs() : m_rhythm.halvesUs();
        size = like(gap, kind, other) ? 1 : like(gap, other, kind) ? -1 : 0;
    }
    // Too few comparisons to weigh one, but all agreeing, with gaps that
    // no bridge sends the other way round: the reader's own wake-ups would
    // not make those.
    const bool leaning = m_rhythm.leaning() &&
                         noBridge(m_rhythm.framesUs(), m_rhythm.halvesUs());
    int order = 0;
    bool timedVote = k >= 2 && m_recent[k - 2].timed && s.timed;
    if (k == 3) {
        if (const int c = compare(m_recent, 0); c != 0) {
            const bool halvesSmaller = completes ? c < 0 : c > 0;
            const qint64 first = m_recent[1].at - m_recent[0].at;
            const qint64 second = s.at - m_recent[1].at;
            // Comparisons of timed reports, and those with a report that came
            // with another, mislead as often as the reader wakes late, each
            // kind on its own: the rhythm weighs them apart.
            const bool timed = std::all_of(m_recent.begin(), m_recent.end(),
                                           [](const Seen &r) { return r.timed; });
            timedVote = timed;
            // Once mismatches began the rhythm goes on judging, though
            // they may have made it doubt itself.
            if (m_rhythm.known() || leaning || (m_against > 0 && m_rhythm.direction() != 0)) {
                order = halvesSmaller == (m_rhythm.direction() > 0) ? 1 : -1;
                if (timed)
                    m_rhythm.check(order > 0);
            }
            // Learnt only once a few more comparisons did not veto it: the
            // pairs before a veto may be torn already.
            m_unconfirmed.push_back({halvesSmaller, completes ? second : first,
                                     completes ? first : second, timed});
            if (m_unconfirmed.size() > ConfirmAfter) {
                const Sample &oldest = m_unconfirmed.front();
                if (oldest.timed)
                    m_rhythm.learn(oldest.halvesSmaller, oldest.halvesUs, oldest.framesUs);
                else
                    m_rhythm.learnWith(oldest.halvesSmaller);
                m_unconfirmed.pop_front();
                if (m_rhythm.impossible()) {
                    // Pairs no bridge sends: they were paired across a report
                    // lost unseen before any rhythm could tell, and what they
                    // taught is forgotten.
                    m_rhythm = Rhythm{};
                    veto(completes, s);
                    return;
                }
            }
        }
    }
    // Only a gap the size of the other kind counts against the order: a
    // rhythm that turns with the period keeps its halves' gap. Where no
    // comparison tells, a size alone does only if the two kinds lie so far
    // apart that no late wake-up makes one look like the other.
    const bool apart = std::abs(m_rhythm.framesUs() - m_rhythm.halvesUs()) >= SizesApartUs;
    const bool against = size < 0 && (order < 0 || (order == 0 && apart));
    if (order == 0 && !apart)
        size = 0;
    if (against || size > 0 || order > 0) {
        // Weighed as before the mismatches began: those of a torn pair must
        // not silence the rhythm that saw them.
        if (m_against == 0) {
            m_againstWeight = m_rhythm.known()     ? m_rhythm.weight()
                              : leaning             ? m_rhythm.leaningWeight()
                              : m_rhythm.distinct() ? SizeWeight
                                                    : 0;
            m_againstWeightWith = m_rhythm.known() ? m_rhythm.weightWith() : 0;
        }
        const double w = timedVote ? m_againstWeight : m_againstWeightWith;
        m_against = against ? m_against + w : std::max(0.0, m_against - w);
        if (m_against == 0)
            releasePending();
        if (m_against >= VetoAt && w > 0) {
            veto(completes, s);
            return;
        }
    }
    if (completes) {
        // While the rhythm has something against the order, or the pair's
        // gap looks the other kind's (the comparison across a report lost
        // unseen may agree by chance), the pair waits for the next frame if
        // that may bring a veto: then it is placed anew, not torn. It waits
        // a period: the latest, or the rhythm's where a lift came between.
        const qint64 period =
            std::min(s.at - m_lastSecondAt, m_rhythm.halvesUs() + m_rhythm.framesUs());
        m_lastSecondAt = s.at;
        const double w = m_against > 0 ? std::max(m_againstWeight, m_againstWeightWith)
                         : m_rhythm.known() ? std::max(m_rhythm.weight(), m_rhythm.weightWith())
                                            : 0;
        if (!m_pending.empty() || (m_against > 0 && m_against + 2 * w >= VetoAt) ||
            (size < 0 && 3 * w >= VetoAt)) {
            const qint64 came = s.timed ? s.at : s.lo;
            m_pending.push_back({m_recent[k - 2], s, came + period + TieUs});
        } else {
            pushFrame(m_recent[k - 2], s);
        }
        m_haveFirst = false;
    } else {
        m_haveFirst = true;
    }
}

void IntFrames::veto(bool completes, const Seen &s)
{
    // A report was lost on the way, unseen: the pair (or the report opening
    // one) is held again, to be placed anew.
    Run run;
    for (const Pending &pair : std::exchange(m_pending, {}))
        run.reports.insert(run.reports.end(), {pair.first, pair.second});
    if (completes)
        run.reports.push_back(m_recent[1]);
    run.reports.push_back(s);
    run.vetoed = true;
    m_unconfirmed.clear();
    m_unconfirmedWith.clear();
    holdFrom(std::move(run));
}

void IntFrames::holdFrom(Run run)
{
    m_state = State::Holding;
    m_open = std::move(run);
    // A run held again comes with reports of its own: their votes count.
    m_open.phase = phaseOf(m_open.reports);
    m_recent.clear();
    m_haveFirst = false;
    m_against = 0;
    heldChanged();
}

void IntFrames::hold(const Seen &s)
{
    std::vector<Seen> &r = m_open.reports;
    r.push_back(s);
    // A stream never placed is not kept without end; dropping an even count
    // keeps the order.
    if (r.size() > HoldReports) {
        r.erase(r.begin(), r.begin() + HoldReports / 2);
        m_open.carries = false;
        dropReports(HoldReports / 2);
        m_open.phase = phaseOf(r);
        m_open.judgedAt = 0;
    } else if (r.size() >= 3) {
        const size_t i = r.size() - 3;
        m_open.phase += compare(r, i) * (i % 2 == 0 ? 1 : -1) * votesOf(r, i);
    }
    tryPlaceOpen();
}

void IntFrames::doubt(bool carryFirst)
{
    releasePending();
    Run run;
    if (m_state == State::InStep && carryFirst && m_haveFirst) {
        // If the other report took its second half's place, the next report
        // opens a frame; if it came beside, the next ends this one.
        run.carries = true;
        run.carried = m_recent.back();
    }
    if (m_state == State::Holding && m_open.size() > 0) {
        m_closed.push_back(std::move(m_open));
        finishClosed(false);
    }
    holdFrom(std::move(run));
}

void IntFrames::quiet()
{
    if (m_state == State::InStep && !m_pending.empty()) {
        // The quiet ends a frame: with a first half in hand the order went
        // wrong since the pairs waiting; they are counted back from it.
        if (m_haveFirst) {
            Run run;
            for (const Pending &pair : std::exchange(m_pending, {}))
                run.reports.insert(run.reports.end(), {pair.first, pair.second});
            run.reports.push_back(m_recent.back());
            run.vetoed = true;
            holdFrom(std::move(run));
        } else {
            releasePending();
        }
    }
    if (m_state == State::Holding) {
        const Run run = std::move(m_open);
        m_open = Run{};
        const std::vector<Seen> &r = run.reports;
        // The latest report ended a frame: counted back from it. What that
        // shows of the rhythm may place the runs closed before.
        const int anchor = int(r.size() % 2);
        const std::vector<Stretch> parts = stretches(r, anchor);
        const Stretch &last = parts.back();
        if (run.vetoed && parts.front().opens == 1)
            m_rhythm.explained();
        if (last.opens == anchor)
            learnFrom(r, last.from, last.to, anchor);
        finishClosed(true);
        emitRun(run, parts, false);
        heldChanged();
    }
    m_state = State::InStep;
    m_recent.clear();
    m_haveFirst = false;
    m_against = 0;
}

int IntFrames::votesOf(const std::vector<Seen> &r, size_t i) const
{
    // Before any rhythm, every comparison counts once.
    if (!m_rhythm.known())
        return 1;
    return m_rhythm.votes(r[i].timed && r[i + 1].timed && r[i + 2].timed);
}

bool IntFrames::known(const Seen &s) const
{
    return s.timed || (s.behind && m_rhythm.withTells());
}

int IntFrames::compare(const std::vector<Seen> &r, size_t i) const
{
    const Seen &a = r[i];
    const Seen &b = r[i + 1];
    const Seen &c = r[i + 2];
    if (!known(a) || !known(b) || !known(c))
        return 0;
    const qint64 first = b.at - a.at;
    const qint64 second = c.at - b.at;
    return first + TieUs < second ? 1 : second + TieUs < first ? -1 : 0;
}

int IntFrames::phaseOf(const std::vector<Seen> &r) const
{
    const std::vector<int> p = phases(r);
    return std::accumulate(p.begin(), p.end(), 0);
}

std::vector<int> IntFrames::phases(const std::vector<Seen> &r) const
{
    // Comparison i says gap i is the smaller (+1): report i opens a frame if
    // halves come closer; so its vote for report 0's parity flips with i.
    std::vector<int> p;
    for (size_t i = 0; i + 2 < r.size(); ++i)
        p.push_back(compare(r, i) * (i % 2 == 0 ? 1 : -1) * votesOf(r, i));
    return p;
}

std::vector<IntFrames::Stretch> IntFrames::stretches(const std::vector<Seen> &r, int anchor,
                                                     double scale) const
{
    const size_t n = r.size();
    const std::vector<int> p = phases(r);
    // sums[k]: the phase votes of comparisons before k; votes[k] how many.
    std::vector<int> sums(p.size() + 1, 0);
    std::vector<int> votes(p.size() + 1, 0);
    for (size_t i = 0; i < p.size(); ++i) {
        sums[i + 1] = sums[i] + p[i];
        votes[i + 1] = votes[i] + (p[i] != 0 ? 1 : 0);
    }
    // The comparisons wholly inside reports [from, to).
    auto sum = [&](size_t from, size_t to) {
        return to >= from + 3 ? sums[to - 2] - sums[from] : 0;
    };
    auto count = [&](size_t from, size_t to) {
        return to >= from + 3 ? votes[to - 2] - votes[from] : 0;
    };
    const double w = m_rhythm.unit();
    // A rhythm seen in too few frames to weigh a vote, all agreeing, places
    // what as many votes place as with no rhythm, and gives their direction.
    const bool leaning = m_rhythm.known() || m_rhythm.leaning();
    // A stretch its votes make sure of, with `times` as many votes.
    auto sure = [&](size_t from, size_t to, int times = 1) {
        const int s = std::abs(sum(from, to));
        if (m_rhythm.known()) {
            // Votes that disagree far more often than the rhythm misleads
            // come from something else than the rhythm. Reports held after a
            // doubt mislead more often than the frames in step it learnt
            // from: three times as often still counts.
            const int c = count(from, to);
            const double disagree = (c - s) / 2.0;
            return double(s) * w >= times * scale * PlaceAt &&
                   disagree <= 3 * m_rhythm.misled() * c + 2;
        }
        const int c = count(from, to);
        return c >= times * UnlearntVotes && 10 * (c + s) / 2 >= UnlearntAgreeIn10 * c;
    };
    // The phase a stretch's votes give, as the index opening its frames.
    auto opensBy = [&](size_t from, size_t to, int direction) {
        const int s = sum(from, to) * direction;
        const int opens = s > 0 ? 0 : s < 0 ? 1 : -1;
        // Votes whose pairs' halves lie further apart than the module's
        // (its rhythm turned, at a period where frames come as close):
        // they tell nothing.
        return opens >= 0 && leaning && !fits(r, from, to, opens) ? -1 : opens;
    };

    // Where the votes turn (reports lost unseen): the phases split into
    // stretches of one sign each, alternating, so that the votes agreeing
    // with their stretch, less a cost for each turn, are most. A turn costs
    // what two placements need, so that a few votes misled together make none.
    const double turnCost =
        m_rhythm.known() ? 2 * PlaceAt / std::max(w, 1.0) : double(2 * UnlearntVotes);
    std::vector<size_t> bounds{0};
    if (!p.empty()) {
        // best[s]: the best score of the phases so far ending with sign s
        // (0: +, 1: -); from[i][s]: whether phase i's stretch turned there.
        double best[2] = {double(p[0]), double(-p[0])};
        std::vector<std::array<bool, 2>> turned(p.size(), {false, false});
        for (size_t i = 1; i < p.size(); ++i) {
            double next[2];
            for (int sign = 0; sign < 2; ++sign) {
                const double stay = best[sign];
                const double change = best[1 - sign] - turnCost;
                turned[i][size_t(sign)] = change > stay;
                next[sign] = std::max(stay, change) + (sign == 0 ? p[i] : -p[i]);
            }
            best[0] = next[0];
            best[1] = next[1];
        }
        int sign = best[0] >= best[1] ? 0 : 1;
        std::vector<size_t> turns;
        for (size_t i = p.size() - 1; i > 0; --i) {
            if (turned[i][size_t(sign)]) {
                // Comparison i is the first of the new stretch; the report
                // between its gaps is the first whose place changed.
                turns.push_back(i + 1);
                sign = 1 - sign;
            }
        }
        std::reverse(turns.begin(), turns.end());
        for (const size_t t : turns) {
            if (turns.size() <= MostTurns && t > bounds.back() && t < n)
                bounds.push_back(t);
        }
        // A stretch its own votes do not make sure of joins the next.
        for (size_t k = 1; k < bounds.size();) {
            const size_t to = k + 1 < bounds.size() ? bounds[k + 1] : n;
            auto turnSure = [&](size_t from, size_t until) {
                return sure(from, until, until - from < TurnShort ? 2 : 1);
            };
            if (!turnSure(bounds[k - 1], bounds[k]) || !turnSure(bounds[k], to))
                bounds.erase(bounds.begin() + ptrdiff_t(k));
            else
                ++k;
        }
    }
    bounds.push_back(n);
    const size_t split = bounds.size() > 2 ? bounds[bounds.size() - 2] : 0;
    // Every stretch before the last, by its own votes.
    auto before = [&](int direction) {
        std::vector<Stretch> parts;
        for (size_t k = 0; k + 2 < bounds.size(); ++k) {
            const size_t from = bounds[k];
            const size_t to = bounds[k + 1];
            parts.push_back({from, to, direction != 0 ? opensBy(from, to, direction) : -1});
        }
        return parts;
    };

    if (anchor >= 0) {
        // The quiet places the stretch before it, unless that makes frames
        // no bridge sends: a run of reports lost unseen looked like a quiet.
        // The rhythm's direction is the module's, or what that stretch shows.
        if (!m_rhythm.known() && impossible(r, split, n, anchor))
            anchor = 1 - anchor;
        const int tail = sum(split, n);
        int direction = m_rhythm.known() ? m_rhythm.direction() : 0;
        if (direction == 0 && tail != 0)
            direction = (tail > 0) == (anchor == 0) ? 1 : -1;
        if (split == 0) {
            // Votes sure against the count from the end: a report lost
            // unseen near the end, after which too little came to show it.
            // Votes that tell nothing leave the count from the end.
            const int by = m_rhythm.known() && sure(0, n) ? opensBy(0, n, direction) : -1;
            return {{0, n, by >= 0 ? by : anchor}};
        }
        std::vector<Stretch> parts = before(direction);
        // A turn of the votes is a report lost only if the stretch before,
        // placed as they say, clearly keeps the halves' gap of the stretch
        // after; else the rhythm turned with the period (halves the same,
        // frames coming closer or further) and the count from the end holds.
        for (const Stretch &part : parts) {
            if (part.opens >= 0 && !sameHalves(r, part, {split, n, anchor}))
                return {{0, n, anchor}};
        }
        parts.push_back({split, n, anchor});
        return parts;
    }
    if (!leaning)
        return {{0, n, m_rhythm.distinct() ? byGaps(r, 0, n) : byBridges(r, 0, n)}};
    const int direction = m_rhythm.direction();
    if (split == 0) {
        // Too short a run for its votes: the gaps the size of their kind.
        if (!sure(0, n))
            return {{0, n, byGaps(r, 0, n)}};
        return {{0, n, opensBy(0, n, direction)}};
    }
    std::vector<Stretch> parts = before(direction);
    parts.push_back({split, n, opensBy(split, n, direction)});
    return parts;
}

bool IntFrames::sameHalves(const std::vector<Seen> &r, const Stretch &a, const Stretch &b)
{
    // The halves' gap each stretch's placing gives, and the other one.
    auto gaps = [&](const Stretch &part, bool within) {
        std::vector<qint64> g;
        for (size_t i = part.from; i + 1 < part.to; ++i) {
            if (r[i].timed && r[i + 1].timed && (int(i % 2) == part.opens) == within)
                g.push_back(r[i + 1].at - r[i].at);
        }
        return g;
    };
    const std::vector<qint64> aHalves = gaps(a, true);
    const std::vector<qint64> aFrames = gaps(a, false);
    const std::vector<qint64> bHalves = gaps(b, true);
    if (aHalves.empty() || aFrames.empty() || bHalves.empty())
        return false;
    const qint64 halves = median(bHalves);
    return std::abs(median(aHalves) - halves) + TieUs < std::abs(median(aFrames) - halves);
}

int IntFrames::byBridges(const std::vector<Seen> &r, size_t from, size_t to)
{
    // Gaps at even and odd places of the run: one kind too long for a
    // frame's halves and far longer than the other lies between frames.
    // A report that came with a timed one, the two alone in the queue,
    // came at most a late wake-up after it: a gap of nothing, for this.
    std::vector<qint64> gaps[2];
    std::vector<std::pair<size_t, qint64>> timed; // place, gap
    for (size_t i = from; i + 1 < to; ++i) {
        if (r[i].timed && (r[i + 1].timed || r[i + 1].behind)) {
            const qint64 gap = r[i + 1].timed ? r[i + 1].at - r[i].at : 0;
            gaps[i % 2].push_back(gap);
            timed.push_back({i % 2, gap});
        }
    }
    if (gaps[0].size() < BridgesLeast || gaps[1].size() < BridgesLeast)
        return -1;
    const qint64 m[2] = {median(gaps[0]), median(gaps[1])};
    const size_t within = m[0] < m[1] ? 0 : 1;
    if (!noBridge(m[1 - within], m[within]))
        return -1;
    // Nearly every gap on its side of the middle, all through the run and
    // at its end: a report lost unseen would leave those after it on the
    // other side.
    const qint64 middle = (m[0] + m[1]) / 2;
    auto consistent = [&](size_t first) {
        size_t wrong = 0;
        for (size_t k = first; k < timed.size(); ++k)
            wrong += (timed[k].first == within) != (timed[k].second < middle) ? 1 : 0;
        return 10 * wrong <= timed.size() - first;
    };
    const bool lastFits = (timed.back().first == within) == (timed.back().second < middle);
    return lastFits && consistent(0) && consistent(timed.size() - 2 * BridgesLeast) ? int(within)
                                                                                   : -1;
}

int IntFrames::byGaps(const std::vector<Seen> &r, size_t from, size_t to) const
{
    const qint64 halves = m_rhythm.halvesUs();
    const qint64 frames = m_rhythm.framesUs();
    // For each index opening frames: gaps that look like their kind, and
    // those that look like the other.
    int agree[2] = {0, 0};
    int against[2] = {0, 0};
    for (size_t i = from; i + 1 < to; ++i) {
        if (!r[i].timed || !r[i + 1].timed)
            continue;
        const qint64 gap = r[i + 1].at - r[i].at;
        const bool h = like(gap, halves, frames);
        const bool f = like(gap, frames, halves);
        const int p = int(i % 2); // gap i lies within a frame if index p opens
        agree[p] += h;
        against[p] += f;
        agree[1 - p] += f;
        against[1 - p] += h;
    }
    for (int opens = 0; opens < 2; ++opens) {
        if (agree[opens] >= int(GapsLeast) && 10 * against[opens] <= agree[opens])
            return opens;
    }
    return -1;
}

bool IntFrames::fits(const std::vector<Seen> &r, size_t from, size_t to, int opens) const
{
    std::vector<qint64> gaps[2];
    for (size_t i = from; i + 1 < to; ++i) {
        if (r[i].timed && r[i + 1].timed)
            gaps[i % 2].push_back(r[i + 1].at - r[i].at);
    }
    if (gaps[0].empty() || gaps[1].empty())
        return false;
    const qint64 halves = m_rhythm.halvesUs();
    if (gaps[0].size() < FitsLeast || gaps[1].size() < FitsLeast) {
        // Too few for a median: every gap must look like its kind.
        const qint64 frames = m_rhythm.framesUs();
        return std::all_of(gaps[opens].begin(), gaps[opens].end(),
                           [&](qint64 g) { return like(g, halves, frames); }) &&
               std::all_of(gaps[1 - opens].begin(), gaps[1 - opens].end(),
                           [&](qint64 g) { return like(g, frames, halves); });
    }
    return std::abs(median(gaps[opens]) - halves) + TieUs <
           std::abs(median(gaps[1 - opens]) - halves);
}

bool IntFrames::impossible(const std::vector<Seen> &r, size_t from, size_t to, int opens)
{
    std::vector<qint64> halves;
    std::vector<qint64> frames;
    for (size_t i = from; i + 1 < to; ++i) {
        if (!r[i].timed || !r[i + 1].timed)
            continue;
        (int(i % 2) == opens ? halves : frames).push_back(r[i + 1].at - r[i].at);
    }
    if (halves.size() < RhythmLeast / 2 || frames.empty())
        return false;
    return noBridge(median(halves), median(frames));
}

void IntFrames::pairStretch(const std::vector<Seen> &r, size_t from, size_t to, int opens, bool live)
{
    if (from >= to)
        return;
    if (opens < 0) {
        dropReports(to - from);
        return;
    }
    size_t i = from;
    if (int(i % 2) != opens)
        ++i; // a second half whose first was not in the run
    for (; i + 1 < to; i += 2)
        pushFrame(r[i], r[i + 1]);
    if (i < to) {
        if (live && to == r.size()) {
            m_haveFirst = true;
            return;
        }
    }
}

void IntFrames::emitRun(const Run &run, const std::vector<Stretch> &parts, bool live)
{
    const std::vector<Seen> &r = run.reports;
    for (const Stretch &part : parts) {
        size_t from = part.from;
        if (from == 0 && run.carries && part.opens == 1 && !r.empty()) {
            // The doubt came beside: the carried first half has its second.
            pushFrame(run.carried, r[0]);
            from = 1;
        }
        pairStretch(r, from, part.to, part.opens, live);
    }
}

void IntFrames::finishClosed(bool force)
{
    while (!m_closed.empty()) {
        const Run &run = m_closed.front();
        const std::vector<Stretch> parts = stretches(run.reports, -1);
        const bool placed =
            std::all_of(parts.begin(), parts.end(), [](const Stretch &p) { return p.opens >= 0; });
        if (!placed && !force)
            return;
        // What the gaps placed teaches the rhythm, if it has not learnt yet.
        if (!m_rhythm.known() && parts.size() == 1 && parts.front().opens >= 0)
            learnFrom(run.reports, 0, run.reports.size(), parts.front().opens);
        emitRun(run, parts, false);
        m_closed.pop_front();
    }
}

void IntFrames::tryPlaceOpen()
{
    // The whole run's votes first: a stretch of them is judged (the whole
    // run again) only when they are enough, and again once it grew a quarter.
    const std::vector<Seen> &r = m_open.reports;
    // Placing a pair the rhythm held back otherwise than the order did
    // says a report was lost unseen, which is rarer than a vote misled:
    // that needs twice the votes.
    // Placing a pair held back in the order it had costs nothing if the
    // rhythm misled: that needs half the votes.
    const bool flips = m_open.vetoed && m_open.phase * m_rhythm.direction() < 0;
    const double votes = !m_open.vetoed ? 1 : flips ? 2 : 0.5;
    if (4 * r.size() < 5 * m_open.judgedAt)
        return;
    std::vector<Stretch> parts;
    if (m_rhythm.known()) {
        if (double(std::abs(m_open.phase)) * m_rhythm.unit() < votes * PlaceAt)
            return;
        // Votes for the order the pair had: nothing turns, nothing more to check.
        if (m_open.vetoed && !flips && m_open.phase != 0)
            parts = {{0, r.size(), 0}};
        else
            parts = stretches(r, -1, votes);
    } else {
        // No rhythm learnt yet (a doubt came early in the first stroke):
        // what bridges send, once the run shows enough of it.
        if (r.size() < 2 * BridgesLeast + 2)
            return;
        parts = {{0, r.size(), byBridges(r, 0, r.size())}};
        // What bridges placed shows the rhythm, to watch the frames in step.
        if (parts.front().opens >= 0)
            learnFrom(r, 0, r.size(), parts.front().opens);
    }
    m_open.judgedAt = r.size();
    if (parts.size() != 1 || parts.front().opens < 0)
        return;
    // What came before goes out first; what nothing placed there is dropped.
    finishClosed(true);
    Run run = std::move(m_open);
    m_open = Run{};
    m_state = State::InStep;
    m_haveFirst = false;
    m_against = 0;
    emitRun(run, parts, true);
    if (run.vetoed && parts.front().opens == 1)
        m_rhythm.explained();
    // The latest reports go on in step: the rhythm keeps watching them.
    const std::vector<Seen> &kept = run.reports;
    m_recent.assign(kept.end() - std::min<ptrdiff_t>(3, ptrdiff_t(kept.size())), kept.end());
    heldChanged();
}

void IntFrames::learnFrom(const std::vector<Seen> &r, size_t from, size_t to, int opens)
{
    for (size_t i = from + 1; i < to; ++i) {
        if (r[i].timed || r[i].behind)
            m_rhythm.cameWith(r[i].behind, int(i % 2) != opens);
    }
    for (size_t i = from; i + 2 < to; ++i) {
        const int c = compare(r, i);
        if (c == 0)
            continue;
        // Report i opens a frame: gap i lies within it.
        const bool iOpens = int(i % 2) == opens;
        if (!r[i].timed || !r[i + 1].timed || !r[i + 2].timed) {
            m_rhythm.learnWith(iOpens ? c > 0 : c < 0);
            continue;
        }
        const qint64 first = r[i + 1].at - r[i].at;
        const qint64 second = r[i + 2].at - r[i + 1].at;
        m_rhythm.learn(iOpens ? c > 0 : c < 0, iOpens ? first : second, iOpens ? second : first);
    }
}

void IntFrames::releasePending(qint64 nowUs)
{
    while (!m_pending.empty() &&
           (m_pending.front().untilUs < nowUs || m_pending.front().after >= PendingReports)) {
        pushFrame(m_pending.front().first, m_pending.front().second);
        m_pending.pop_front();
    }
}

void IntFrames::pushFrame(const Seen &a, const Seen &b)
{
    Frame f;
    std::copy_n(a.report.begin() + 2, HalfBytes, f.begin());
    std::copy_n(b.report.begin() + 2, HalfBytes, f.begin() + HalfBytes);
    m_ready.push_back(f);
}

void IntFrames::dropReports(size_t count)
{
    if (count == 0)
        return;
    m_gap = true;
    m_droppedUntold += int((count + 1) / 2);
    if (m_heldTold || m_lastAt - m_droppedToldUs >= TellDroppedUs) {
        m_notices << QStringLiteral("%1 INT frames held back after a possible loss were "
                                    "dropped: nothing told their halves apart")
                         .arg(m_droppedUntold);
        m_droppedUntold = 0;
        m_droppedToldUs = m_lastAt;
    }
}

size_t IntFrames::heldReports() const
{
    size_t n = m_state == State::Holding ? m_open.size() : 2 * m_pending.size();
    for (const Run &run : m_closed)
        n += run.size();
    return n;
}

void IntFrames::heldChanged()
{
    if (heldReports() > 0)
        return;
    if (m_heldTold)
        m_notices << QStringLiteral("INT frames held back after a possible loss are in order again");
    m_heldTold = false;
}

void IntFrames::watchHold(qint64 nowUs)
{
    if (heldReports() == 0) {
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

} // namespace qvx::bridge
