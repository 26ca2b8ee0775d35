#pragma once

#include "platform/clock.h"
#include "platform/timer.h"

#include <QList>
#include <functional>
#include <memory>

namespace qvxtest {

// Window timers in virtual time: running them moves a manual clock from one
// tick to the next, so hours of timer sequences take no time.
class VirtualTimers final : public qvx::platform::TimerSource {
public:
    explicit VirtualTimers(qvx::platform::ManualClock &clock) : m_clock(clock) {}
    ~VirtualTimers() override;

    std::unique_ptr<qvx::platform::Timer> make(int intervalMs) override;

    // Fires every tick due up to now + ms, in time order, and leaves the
    // clock there. False when a tick would run past limitTicks.
    bool runFor(qint64 ms, qint64 limitTicks = 10000000);
    // Runs until done() holds after a tick, or until no timer is enabled or
    // limitMs passed; whether done() holds.
    bool runUntil(const std::function<bool()> &done, qint64 limitMs);
    qint64 now() const { return m_clock.monotonicMs(); }

private:
    class VirtualTimer;
    VirtualTimer *nextDue() const;
    bool fireNext(qint64 until);

    qvx::platform::ManualClock &m_clock;
    QList<VirtualTimer *> m_timers;
};

} // namespace qvxtest
