#pragma once

#include "emulator/answer.h"
#include "emulator/modulememory.h"

#include <QStringList>
#include <array>

namespace qvx::emulator {

// The bridge's own way into the controller's flash, whatever the controller
// runs: 'A' reports fill a staging buffer, 'a' arms a block, 'b' programs the
// staged 512 bytes into it, 'c' picks the block that 'Q' returns.
class BridgeFlash {
public:
    static constexpr int BlockSize = 512;
    static constexpr int StagingSize = 600;
    static constexpr quint8 LoaderFlag = 0x80;

    explicit BridgeFlash(ModuleMemory &memory) : m_memory(memory) {}

    // One of 'B', 'C', 'D', 'A', 'a', 'b', 'c', 'Q'; report bytes 0 to 8.
    Answer handle(const quint8 *report);
    // 'E' ends the sequence.
    void close();

    // 64 x unit, or 0x4000 + 64 x unit with the loader flag; -1 when the
    // block does not lie wholly inside main flash or the loader region.
    static int blockAddress(quint8 unit, quint8 flag);

    // The RAM buffer 'A' fills; the bridge chip's own flash stores from it too.
    const quint8 *staged() const { return m_staging.data(); }

    // Every 'b' that no 'a' armed for the same block.
    const QStringList &violations() const { return m_violations; }

private:
    ModuleMemory &m_memory;
    std::array<quint8, StagingSize> m_staging{};
    int m_fill = 0;
    int m_armed = -1;
    int m_selected = -1;
    QStringList m_violations;
};

} // namespace qvx::emulator
