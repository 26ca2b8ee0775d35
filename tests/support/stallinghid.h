#pragma once

#include "platform/clock.h"
#include "platform/hid/hid.h"

#include <atomic>
#include <memory>

namespace qvxtest {

// A device whose reader is held up right after it took the first report of
// an interrupt frame, as a loaded machine or a paused program holds it:
// every `every`-th frame of two interrupt reports (kind 0x01) stalls stallMs.
class MidPairStallDevice final : public qvx::platform::HidDevice {
public:
    MidPairStallDevice(std::shared_ptr<qvx::platform::HidDevice> inner,
                       qvx::platform::Clock &clock, int stallMs, int every)
        : m_inner(std::move(inner)), m_clock(clock), m_stallMs(stallMs), m_every(every)
    {
    }

    bool write(const quint8 *data, int length) override { return m_inner->write(data, length); }
    int read(quint8 *buf, int length, int timeoutMs) override
    {
        const int n = m_inner->read(buf, length, timeoutMs);
        if (n > 1 && buf[1] == 0x01) {
            const int k = m_intReports++;
            if (k % 2 == 0 && (k / 2) % m_every == m_every - 1) {
                ++m_stalls;
                m_clock.sleepMs(m_stallMs);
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
    std::atomic<int> m_intReports{0};
    std::atomic<int> m_stalls{0};
};

// Another controller's devices, each checked out as a MidPairStallDevice.
class MidPairStallHid final : public qvx::platform::HidController {
public:
    MidPairStallHid(qvx::platform::HidController &inner, qvx::platform::Clock &clock,
                    int stallMs, int every)
        : m_inner(inner), m_clock(clock), m_stallMs(stallMs), m_every(every)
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
        auto stalling =
            std::make_shared<MidPairStallDevice>(std::move(inner), m_clock, m_stallMs, m_every);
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
    std::weak_ptr<MidPairStallDevice> m_last;
};

} // namespace qvxtest
