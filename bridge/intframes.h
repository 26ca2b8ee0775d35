#pragma once

#include "bridge/report.h"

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
class IntFrames {
public:
    static constexpr int HalfBytes = 7;
    using Frame = std::array<quint8, 2 * HalfBytes>;
    // A frame's two reports never come this far apart: a quiet this long
    // lies between frames.
    static constexpr qint64 QuietUs = 40000;
    // A bridge sends a frame's second report at most this long after its
    // first, or spreads its reports evenly over the period.
    static constexpr qint64 HalvesApartUs = 2500;
    // A module's period wanders less than this from one frame to the next:
    // gaps that differ by less tell nothing of the rhythm.
    static constexpr qint64 WanderUs = 1000;
    // While a stream may be on, the reader looks at the queue this often, so
    // that it knows when the reports came.
    static constexpr int LookMs = 1;
    // Frames in step kept for the rhythm, and how old the latest may be.
    static constexpr int RhythmFrames = 8;
    static constexpr qint64 RhythmAgeUs = 250000;
    // Reports held back until evidence places them: minutes of a stroke, so
    // that one that no timing places comes whole at its lift.
    static constexpr size_t HoldReports = size_t(1) << 16;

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

    // A hold the user could notice is told; drops at most this often.
    static constexpr qint64 TellHeldUs = 250000;
    static constexpr qint64 TellDroppedUs = 1000000;

private:
    struct Seen {
        Report report{};
        qint64 lo = 0;    // it arrived after this...
        qint64 hi = 0;    // ...and by this
        qint64 quiet = 0; // nothing arrived for this long before it, at least
        bool lostBefore = false;
    };
    enum class Rhythm : char { Unknown, HalvesClose, FramesClose };
    struct Vote {
        Rhythm kind;
        qint64 us;
    };

    // Takes what waits in the queue, or waits for the next report.
    Got fetch(Link &link, qint64 deadlineUs, int attempts);
    void place(const Seen &s);
    void doubt();
    // A report of another kind came: it may have taken a half's place, or
    // come besides; a first half in hand stays, for evidence to place.
    void doubtBeside();
    // The unsure reports as frames, the one at `from` a frame's first.
    void placeUnsure(size_t from);
    void placeByRhythm();
    // False when the frame a, b goes against the rhythm: it was taken back.
    bool vote(const Seen &a, const Seen &b);
    Rhythm rhythm(qint64 nowUs) const;
    void pushFrame(const Seen &a, const Seen &b);
    // Held reports are thrown away: the user is told, and no line runs on.
    void dropUnsure();
    void watchHold(qint64 nowUs);

    bool m_started = false;
    quint64 m_taken = 0;       // the link's reportsTaken() after our own last read
    std::deque<Seen> m_run;    // taken from the queue, not looked at yet
    qint64 m_emptyUs = 0;      // the queue was empty at this time, or later
    qint64 m_lastHi = 0;       // the latest report was taken by this time
    bool m_lostNext = false;   // the next report may follow lost ones
    qint64 m_anchorUs = 0;     // a quiet placed the frames in step since this

    bool m_inStep = false;     // the order says which report is a first half
    bool m_haveFirst = false;  // in step: a first half in hand
    Seen m_first;
    bool m_haveSecond = false; // in step: the frame before ended with this
    Seen m_second;
    std::deque<Seen> m_unsure; // reports since a doubt, not placed yet
    // Parity votes of placeByRhythm() over m_unsure's first m_tallied
    // reports, under the rhythm m_tallyRhythm.
    int m_tally[2] = {0, 0};
    size_t m_tallied = 0;
    Rhythm m_tallyRhythm = Rhythm::Unknown;
    std::deque<Frame> m_ready;
    std::deque<Vote> m_votes;
    int m_answersDue = 0;
    qint64 m_heldSinceUs = 0;
    bool m_heldTold = false;
    int m_droppedUntold = 0;
    qint64 m_droppedToldUs = std::numeric_limits<qint64>::min() / 4;
    bool m_gap = false;
    QStringList m_notices;
};

} // namespace qvx::bridge
