#pragma once

#include "bridge/report.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <deque>
#include <limits>
#include <vector>

namespace qvx::bridge {

class Link;

// Pairs the interrupt reports of one link into frames of two reports; see
// intframes.cpp. Kept by the link, used under its exchange.
//
// | state   | a report of the frames                    | a quiet                        | a doubt                            |
// |---------|-------------------------------------------|--------------------------------|------------------------------------|
// | InStep  | paired by order; the rhythm may veto a    | the next report opens a frame  | -> Holding; a first half in hand   |
// |         | pair (-> Holding, the pair held again);   | (pairs waiting go out, or are  | is carried into the new run        |
// |         | pairs it has something against wait a     | counted back from it when a    |                                    |
// |         | period for its veto                       | first half is in hand)         |                                    |
// | Holding | held in the open run; when its gaps place | places the open run from its   | the open run is closed: placed by  |
// |         | it -> InStep                              | end (-> InStep)                | its gaps, or kept until it can be  |
//
// Closed runs wait, in order, until their gaps place them or something
// after them is handed out; then what nothing places is dropped and told.
class IntFrames {
public:
    static constexpr int HalfBytes = 7;
    using Frame = std::array<quint8, 2 * HalfBytes>;
    // A frame's two reports never come this far apart: a quiet this long
    // lies between frames.
    static constexpr qint64 QuietUs = 40000;
    // A bridge sends a frame's second report at most this long after its
    // first, or spreads its reports evenly: halves that mostly lie farther
    // apart than that and than twice the frames were paired across a lost
    // report.
    static constexpr qint64 HalvesApartUs = 2500;
    // Gaps nearer than this to each other tell nothing of the rhythm: a
    // drifting period, or the wake-ups' own jitter.
    static constexpr qint64 TieUs = 500;
    // While a stream may be on, a wait for the next report lasts this long
    // at most, so that a quiet shows soon after it began.
    static constexpr int WaitMs = 10;
    // A report found this soon after the queue was seen empty came then.
    static constexpr qint64 TimedUs = 500;
    // Gap comparisons of frames in step kept to learn the rhythm, and how
    // many it needs before it places or vetoes anything.
    static constexpr size_t RhythmSamples = 64;
    static constexpr size_t RhythmLeast = 24;
    static constexpr qint64 RhythmLatest = 16;
    // Reports held back until evidence places them: minutes of a stroke, so
    // that one that no timing places comes whole at its lift.
    static constexpr size_t HoldReports = size_t(1) << 16;
    // A hold the user could notice is told; drops at most this often.
    static constexpr qint64 TellHeldUs = 250000;
    static constexpr qint64 TellDroppedUs = 1000000;

    enum class Got {
        Frame,   // frame holds the next whole frame (or one report's 7 bytes)
        Nothing, // none within the wait
        Other,   // a report of another kind or an error answer came
        Failed,  // the device failed
    };

    // The next frame of two reports (pairs) or of one, waiting until
    // deadlineUs on the link's clock at the most.
    Got next(Link &link, Frame &frame, bool pairs, qint64 deadlineUs, int attempts);
    // Before the module is asked to start its interrupt reports: drops what
    // waits and watches the queue until it stays empty for QuietUs, or until
    // deadlineUs. True when it did: no stream runs, so the first report
    // after the start opens a frame. Else reports are placed by evidence.
    bool settle(Link &link, qint64 deadlineUs, int attempts);
    // The reader asked the module count times for its interrupt reports: as
    // many answers before the first frame are its own, not a doubt.
    void expectAnswers(int count) { m_answersDue = count; }
    // What the user should know since the last call (frames held back,
    // placed or dropped after a possible loss), or nothing.
    QString takeNotice();
    // True once after held frames were dropped: what comes next does not
    // follow on from what came before.
    bool takeGap();

private:
    struct Seen {
        Report report{};
        qint64 lo = 0;      // the queue was seen empty at this time, before it came
        qint64 at = 0;      // taken from the queue at this time...
        bool timed = false; // ...which is when it came, as near as the reader knows
        bool lostBefore = false;
        bool behind = false; // came with the one before, the two alone in the queue
        bool lostEarly = false; // what was lost came before the look at lo
    };
    // Reports in a row with no place lost between them, and a first half
    // carried from before a doubt, which pairs with reports[0] unless the
    // doubt took that place.
    struct Run {
        std::vector<Seen> reports;
        bool carries = false;
        Seen carried;
        int phase = 0;        // the sum of phases(reports), kept as they come
        size_t judgedAt = 0;  // the size at which stretches() last judged it
        bool vetoed = false;  // the rhythm held it back from the order in step
        size_t size() const { return reports.size() + (carries ? 1 : 0); }
    };
    // A stretch of a run and the index (0 or 1) of its reports that open
    // frames, or -1 when nothing tells.
    struct Stretch {
        size_t from;
        size_t to;
        int opens;
    };
    // What the frames in step showed: whether a frame's halves come closer
    // together than frames do, and how often one gap comparison misleads.
    class Rhythm {
    public:
        // One comparison of two gaps in a row whose frame was known: true
        // when the smaller gap lay within a frame; and the two gaps.
        void learn(bool halvesSmaller, qint64 halvesUs, qint64 framesUs);
        // One such comparison where a report that came with the one before
        // ends a gap: it tells nothing of the gaps' sizes.
        void learnWith(bool halvesSmaller);
        // One comparison in step judged by the rhythm, learnt or not.
        void check(bool agrees);
        // The latest comparisons against it came from a report lost unseen.
        void explained();
        bool known() const { return unit() > 0 && !impossible(); }
        // Too few comparisons to weigh one, but all of them agreeing.
        bool leaning() const;
        // What one comparison of a leaning rhythm weighs against the order.
        double leaningWeight() const;
        // Gaps within frames and between them that hardly ever overlap.
        bool distinct() const;
        // Enough gaps seen to know their usual sizes.
        bool sized() const;
        // One report in step, timed or come with the one before: whether
        // it did, and whether it ended a frame.
        void cameWith(bool with, bool endsFrame);
        // Reports come with the one before only across the closer kind of
        // gap: one that did lies at most a wake-up after it.
        bool withTells() const;
        // Frames whose halves came farther apart than bridges send them.
        bool impossible() const;
        // +1: halves come closer together; -1: frames do.
        int direction() const { return m_direction; }
        // How much one comparison of timed reports tells, in log odds, and
        // one with a report that came with another.
        double weight() const { return m_weight; }
        double weightWith() const { return m_weightWith; }
        double misled() const { return m_misled; }
        // What one vote weighs: the lesser weight a comparison has; and the
        // votes a comparison of each kind counts.
        double unit() const;
        int votes(bool timed) const;
        // The gaps within frames and between them, as they mostly were.
        qint64 halvesUs() const { return m_halvesMedianUs; }
        qint64 framesUs() const { return m_framesMedianUs; }

    private:
        void update();
        void weigh();
        std::deque<bool> m_seen;
        std::deque<bool> m_seenWith;
        std::deque<bool> m_latest;
        std::deque<qint64> m_halvesUs;
        std::deque<qint64> m_framesUs;
        std::deque<bool> m_withinWith; // per frame's second report: came with its first
        std::deque<bool> m_betweenWith; // per frame's first: came with the second before
        int m_direction = 0;
        double m_weight = 0;
        double m_weightWith = 0;
        double m_misled = 0.5;
        double m_misledWith = 0.5;
        qint64 m_halvesMedianUs = 0;
        qint64 m_framesMedianUs = 0;
    };

    Got fetch(Link &link, qint64 deadlineUs, int attempts);
    // A report of the frames, after those before it.
    void take(const Seen &s);
    void takeInStep(const Seen &s);
    void hold(const Seen &s);
    // The rhythm says the order went wrong before s: the pair it ends, or
    // s opening one, is held again.
    void veto(bool completes, const Seen &s);
    // -> Holding, with run as the open run.
    void holdFrom(Run run);
    // A report may have taken a place (or places were lost) before what
    // comes next.
    void doubt(bool carryFirst);
    // A quiet after the latest report: it ended a frame.
    void quiet();
    // +1 when gap i of the reports (reports[i] to reports[i+1]) is smaller
    // than gap i+1, -1 when larger, 0 when either is not known.
    int compare(const std::vector<Seen> &r, size_t i) const;
    // When it came is known: timed, or with the one before, the two alone in
    // the queue, where the rhythm shows that only the closer kind of gap
    // ever comes so.
    bool known(const Seen &s) const;
    // The votes comparison i counts: those of its kind.
    int votesOf(const std::vector<Seen> &r, size_t i) const;
    // Whether reports opening at index `opens` make frames no bridge sends.
    static bool impossible(const std::vector<Seen> &r, size_t from, size_t to, int opens);
    // Whether those frames' halves lie as far apart as the rhythm's do.
    bool fits(const std::vector<Seen> &r, size_t from, size_t to, int opens) const;
    // The index opening frames for which nearly every gap is the size of
    // its kind, or -1.
    int byGaps(const std::vector<Seen> &r, size_t from, size_t to) const;
    // Whether stretch a, as placed, clearly has the halves' gap b has.
    static bool sameHalves(const std::vector<Seen> &r, const Stretch &a, const Stretch &b);
    // With no rhythm learnt: by what bridges send, where the run shows it.
    static int byBridges(const std::vector<Seen> &r, size_t from, size_t to);
    // The votes of the run's comparisons for report 0 opening a frame
    // (positive) or report 1 (negative), phase only: multiplied by the
    // rhythm's direction they vote.
    std::vector<int> phases(const std::vector<Seen> &r) const;
    // Their sum: the run's phase.
    int phaseOf(const std::vector<Seen> &r) const;
    // Where the run's reports open frames: by the rhythm, or with `anchor`
    // (the index opening frames at its end, -1 for none) where a quiet ends it.
    // `scale`: how many times the usual votes a stretch needs.
    std::vector<Stretch> stretches(const std::vector<Seen> &r, int anchor, double scale = 1) const;
    // Frames of r[from, to) with those at index `opens` (mod 2) opening;
    // a first half left at the end is kept in hand when `live`.
    void pairStretch(const std::vector<Seen> &r, size_t from, size_t to, int opens, bool live);
    void emitRun(const Run &run, const std::vector<Stretch> &parts, bool live);
    // The closed runs, judged now, before anything after them goes out.
    void finishClosed(bool force);
    // The open run, placed by its gaps when they tell enough.
    void tryPlaceOpen();
    void learnFrom(const std::vector<Seen> &r, size_t from, size_t to, int opens);
    void pushFrame(const Seen &a, const Seen &b);
    // Pairs waiting whose time ran out by nowUs or that waited for enough
    // reports, or all of them.
    void releasePending(qint64 nowUs = std::numeric_limits<qint64>::max());
    // Held reports that nothing placed: the user is told.
    void dropReports(size_t count);
    void heldChanged();
    void watchHold(qint64 nowUs);
    size_t heldReports() const;

    bool m_started = false;
    quint64 m_taken = 0;        // the link's reportsTaken() after our own last read
    std::deque<Seen> m_fetched; // taken from the queue, not looked at yet
    qint64 m_emptyUs = 0;       // the queue was empty at this time, or later
    qint64 m_lastAt = 0;        // the latest report was taken by this time
    bool m_lostNext = false;    // the next report may follow lost ones
    int m_answersDue = 0;

    enum class State { InStep, Holding };
    State m_state = State::Holding;
    // InStep: the latest reports, in order (at most three, for the rhythm),
    // and whether the latest opened a frame not yet whole.
    std::vector<Seen> m_recent;
    bool m_haveFirst = false;
    double m_against = 0; // the rhythm's evidence against the order, since it last agreed
    double m_againstWeight = 0; // what one comparison weighed when that began
    double m_againstWeightWith = 0; // ...one with a report that came with another
    // Pairs completed while it had something against them, not handed out
    // yet: a veto comes with the next frame's reports where the reader wakes
    // on time, so each waits a period at most.
    struct Pending {
        Seen first;
        Seen second;
        qint64 untilUs;
        int after = 0; // reports taken since
    };
    std::deque<Pending> m_pending;
    // The latest pair's second report was taken then.
    qint64 m_lastSecondAt = std::numeric_limits<qint64>::min() / 4;

    // Holding: the open run since the latest doubt; runs closed by a doubt
    // and not placed yet, oldest first.
    Run m_open;
    std::deque<Run> m_closed;
    qint64 m_heldSinceUs = 0;
    bool m_heldTold = false;

    Rhythm m_rhythm;
    struct Sample {
        bool halvesSmaller;
        qint64 halvesUs;
        qint64 framesUs;
        bool timed; // else a report that came with another ends a gap
    };
    std::deque<Sample> m_unconfirmed; // comparisons in step not learnt yet
    struct Came {
        bool with;
        bool endsFrame;
    };
    std::deque<Came> m_unconfirmedWith; // reports in step not learnt yet
    std::deque<Frame> m_ready;
    bool m_gap = false;
    QStringList m_notices;
    int m_droppedUntold = 0;
    qint64 m_droppedToldUs = std::numeric_limits<qint64>::min() / 4;
};

} // namespace qvx::bridge
