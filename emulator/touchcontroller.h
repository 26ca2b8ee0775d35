#pragma once

#include "emulator/modulememory.h"
#include "emulator/rawframes.h"
#include "emulator/touchreporter.h"
#include "emulator/tunemodel.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <optional>

namespace qvx::emulator {

// The touch controller behind a bridge as an I2C target: a 256-byte register
// file with auto-increment, the status machine and the page-2 memory window.
class TouchController {
public:
    static constexpr quint8 DefaultAddress = 0x55; // 7-bit
    static constexpr int DefaultBusyPolls = 2;

    enum Reg : quint8 {
        Info = 0x00,
        Status = 0x01,
        Control = 0x02,
        Idle = 0x03,
        MaxDrift = 0x07,
        Page = 0xFF
    };
    enum StatusByte : quint8 { Ready = 0x00, Busy = 0x01, PoweredDown = 0x05 };
    static constexpr quint8 ControlPowerDown = 0x02;
    static constexpr quint8 ControlRaw = 0x10;
    static constexpr quint8 ControlDelta = 0x20;

    explicit TouchController(ModuleMemory &memory);

    quint8 address() const { return m_address; }
    void setAddress(quint8 address7) { m_address = address7; }

    // I2C transfers the bridge passes on.
    void setPointer(quint8 reg) { m_pointer = reg; }
    void write(quint8 reg, const QByteArray &data);
    QByteArray read(quint8 reg, int count);

    // Boot: report page 0, status busy for the next busyPolls() polls.
    void reset();

    // The register file as stored (the status byte is made when read).
    quint8 reg(quint8 r) const { return m_regs[r]; }
    void setReg(quint8 r, quint8 value) { m_regs[r] = value; }
    quint8 pointer() const { return m_pointer; }
    quint8 page() const { return m_regs[Page]; }
    int windowAddress() const { return m_window; }

    // Status reads that answer busy after a boot or a tune start.
    int busyPolls() const { return m_busyPolls; }
    void setBusyPolls(int polls) { m_busyPolls = polls; }
    // A fixed status byte in place of the status machine; nullopt ends it.
    void scriptStatus(std::optional<quint8> status) { m_scripted = status; }

    // Every value written to the control register that starts a tune.
    const QList<quint8> &tuneStarts() const { return m_tuneStarts; }
    // What a started tune leaves in the tune memory and flash once its busy polls have passed.
    TuneModel &tuneModel() { return m_tuneModel; }
    int resets() const { return m_resets; }

    // The sensor values served at register 0x40 while raw or delta output is on.
    RawFrames &rawFrames() { return m_raw; }
    // The touch frames served at register 0x10 and reported by interrupt.
    TouchReporter &touch() { return m_touch; }
    const TouchReporter &touch() const { return m_touch; }

private:
    quint8 statusByte();

    ModuleMemory &m_memory;
    std::array<quint8, 256> m_regs{};
    quint8 m_address = DefaultAddress;
    quint8 m_pointer = 0;
    int m_window = 0;
    int m_busyPolls = DefaultBusyPolls;
    int m_busyLeft = 0;
    std::optional<quint8> m_scripted;
    QList<quint8> m_tuneStarts;
    TuneModel m_tuneModel;
    bool m_tuning = false;
    int m_resets = 0;
    bool m_runsAutotune = false; // the autotune firmware booted at the last reset
    RawFrames m_raw;
    TouchReporter m_touch{m_memory};
};

} // namespace qvx::emulator
