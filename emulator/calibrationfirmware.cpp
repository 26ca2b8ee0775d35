/*
 * Works out each calibration record from the parameter block in the module's flash as it is asked
 * for. A change the station writes to the flash therefore shows in the next record. nextRecord
 * walks these records as a ring, using m_next as its only state.
 */
#include "emulator/calibrationfirmware.h"

#include <algorithm>
#include <cstdlib>

namespace qvx::emulator {

namespace {
constexpr int StepOffTenths = 30; // of a percent, per voltage step
constexpr int RecordOffTenths = 5;
constexpr int SettingBase = 0x80;
} // namespace

quint8 CalibrationFirmware::address() const
{
    return m_memory.flash[AddressAt];
}

int CalibrationFirmware::measured() const
{
    // The cap keeps k within the eight expected values at 960..975.
    return std::min<int>(m_memory.flash[MeasuredAt], MaxMeasured);
}

int CalibrationFirmware::records() const
{
    return measured() * (1 + m_memory.flash[FurtherAt]);
}

QByteArray CalibrationFirmware::record(int k) const
{
    QByteArray r(RecordSize, '\0');
    const int voltage = m_memory.flash[VoltageAt];
    // E.g. expected 1250 at voltage 0x23, two steps off, with k 1: off 60 + 5 = 65 tenths, value
    // 1250 + 1250 * 65 / 1000 = 1331.
    if (k < measured()) {
        const int expected = (m_memory.flash[size_t(ExpectedAt + 2 * k)] << 8) |
                             m_memory.flash[size_t(ExpectedAt + 2 * k + 1)];
        const int offTenths =
            StepOffTenths * std::abs(voltage - TrueVoltage) + RecordOffTenths * (k % 4);
        const int value = std::min(0xFFFF, expected + expected * offTenths / 1000);
        r[0] = char(SettingBase + k);
        r[1] = char(value >> 8);
        r[2] = char(value);
    } else {
        r[0] = char(k);
        r[1] = char(voltage);
    }
    return r;
}

QByteArray CalibrationFirmware::nextRecord()
{
    // With no records at all, total is 1, so record 0 comes back each time instead of a division
    // by zero.
    const int total = std::max(records(), 1);
    const QByteArray r = record(m_next % total);
    m_next = (m_next + 1) % total;
    return r;
}

} // namespace qvx::emulator
