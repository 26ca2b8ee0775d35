#pragma once

#include <functional>
#include <memory>

namespace qvx::platform {

// A repeating window timer. A new period, or enabling a disabled timer,
// starts the count again from now.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;

    std::function<void()> onTimer;
};

// Makes the timers of a sequence, so tests can run them in virtual time.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<Timer> make(int intervalMs) = 0;
};

// Timers on the calling thread's event loop.
class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<Timer> make(int intervalMs) override;
};

} // namespace qvx::platform
