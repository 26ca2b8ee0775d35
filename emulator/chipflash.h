#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

namespace qvx::emulator {

// The bridge chip's own 128 KB flash, which holds the bridge's firmware in
// its lower 64 KB. 'f' erases a 4 KB sector, 'd' stores the 512 bytes
// staged by 'B', 'D' and 'A' at a 24-bit address, and 'e' copies the upper
// 64 KB over the lower 64 KB. Stored bits can only go from 1 to 0, as on
// any NOR flash: a block stored over unerased bytes comes out mixed.
class ChipFlash {
public:
    static constexpr int Size = 0x20000;
    static constexpr int Half = 0x10000;
    static constexpr int SectorSize = 4096;
    static constexpr int BlockSize = 512;

    // The lower half holds a firmware of its own making, the upper half is erased.
    ChipFlash();

    // One of 'd', 'e', 'f'; report bytes 0 to 8. staged: the bridge's RAM buffer.
    void handle(const quint8 *report, const quint8 *staged);
    static bool isChipCommand(quint8 command);

    QByteArray bytes(int address, int length) const;
    // Commands whose address lay outside the flash or off a sector's or block's start.
    int refused() const { return m_refused; }

private:
    std::vector<quint8> m_flash;
    int m_refused = 0;
};

} // namespace qvx::emulator
