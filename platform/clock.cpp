/*
 * SystemClock reads real time and sleeps the thread; ManualClock derives its time from a start
 * plus a counter that only its sleeps and advances move.
 */
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QThread>

namespace qvx::platform {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

namespace {
const QElapsedTimer &processStart()
{
    // Started once, on the first monotonic read from any clock, so the counts run from then.
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start;
}
} // namespace

qint64 SystemClock::monotonicMs() const
{
    return processStart().elapsed();
}

qint64 SystemClock::monotonicUs() const
{
    return processStart().nsecsElapsed() / 1000;
}

void SystemClock::sleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

ManualClock::ManualClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime ManualClock::now() const
{
    return m_start.addMSecs(m_ms);
}

void ManualClock::sleepMs(int ms)
{
    if (ms > 0) {
        // A sleep moves time as well as the sleep total; advanceMs moves only time.
        m_ms += ms;
        m_slept += ms;
    }
}

} // namespace qvx::platform
