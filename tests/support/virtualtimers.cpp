/*
 * Timers created by make() add themselves to m_timers and remove themselves when destroyed.
 * fireNext picks the enabled timer that is due soonest, moves the manual clock up to that time,
 * sets the timer's next due time, then calls its handler. runFor and runUntil repeat fireNext up
 * to a deadline.
 */
#include "tests/support/virtualtimers.h"

namespace qvxtest {

class VirtualTimers::VirtualTimer final : public qvx::platform::Timer {
public:
    VirtualTimer(VirtualTimers &timers, int ms) : owner(timers), period(ms) {}
    ~VirtualTimer() override { owner.m_timers.removeOne(this); }

    void setInterval(int ms) override
    {
        period = ms;
        if (on)
            due = owner.now() + period;
    }
    int interval() const override { return period; }
    void setEnabled(bool enable) override
    {
        // Enabling a timer that is already on keeps its due time. Only a timer going from off to
        // on restarts its count.
        if (enable && !on)
            due = owner.now() + period;
        on = enable;
    }
    bool enabled() const override { return on; }

    VirtualTimers &owner;
    int period;
    bool on = false;
    qint64 due = 0;
};

VirtualTimers::~VirtualTimers() = default;

std::unique_ptr<qvx::platform::Timer> VirtualTimers::make(int intervalMs)
{
    auto t = std::make_unique<VirtualTimer>(*this, intervalMs);
    m_timers.append(t.get());
    return t;
}

VirtualTimers::VirtualTimer *VirtualTimers::nextDue() const
{
    VirtualTimer *best = nullptr;
    for (VirtualTimer *t : m_timers)
        if (t->on && (!best || t->due < best->due))
            best = t;
    return best;
}

bool VirtualTimers::fireNext(qint64 until)
{
    VirtualTimer *t = nextDue();
    if (!t || t->due > until)
        return false;
    // A timer already overdue fires without the clock moving back.
    if (t->due > now())
        m_clock.advanceMs(t->due - now());
    // The next tick counts from this one unless the handler sets it anew.
    t->due = now() + t->period;
    if (t->onTimer)
        t->onTimer();
    return true;
}

bool VirtualTimers::runFor(qint64 ms, qint64 limitTicks)
{
    const qint64 until = now() + ms;
    qint64 ticks = 0;
    while (fireNext(until))
        if (++ticks > limitTicks)
            return false;
    // Example: with now 0, runFor(250) on a 100 ms timer fires at 100 and 200, then the clock
    // moves on to 250.
    if (until > now())
        m_clock.advanceMs(until - now());
    return true;
}

bool VirtualTimers::runUntil(const std::function<bool()> &done, qint64 limitMs)
{
    const qint64 until = now() + limitMs;
    while (!done())
        if (!fireNext(until))
            return false;
    return true;
}

} // namespace qvxtest
