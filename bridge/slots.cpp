/*
 * Keeps up to four shared bridge links behind one mutex. take fills the slots during enumeration
 * and release empties them. Lookups copy the shared pointer under the lock, so a caller's link
 * stays open after its slot is emptied. take picks a free slot under the lock, opens the device
 * without holding it, then stores the link under the lock again.
 */
#include "bridge/slots.h"

#include "bridge/link.h"
#include "platform/hid/hid.h"

#include <algorithm>
using namespace qvx::platform;

namespace qvx::bridge {

DeviceSlots::DeviceSlots(Clock &clock, quint16 vendorId, quint16 productId)
    : m_clock(clock), m_vendorId(vendorId), m_productId(productId)
{
}

bool DeviceSlots::isBridge(const HidDeviceInfo &info) const
{
    // Other makers' devices share the vendor ID; only the bridges get our commands.
    return info.vendorId == m_vendorId && info.productId == m_productId;
}

std::shared_ptr<Link> DeviceSlots::device(int slot) const
{
    // The canvas slot reads slot 0, so 4 becomes 0 before the range check.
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
    std::shared_ptr<Link> gone;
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
                      QString *error)
{
    if (!isBridge(info))
        return -1;
    int slot = -1;
    {
        const QMutexLocker lock(&m_mutex);
        // Picks the lowest empty slot: with slots 0 and 1 filled, the bridge goes to slot 2.
        const auto free = std::find(m_devices.begin(), m_devices.end(), nullptr);
        if (free == m_devices.end())
            return -1;
        slot = int(free - m_devices.begin());
    }
    QString reason;
    auto device = controller.checkOut(index, &reason);
    // On failure no slot is filled, and the caller gets "Cannot open <path>: <reason>".
    if (!device) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(info.path, reason);
        return -1;
    }
    auto link = std::make_shared<Link>(std::move(device), m_clock);
    const QMutexLocker lock(&m_mutex);
    m_devices[size_t(slot)] = std::move(link);
    return slot;
}

} // namespace qvx::bridge
