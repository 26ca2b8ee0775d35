#pragma once

#include "platform/clock.h"
#include "platform/hid/hid.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace qvxtest {

// A device whose reader is held up right after it took the first report of
// an interrupt frame, as a loaded machine or a paused program holds it:
// every `every`-th frame of two interrupt reports (kind 0x01) stalls stallMs,
// but not before as long again has passed since the last hold-up, so that
// the backlog it left is not held up in turn. With errorInstead, that first
// report comes as the bridge's error answer.
class MidPairStallDevice final : public qvx::platform::HidDevice {
public:
    MidPairStallDevice(std::shared_ptr<qvx::platform::HidDevice> inner,
                       qvx::platform::Clock &clock, int stallMs, int every,
                       bool errorInstead = false)
        : m_inner(std::move(inner)), m_clock(clock), m_stallMs(stallMs), m_every(every),
          m_errorInstead(errorInstead)
    {
    }

    bool write(const quint8 *data, int length) override { return m_inner->write(data, length); }
    int read(quint8 *buf, int length, int timeoutMs) override
    {
        const int n = m_inner->read(buf, length, timeoutMs);
        if (n > 1 && buf[1] == 0x01) {
            const int k = m_intReports++;
            if (k % 2 == 0 && (k / 2) % m_every == m_every - 1 &&
                m_clock.monotonicMs() >= m_nextStallMs) {
                ++m_stalls;
                if (m_errorInstead) {
                    static constexpr quint8 Err[] = {0xAA, 0x55, 0xA5, 0x5A,
                                                     0x11, 0x44, 0x77, 0x88};
                    std::copy_n(Err, std::min(n - 1, 8), buf + 1);
                }
                m_clock.sleepMs(m_stallMs);
                m_nextStallMs = m_clock.monotonicMs() + m_stallMs;
            }
        }
        return n;
    }
    int outputReportLength() const override { return m_inner->outputReportLength(); }
    quint16 vendorId() const override { return m_inner->vendorId(); }
    quint16 productId() const override { return m_inner->productId(); }
    QString path() const override { return m_inner->path(); }
    int stalls() const { return m_stalls; }

private:
    std::shared_ptr<qvx::platform::HidDevice> m_inner;
    qvx::platform::Clock &m_clock;
    const int m_stallMs;
    const int m_every;
    const bool m_errorInstead;
    std::atomic<int> m_intReports{0};
    std::atomic<int> m_stalls{0};
    qint64 m_nextStallMs = 0;
};

// Another controller's devices, each checked out as a MidPairStallDevice.
class MidPairStallHid final : public qvx::platform::HidController {
public:
    MidPairStallHid(qvx::platform::HidController &inner, qvx::platform::Clock &clock,
                    int stallMs, int every, bool errorInstead = false)
        : m_inner(inner), m_clock(clock), m_stallMs(stallMs), m_every(every),
          m_errorInstead(errorInstead)
    {
        connect(&m_inner, &HidController::deviceChange, this, &HidController::deviceChange);
    }

    void start() override { m_inner.start(); }
    QList<qvx::platform::HidDeviceInfo> enumerate() override { return m_inner.enumerate(); }
    std::shared_ptr<qvx::platform::HidDevice> checkOut(int index, QString *error) override
    {
        auto inner = m_inner.checkOut(index, error);
        if (!inner)
            return nullptr;
        auto stalling = std::make_shared<MidPairStallDevice>(std::move(inner), m_clock, m_stallMs,
                                                             m_every, m_errorInstead);
        m_last = stalling;
        return stalling;
    }
    // Stalls of the device checked out last.
    int stalls() const
    {
        const auto last = m_last.lock();
        return last ? last->stalls() : 0;
    }

private:
    qvx::platform::HidController &m_inner;
    qvx::platform::Clock &m_clock;
    const int m_stallMs;
    const int m_every;
    const bool m_errorInstead;
    std::weak_ptr<MidPairStallDevice> m_last;
};

} // namespace qvxtest
