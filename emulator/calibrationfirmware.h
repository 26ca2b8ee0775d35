#pragma once

#include "emulator/modulememory.h"

#include <QByteArray>

namespace qvx::emulator {

// The UART clock calibration firmware, run when the module's flash holds the
// calibration image. Asked for its status (0x31) it answers with one record
// after another: first one measurement per expected value of the image's
// parameter block, then the further records. Its clock is right at the
// voltage setting TrueVoltage; every step away from it puts each
// measurement 3 % further off, and record i is 0.5 % x (i mod 4) off on top.
class CalibrationFirmware {
public:
    static constexpr quint8 TrueVoltage = 0x21;
    static constexpr int RecordSize = 8;

    // Where the station puts what the firmware reads (image offsets).
    static constexpr int ExpectedAt = 960;
    static constexpr int MeasuredAt = 992;
    static constexpr int FurtherAt = 993;
    static constexpr int VoltageAt = 1000;
    static constexpr int AddressAt = 1007;
    static constexpr int MaxMeasured = 8;

    explicit CalibrationFirmware(const ModuleMemory &memory) : m_memory(memory) {}

    // The 7-bit I2C address the station flashed into the image.
    quint8 address() const;
    // A restart begins the records again.
    void reset() { m_next = 0; }
    // The next record; after the last the records begin again.
    QByteArray nextRecord();

    // Record k of the current flash: byte 0 the setting the firmware chose,
    // bytes 1 and 2 the measurement (big-endian) for k below the measured count.
    QByteArray record(int k) const;
    int records() const;

private:
    int measured() const;

    const ModuleMemory &m_memory;
    int m_next = 0;
};

} // namespace qvx::emulator
