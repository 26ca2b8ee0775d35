#pragma once

#include "platform/clock.h"
#include "platform/hid/hid.h"

#include <QList>
#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <random>
#include <vector>

namespace qvxtest {

// A clock on microseconds that only moves when slept on or told to.
class MicroClock final : public qvx::platform::Clock {
public:
    QDateTime now() const override
    {
        return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)).addMSecs(m_us / 1000);
    }
    qint64 monotonicMs() const override { return m_us / 1000; }
    qint64 monotonicUs() const override { return m_us; }
    void sleepMs(int ms) override { advanceUs(qint64(std::max(ms, 0)) * 1000); }
    void advanceUs(qint64 us) { m_us += std::max<qint64>(us, 0); }
    void setUs(qint64 us) { m_us = std::max<qint64>(us, m_us); }

private:
    std::atomic<qint64> m_us{0};
};

// A bridge reporting touch frames by interrupt, as the station's reader
// meets it on a microsecond clock. The module touches in strokes: frames
// one period apart (a period that may drift), their two reports `spacing`
// apart, and a lift between strokes. Every report carries its frame's
// number. Reports wait in an input queue of `capacity` reports that drops
// the newer or the older ones when full; a read that waits wakes up late by
// a random 0 to maxLateUs. Reports of other kinds can arrive besides, an
// error answer in place of either half, reports can be lost on the way, and
// the reader can be held up after it took a report.
//
// With a 10-byte frame the reader hands over k (2 bytes), A1 to A5, k, B1:
// a frame made of two frames' halves, or of its halves swapped, shows.
class IntTimelineDevice final : public qvx::platform::HidDevice {
public:
    using Report = std::array<quint8, 9>;
    enum class WhenFull { DropNewer, DropOlder };
    static constexpr Report Err{0x00, 0xAA, 0x55, 0xA5, 0x5A, 0x11, 0x44, 0x77, 0x88};
    static constexpr Report Ack{0x00, 0x55, 0xAA, 0x5A, 0xA5, 0x33, 0x66, 0x99, 0xAA};
    static constexpr Report Data{0x00, 0x03, 0x42};

    struct Stream {
        qint64 firstUs = 1000;  // the first frame's first report
        int periodUs = 10000;
        int endPeriodUs = 0;    // when set, the period drifts to this by the last frame
        int spacingUs = 1000;   // from a frame's first report to its second; -1: half a period
        int frames = 60;
        int strokeFrames = 0;   // frames per stroke; 0: one stroke
        int liftUs = 80000;     // between strokes
    };

    IntTimelineDevice(MicroClock &clock, const Stream &stream, int capacity = 64,
                      WhenFull whenFull = WhenFull::DropNewer, int maxLateUs = 0,
                      unsigned seed = 1)
        : m_clock(clock), m_capacity(capacity), m_whenFull(whenFull), m_maxLateUs(maxLateUs),
          m_random(seed)
    {
        qint64 at = stream.firstUs;
        for (int k = 0; k < stream.frames; ++k) {
            const int period =
                stream.endPeriodUs > 0 && stream.frames > 1
                    ? stream.periodUs +
                          int(qint64(stream.endPeriodUs - stream.periodUs) * k / (stream.frames - 1))
                    : stream.periodUs;
            if (k > 0)
                at += stream.strokeFrames > 0 && k % stream.strokeFrames == 0 ? stream.liftUs
                                                                               : period;
            const int spacing = stream.spacingUs < 0 ? period / 2 : stream.spacingUs;
            m_frameUs.push_back(at);
            m_timeline.push_back({at, half(k, 0), k, 0});
            m_timeline.push_back({at + spacing, half(k, 1), k, 1});
        }
        std::stable_sort(m_timeline.begin(), m_timeline.end(),
                         [](const Entry &a, const Entry &b) { return a.us < b.us; });
    }
    // A bridge of the old kind in tests that need no more: frames one period apart.
    IntTimelineDevice(MicroClock &clock, int periodMs, int frames)
        : IntTimelineDevice(clock, Stream{1000, periodMs * 1000, 0, 1000, frames})
    {
    }

    int frames() const { return int(m_frameUs.size()); }
    qint64 frameUs(int k) const { return m_frameUs[size_t(k)]; }
    qint64 lastUs() const { return m_timeline.empty() ? 0 : m_timeline.back().us; }

    static Report half(int k, int which)
    {
        const auto lo = quint8(k & 0xFF), hi = quint8(k >> 8);
        return which == 0 ? Report{0x00, 0x01, lo, hi, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}
                          : Report{0x00, 0x01, lo, hi, 0xB1, 0x00, 0x00, 0x00, 0x00};
    }
    // The frame number in a 10-byte frame that is whole; -1 for one that is not.
    static int frameOf(const quint8 *f)
    {
        const bool whole = f[0] == f[7] && f[1] == f[8] && f[2] == 0xA1 && f[6] == 0xA5 &&
                           f[9] == 0xB1;
        return whole ? f[0] | f[1] << 8 : -1;
    }

    // A report of another kind at us, behind those already due then.
    void addAt(qint64 us, const Report &r)
    {
        const auto at = std::upper_bound(m_timeline.begin(), m_timeline.end(), us,
                                         [](qint64 t, const Entry &e) { return t < e.us; });
        m_timeline.insert(at, {us, r, -1, -1});
    }
    // When frame k's report `which` arrives.
    qint64 halfUs(int k, int which) const
    {
        for (const Entry &e : m_timeline) {
            if (e.frame == k && e.half == which)
                return e.us;
        }
        return -1;
    }
    // The error answer in place of frame k's first (0) or second (1) report.
    void errorInPlaceOf(int k, int which)
    {
        for (Entry &e : m_timeline) {
            if (e.frame == k && e.half == which) {
                e.report = Err;
                e.frame = -1;
            }
        }
    }
    // `count` reports from frame k's report `which` on never arrive.
    void lose(int k, int which, int count)
    {
        auto it = std::find_if(m_timeline.begin(), m_timeline.end(), [&](const Entry &e) {
            return e.frame == k && e.half == which;
        });
        for (; it != m_timeline.end() && count > 0; --count)
            it = m_timeline.erase(it);
    }
    // Once the reader took frame k's report `which`, it is held up for us:
    // inside the read before it returns, or before its next read.
    void holdUpAfter(int k, int which, qint64 us, bool insideRead)
    {
        m_holdFrame = k;
        m_holdHalf = which;
        m_holdUs = us;
        m_holdInside = insideRead;
    }
    // Once the reader took frame k's report `which`, the first look after
    // it that finds the queue empty is held up for us before it returns.
    void holdUpAtEmptyAfter(int k, int which, qint64 us)
    {
        m_emptyHoldFrame = k;
        m_emptyHoldHalf = which;
        m_emptyHoldUs = us;
    }
    // When the hold-up ended; -1 before.
    qint64 holdUpEndedUs() const { return m_holdEndedUs; }
    // Reports that arrived while the queue was full.
    int dropped() const { return m_dropped; }
    // The most reports that arrived from one read that found the queue
    // empty to the next: a reader that takes this many may have lost some.
    int peak() const { return m_peak; }
    // Frames whose reports both arrived in the queue.
    QList<int> framesQueued() const
    {
        QList<int> whole;
        for (size_t k = 0; k < m_queuedHalves.size(); ++k) {
            if (m_queuedHalves[k] == 2)
                whole << int(k);
        }
        return whole;
    }
    void unplug() { m_plugged = false; }
    // The module streams only once asked: the timeline counts from the first
    // request written to the device.
    void startOnRequest() { m_waitsForRequest = true; }

    bool write(const quint8 *, int) override
    {
        if (m_plugged && m_waitsForRequest) {
            m_waitsForRequest = false;
            const qint64 now = m_clock.monotonicUs();
            for (Entry &e : m_timeline)
                e.us += now;
            for (qint64 &us : m_frameUs)
                us += now;
        }
        if (m_plugged && m_answersRequests) {
            // As the read it also is: the acknowledge and two data reports.
            const qint64 now = m_clock.monotonicUs();
            addAt(now + 300, Ack);
            addAt(now + 600, Data);
            addAt(now + 900, Data);
        }
        return m_plugged;
    }
    // Every request written is answered, as a bridge answers a read.
    void answerRequests() { m_answersRequests = true; }
    int read(quint8 *buf, int length, int timeoutMs) override
    {
        if (!m_plugged)
            return -1;
        if (m_pendingHoldUs > 0) {
            holdUp(m_pendingHoldUs);
            m_pendingHoldUs = 0;
        }
        admit();
        if (m_queue.empty() && timeoutMs > 0) {
            const qint64 now = m_clock.monotonicUs();
            qint64 wake = now + qint64(timeoutMs) * 1000;
            if (m_next < m_timeline.size() && !m_waitsForRequest)
                wake = std::min(wake, std::max(m_timeline[m_next].us, now));
            const qint64 late =
                m_maxLateUs > 0 ? std::uniform_int_distribution<int>(0, m_maxLateUs)(m_random) : 0;
            m_clock.setUs(wake + late);
            admit();
        }
        if (m_queue.empty()) {
            m_sinceEmpty = 0;
            if (m_emptyHoldArmed) {
                m_emptyHoldArmed = false;
                holdUp(m_emptyHoldUs);
            }
            return 0;
        }
        const Entry e = m_queue.front();
        m_queue.pop_front();
        std::copy_n(e.report.begin(), std::min(length, 9), buf);
        if (e.frame == m_emptyHoldFrame && e.half == m_emptyHoldHalf && m_emptyHoldUs > 0) {
            m_emptyHoldArmed = true;
            m_emptyHoldFrame = -2; // once
        }
        if (e.frame == m_holdFrame && e.half == m_holdHalf && m_holdUs > 0) {
            if (m_holdInside)
                holdUp(m_holdUs);
            else
                m_pendingHoldUs = m_holdUs;
            m_holdUs = 0;
        }
        return std::min(length, 9);
    }
    int outputReportLength() const override { return 9; }
    quint16 vendorId() const override { return 0x1209; }
    quint16 productId() const override { return 0x0001; }
    QString path() const override { return QStringLiteral("timeline"); }
    InputQueue inputQueue() const override
    {
        return {m_capacity, m_whenFull == WhenFull::DropNewer};
    }

private:
    struct Entry {
        qint64 us;
        Report report;
        int frame; // -1: not a frame's report
        int half;
    };

    void holdUp(qint64 us)
    {
        m_clock.advanceUs(us);
        m_holdEndedUs = m_clock.monotonicUs();
    }
    // The reports that arrived by now, into the queue as it takes them.
    void admit()
    {
        if (m_waitsForRequest)
            return;
        const qint64 now = m_clock.monotonicUs();
        for (; m_next < m_timeline.size() && m_timeline[m_next].us <= now; ++m_next) {
            if (int(m_queue.size()) >= m_capacity) {
                ++m_dropped;
                if (m_whenFull == WhenFull::DropNewer) {
                    continue;
                }
                unqueue(m_queue.front());
                m_queue.pop_front();
            }
            const Entry &e = m_timeline[m_next];
            if (e.frame >= 0) {
                if (m_queuedHalves.size() <= size_t(e.frame))
                    m_queuedHalves.resize(size_t(e.frame) + 1);
                ++m_queuedHalves[size_t(e.frame)];
            }
            m_queue.push_back(e);
            m_peak = std::max(m_peak, ++m_sinceEmpty);
        }
    }
    void unqueue(const Entry &e)
    {
        if (e.frame >= 0)
            --m_queuedHalves[size_t(e.frame)];
    }

    MicroClock &m_clock;
    const int m_capacity;
    const WhenFull m_whenFull;
    const int m_maxLateUs;
    std::mt19937 m_random;
    std::vector<Entry> m_timeline;
    std::vector<qint64> m_frameUs;
    std::vector<int> m_queuedHalves;
    size_t m_next = 0;
    std::deque<Entry> m_queue;
    bool m_plugged = true;
    bool m_waitsForRequest = false;
    bool m_answersRequests = false;
    int m_holdFrame = -1;
    int m_holdHalf = -1;
    qint64 m_holdUs = 0;
    bool m_holdInside = false;
    qint64 m_pendingHoldUs = 0;
    int m_emptyHoldFrame = -1;
    int m_emptyHoldHalf = -1;
    qint64 m_emptyHoldUs = 0;
    bool m_emptyHoldArmed = false;
    qint64 m_holdEndedUs = -1;
    int m_dropped = 0;
    int m_peak = 0;
    int m_sinceEmpty = 0;
};

} // namespace qvxtest
