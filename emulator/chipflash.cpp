/*
 * Emulates the bridge chip's 128 KB flash as a byte vector. handle() reads a 24-bit address from
 * report bytes 3 to 5, then erases, stores or copies; a misaligned or out-of-range address is
 * refused and counted. bytes() reads back a clamped range.
 */
#include "emulator/chipflash.h"

#include <algorithm>

namespace qvx::emulator {

namespace {
constexpr quint8 CmdStore = 'd';
constexpr quint8 CmdCopy = 'e';
constexpr quint8 CmdErase = 'f';

int addressOf(const quint8 *b)
{
    return (b[3] << 16) | (b[4] << 8) | b[5];
}
} // namespace

ChipFlash::ChipFlash() : m_flash(Size, 0xFF)
{
    for (int i = 0; i < Half; ++i)
        m_flash[size_t(i)] = quint8(0x5A ^ (i * 7) ^ (i >> 8));
}

bool ChipFlash::isChipCommand(quint8 command)
{
    return command == CmdStore || command == CmdCopy || command == CmdErase;
}

void ChipFlash::handle(const quint8 *b, const quint8 *staged)
{
    const int address = addressOf(b);
    switch (b[1]) {
    case CmdErase:
        if (address % SectorSize != 0 || address >= Size) {
            ++m_refused;
            return;
        }
        std::fill_n(m_flash.begin() + address, SectorSize, quint8(0xFF));
        return;
    case CmdStore:
        if (address % BlockSize != 0 || address >= Size) {
            ++m_refused;
            return;
        }
        for (int i = 0; i < BlockSize; ++i)
            m_flash[size_t(address + i)] &= staged[i];
        return;
    case CmdCopy:
        std::copy_n(m_flash.begin() + Half, Half, m_flash.begin());
        return;
    default:
        return;
    }
}

QByteArray ChipFlash::bytes(int address, int length) const
{
    const int from = std::clamp(address, 0, Size);
    // A read past the end comes back shorter: address 0x1FFF0 with length 64 gives 16 bytes.
    const int n = std::clamp(length, 0, Size - from);
    return QByteArray(reinterpret_cast<const char *>(m_flash.data()) + from, n);
}

} // namespace qvx::emulator
