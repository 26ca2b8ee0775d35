#pragma once

#include <QMutex>
#include <QtGlobal>
#include <array>
#include <memory>

namespace qvx {

class BridgeLink;
class Clock;
class HidController;
class MessageLog;
struct HidDeviceInfo;

// The four device slots "Device 1" to "Device 4". A slot shares its link
// with whoever is using it, so emptying a slot never closes a device under
// a running operation or reading thread; the device closes when the last
// holder lets go. Slots are looked up from reading threads too.
class DeviceSlots {
public:
    static constexpr int Count = 4;
    // Slot 4 is the canvas page, which reads the device of slot 0.
    static constexpr int CanvasSlot = 4;

    DeviceSlots(Clock &clock, quint16 vendorId);

    // The link of a slot (0 to 3, or the canvas slot), null when empty.
    std::shared_ptr<BridgeLink> device(int slot) const;
    bool present(int slot) const { return device(slot) != nullptr; }
    // Filled slots; they are filled from slot 0 upwards, so this is also
    // the slot the next bridge takes.
    int DeviceCount() const;

    // Empties one slot; true when it held a device.
    bool release(int slot);
    void releaseAll();

    // One device of an enumeration. A bridge (the maker's vendor ID) is
    // opened and put into the next free slot; returns that slot, or -1 for
    // other devices, when every slot is taken (the bridge is not opened) or
    // when it cannot be opened (a memo line says why).
    int take(HidController &controller, const HidDeviceInfo &info, int index, MessageLog &log);

private:
    Clock &m_clock;
    const quint16 m_vendorId;
    mutable QMutex m_mutex;
    std::array<std::shared_ptr<BridgeLink>, Count> m_devices;
};

} // namespace qvx
