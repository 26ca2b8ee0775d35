#pragma once

#include "bridge/link.h"
#include "station/messagelog.h"

#include <QString>
#include <memory>

namespace qvx::benches {

// A bench operation's hold on a slot's device: the device is claimed for
// it, or the memo says who reads it; the claim ends on every way out.
class DeviceUse {
public:
    DeviceUse(std::shared_ptr<bridge::Link> dev, int slot, QString who, station::MessageLog &log)
        : m_dev(std::move(dev)), m_who(std::move(who))
    {
        if (const QString holder = m_dev->claim(m_who); !holder.isEmpty()) {
            log.add(QStringLiteral("Device %1 is read by %2").arg(slot + 1).arg(holder));
            m_dev.reset();
        }
    }
    ~DeviceUse()
    {
        if (m_dev)
            m_dev->unclaim(m_who);
    }
    DeviceUse(const DeviceUse &) = delete;
    DeviceUse &operator=(const DeviceUse &) = delete;

    explicit operator bool() const { return m_dev != nullptr; }
    bridge::Link *get() const { return m_dev.get(); }

private:
    std::shared_ptr<bridge::Link> m_dev;
    QString m_who;
};

} // namespace qvx::benches
