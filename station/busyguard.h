#pragma once

#include <functional>

namespace qvx::station {

// One station-wide flag: a key or a button never starts a device operation
// on top of one that is running (runs pump window events between reports).
class BusyGuard {
public:
    class Scope {
    public:
        Scope() = default;
        explicit Scope(BusyGuard *g) : m_guard(g) {}
        Scope(Scope &&o) noexcept : m_guard(o.m_guard) { o.m_guard = nullptr; }
        Scope &operator=(Scope &&o) noexcept
        {
            if (this != &o) {
                release();
                m_guard = o.m_guard;
                o.m_guard = nullptr;
            }
            return *this;
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        ~Scope() { release(); }
        explicit operator bool() const { return m_guard != nullptr; }

    private:
        void release()
        {
            BusyGuard *g = m_guard;
            m_guard = nullptr;
            if (g) {
                g->m_busy = false;
                if (g->onIdle)
                    g->onIdle();
            }
        }
        BusyGuard *m_guard = nullptr;
    };

    // An empty scope when an operation is already running.
    Scope enter()
    {
        if (m_busy)
            return Scope();
        m_busy = true;
        return Scope(this);
    }
    bool busy() const { return m_busy; }

    // Called each time a running operation ends.
    std::function<void()> onIdle;

private:
    bool m_busy = false;
};

} // namespace qvx::station
