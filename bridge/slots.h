#pragma once

#include <QMutex>
#include <QString>
#include <QtGlobal>
#include <array>
#include <memory>

namespace qvx::platform {
class Clock;
class HidController;
struct HidDeviceInfo;
} // namespace qvx::platform

namespace qvx::bridge {

class Link;

// The four device slots "Device 1" to "Device 4". A slot shares its link
// with whoever is using it, so emptying a slot never closes a device under
// a running operation or reading thread; the device closes when the last
// holder lets go. Slots are looked up from reading threads too.
class DeviceSlots {
public:
    static constexpr int Count = 4;
    // Slot 4 is the canvas page, which reads the device of slot 0.
    static constexpr int CanvasSlot = 4;

    // Bridges are the devices with this vendor and product ID.
    DeviceSlots(platform::Clock &clock, quint16 vendorId, quint16 productId);

    // The link of a slot (0 to 3, or the canvas slot), null when empty.
    std::shared_ptr<Link> device(int slot) const;
    bool present(int slot) const { return device(slot) != nullptr; }
    // Filled slots; they are filled from slot 0 upwards, so this is also
    // the slot the next bridge takes.
    int DeviceCount() const;

    // Empties one slot; true when it held a device.
    bool release(int slot);
    void releaseAll();

    bool isBridge(const platform::HidDeviceInfo &info) const;
    // One device of an enumeration. A bridge is opened and put into the next
    // free slot; returns that slot, or -1 for other devices, when every slot
    // is taken (the bridge is not opened) or when it cannot be opened
    // (*error says why).
    int take(platform::HidController &controller, const platform::HidDeviceInfo &info, int index,
             QString *error);

private:
    platform::Clock &m_clock;
    const quint16 m_vendorId;
    const quint16 m_productId;
    mutable QMutex m_mutex;
    std::array<std::shared_ptr<Link>, Count> m_devices;
};

} // namespace qvx::bridge
