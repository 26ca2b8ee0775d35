#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <atomic>

namespace qvx::platform {

// Wall time for log stamps and file names, a monotonic count for time bounds,
// and sleeps, so that device waits run instantly under test.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual qint64 monotonicMs() const = 0;
    // The same count in microseconds, for gaps of about a millisecond.
    virtual qint64 monotonicUs() const { return monotonicMs() * 1000; }
    virtual void sleepMs(int ms) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    qint64 monotonicUs() const override;
    void sleepMs(int ms) override;
};

// A clock that only moves when told to or when slept on; reading threads
// may sleep on it too.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_ms; }
    void sleepMs(int ms) override;
    void advanceMs(qint64 ms) { m_ms += ms; }
    qint64 sleptMs() const { return m_slept; }

private:
    QDateTime m_start;
    std::atomic<qint64> m_ms{0};
    std::atomic<qint64> m_slept{0};
};

} // namespace qvx::platform
