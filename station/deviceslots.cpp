/*
 * Keeps up to four shared bridge links under one mutex. When an enumeration offers a device with
 * the configured vendor ID, it fills the lowest empty slot; it hands out or drops links on
 * request. The lock is held only while the array is read or written, so opening a device and
 * destroying a released link both happen outside it.
 */
#include "station/deviceslots.h"

#include "platform/hid.h"
#include "station/bridgelink.h"
#include "station/messagelog.h"

#include <algorithm>

namespace qvx {

DeviceSlots::DeviceSlots(Clock &clock, quint16 vendorId) : m_clock(clock), m_vendorId(vendorId) {}

std::shared_ptr<BridgeLink> DeviceSlots::device(int slot) const
{
    // The canvas page maps to slot 0 before the range check, so 4 returns slot 0's link while 5
    // returns null.
    if (slot == CanvasSlot)
        slot = 0;
    if (slot < 0 || slot >= Count)
        return nullptr;
    const QMutexLocker lock(&m_mutex);
    return m_devices[size_t(slot)];
}

int DeviceSlots::DeviceCount() const
{
    const QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_devices.begin(), m_devices.end(),
                             [](const auto &d) { return d != nullptr; }));
}

bool DeviceSlots::release(int slot)
{
    if (slot < 0 || slot >= Count)
        return false;
    std::shared_ptr<BridgeLink> gone;
    {
        const QMutexLocker lock(&m_mutex);
        gone.swap(m_devices[size_t(slot)]);
    }
    // The device closes here, outside the lock, unless someone still uses it.
    return gone != nullptr;
}

void DeviceSlots::releaseAll()
{
    for (int slot = 0; slot < Count; ++slot)
        release(slot);
}

int DeviceSlots::take(HidController &controller, const HidDeviceInfo &info, int index,
                      MessageLog &log)
{
    if (info.vendorId != m_vendorId)
        return -1;
    int slot = -1;
    {
        const QMutexLocker lock(&m_mutex);
        const auto free = std::find(m_devices.begin(), m_devices.end(), nullptr);
        if (free == m_devices.end())
            return -1;
        slot = int(free - m_devices.begin());
    }
    QString error;
    // checkOut runs with the lock released; on failure the slot stays empty and the error text
    // goes to the memo.
    auto device = controller.checkOut(index, &error);
    if (!device) {
        log.add(QStringLiteral("Cannot open %1: %2").arg(info.path, error));
        return -1;
    }
    auto link = std::make_shared<BridgeLink>(std::move(device), m_clock);
    const QMutexLocker lock(&m_mutex);
    m_devices[size_t(slot)] = std::move(link);
    return slot;
}

} // namespace qvx
