#pragma once

#include "emulator/touchcontroller.h"

#include <QByteArray>

namespace qvx::emu {

// What the bridge answers to one output report, before the report layer
// turns it into input reports.
struct Answer {
    enum Kind { None, Error, Data };
    Kind kind = None;
    QByteArray data;
};

// The bridge chip: carries the station's commands to the module over I2C and
// switches the module's supply.
class Bridge {
public:
    static constexpr quint8 DefaultTarget = 2 * TouchController::DefaultAddress;

    explicit Bridge(TouchController &controller) : m_controller(controller) {}

    // One output report, byte 0 the report ID.
    Answer handle(const quint8 *report, int length);

    quint8 target() const { return m_target; }
    bool modulePowered() const { return m_powered; }

private:
    bool reachable() const;

    TouchController &m_controller;
    quint8 m_target = DefaultTarget; // 8-bit I2C write address, 0 = general call
    bool m_powered = true;
};

} // namespace qvx::emu
