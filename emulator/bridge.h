#pragma once

#include "emulator/answer.h"
#include "emulator/boot.h"
#include "emulator/bridgeflash.h"
#include "emulator/loader.h"
#include "emulator/touchcontroller.h"

namespace qvx::emulator {

// The bridge chip: carries the station's commands to the module over I2C,
// programs the module's flash by itself and switches the module's supply.
class Bridge {
public:
    static constexpr quint8 DefaultTarget = 2 * TouchController::DefaultAddress;

    // The module boots into what its flash holds now.
    Bridge(TouchController &controller, ModuleMemory &memory);

    // One output report, byte 0 the report ID.
    Answer handle(const quint8 *report, int length);

    quint8 target() const { return m_target; }
    bool modulePowered() const { return m_powered; }

    // What the controller runs since its last reset.
    BootMode mode() const { return m_mode; }
    // A reset of the controller ('E', 0x84, power on): the boot rule picks
    // what runs from what the flash holds now.
    void reboot();

    BridgeFlash &flash() { return m_flash; }
    Loader &loader() { return m_loader; }

private:
    // The module at this 7-bit address hears the bridge.
    bool reaches(quint8 address) const;
    bool applicationListens() const;
    bool loaderListens() const;

    TouchController &m_controller;
    ModuleMemory &m_memory;
    BridgeFlash m_flash{m_memory};
    Loader m_loader{m_memory};
    BootMode m_mode;
    quint8 m_target = DefaultTarget; // 8-bit I2C write address, 0 = general call
    bool m_powered = true;
    bool m_ps2Commanded = false; // a PS/2 mode command came since the last reset
};

} // namespace qvx::emulator
