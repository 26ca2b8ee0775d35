#pragma once

#include "platform/clock.h"
#include "platform/hid/hid.h"

#include <QList>
#include <algorithm>
#include <array>
#include <deque>
#include <vector>

namespace qvxtest {

// A bridge reporting touch frames by interrupt, as the station's reader
// meets it on a manual clock: frame k's two reports arrive at firstMs + k *
// periodMs and one millisecond later, each carrying k, and wait in an input
// queue of `capacity` reports that drops the newer or the older ones when
// full. Reports of other kinds can arrive besides, an error answer in place
// of either half, and the reader can be held up after it took a report.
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

    IntTimelineDevice(qvx::platform::ManualClock &clock, int periodMs, int frames,
                      qint64 firstMs = 1, int capacity = 64, WhenFull whenFull = WhenFull::DropNewer)
        : m_clock(clock), m_periodMs(periodMs), m_firstMs(firstMs), m_capacity(capacity),
          m_whenFull(whenFull)
    {
        for (int k = 0; k < frames; ++k) {
            m_timeline.push_back({frameMs(k), half(k, 0), k, 0});
            m_timeline.push_back({frameMs(k) + 1, half(k, 1), k, 1});
        }
    }

    qint64 frameMs(int k) const { return m_firstMs + qint64(k) * m_periodMs; }
    qint64 lastMs() const { return m_timeline.empty() ? 0 : m_timeline.back().ms; }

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

    // A report of another kind at ms, behind those already due then.
    void addAt(qint64 ms, const Report &r)
    {
        const auto at = std::upper_bound(m_timeline.begin(), m_timeline.end(), ms,
                                         [](qint64 t, const Entry &e) { return t < e.ms; });
        m_timeline.insert(at, {ms, r, -1, -1});
    }
    // The error answer in place of frame k's first (0) or second (1) report.
    void errorInPlaceOf(int k, int which)
    {
        for (Entry &e : m_timeline) {
            if (e.frame == k && e.half == which)
                e.report = Err;
        }
    }
    // Once the reader took frame k's report `which`, it is held up for ms:
    // inside the read before it returns, or before its next read.
    void holdUpAfter(int k, int which, int ms, bool insideRead)
    {
        m_holdFrame = k;
        m_holdHalf = which;
        m_holdMs = ms;
        m_holdInside = insideRead;
    }
    // When the hold-up ended; -1 before.
    qint64 holdUpEndedMs() const { return m_holdEndedMs; }
    void unplug() { m_plugged = false; }

    bool write(const quint8 *, int) override { return m_plugged; }
    int read(quint8 *buf, int length, int timeoutMs) override
    {
        if (!m_plugged)
            return -1;
        if (m_pendingHoldMs > 0) {
            holdUp(m_pendingHoldMs);
            m_pendingHoldMs = 0;
        }
        admit();
        if (m_queue.empty() && timeoutMs > 0) {
            const qint64 now = m_clock.monotonicMs();
            qint64 wait = timeoutMs;
            if (m_next < m_timeline.size())
                wait = std::min<qint64>(wait, std::max<qint64>(m_timeline[m_next].ms - now, 0));
            m_clock.sleepMs(int(wait));
            admit();
        }
        if (m_queue.empty())
            return 0;
        const Entry e = m_queue.front();
        m_queue.pop_front();
        std::copy_n(e.report.begin(), std::min(length, 9), buf);
        if (e.frame == m_holdFrame && e.half == m_holdHalf && m_holdMs > 0) {
            if (m_holdInside)
                holdUp(m_holdMs);
            else
                m_pendingHoldMs = m_holdMs;
            m_holdMs = 0;
        }
        return std::min(length, 9);
    }
    int outputReportLength() const override { return 9; }
    quint16 vendorId() const override { return 0x1209; }
    quint16 productId() const override { return 0x0001; }
    QString path() const override { return QStringLiteral("timeline"); }

private:
    struct Entry {
        qint64 ms;
        Report report;
        int frame; // -1: not a frame's report
        int half;
    };

    void holdUp(int ms)
    {
        m_clock.sleepMs(ms);
        m_holdEndedMs = m_clock.monotonicMs();
    }
    // The reports that arrived by now, into the queue as it takes them.
    void admit()
    {
        const qint64 now = m_clock.monotonicMs();
        for (; m_next < m_timeline.size() && m_timeline[m_next].ms <= now; ++m_next) {
            if (int(m_queue.size()) >= m_capacity) {
                if (m_whenFull == WhenFull::DropNewer)
                    continue;
                m_queue.pop_front();
            }
            m_queue.push_back(m_timeline[m_next]);
        }
    }

    qvx::platform::ManualClock &m_clock;
    const int m_periodMs;
    const qint64 m_firstMs;
    const int m_capacity;
    const WhenFull m_whenFull;
    std::vector<Entry> m_timeline;
    size_t m_next = 0;
    std::deque<Entry> m_queue;
    bool m_plugged = true;
    int m_holdFrame = -1;
    int m_holdHalf = -1;
    int m_holdMs = 0;
    bool m_holdInside = false;
    int m_pendingHoldMs = 0;
    qint64 m_holdEndedMs = -1;
};

} // namespace qvxtest
