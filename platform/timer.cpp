#include "platform/timer.h"

#include <QTimer>

namespace qvx::platform {

namespace {

class QtTimer final : public Timer {
public:
    explicit QtTimer(int intervalMs)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimer)
                onTimer();
        });
    }
    // QTimer starts its count again on a new interval while running.
    void setInterval(int ms) override { m_timer.setInterval(ms); }
    int interval() const override { return m_timer.interval(); }
    void setEnabled(bool on) override
    {
        if (on && !m_timer.isActive())
            m_timer.start();
        else if (!on)
            m_timer.stop();
    }
    bool enabled() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<Timer> QtTimerSource::make(int intervalMs)
{
    return std::make_unique<QtTimer>(intervalMs);
}

} // namespace qvx::platform
