/*
 * Emulates the bridge's direct programming of the controller's flash. Staged bytes from 'A'
 * reports reach flash only through an 'a' then 'b' pair for the same block, and 'c' picks the
 * block that 'Q' reads back. Each command works out a block address from bytes 3 and 5, though
 * only 'a', 'b' and 'c' use it.
 */
#include "emulator/bridgeflash.h"

#include <algorithm>

namespace qvx::emulator {

namespace {
constexpr quint8 CmdOpen = 'B';
constexpr quint8 CmdStart = 'C';
constexpr quint8 CmdRewind = 'D';
constexpr quint8 CmdAppend = 'A';
constexpr quint8 CmdArm = 'a';
constexpr quint8 CmdProgram = 'b';
constexpr quint8 CmdSelect = 'c';
constexpr quint8 CmdQuery = 'Q';
constexpr int UnitSize = 64;
constexpr int PieceSize = 7;
} // namespace

int BridgeFlash::blockAddress(quint8 unit, quint8 flag)
{
    const bool loader = (flag & LoaderFlag) != 0;
    const int address = (loader ? ModuleMemory::LoaderRegion : 0) + UnitSize * unit;
    const int end = loader ? ModuleMemory::FlashSize : ModuleMemory::MainFlashSize;
    // E.g. unit 4 without the flag gives 256, and with the flag LoaderRegion + 256. A block that
    // would run past the end of its region gives -1.
    return address + BlockSize <= end ? address : -1;
}

Answer BridgeFlash::handle(const quint8 *b)
{
    const int block = blockAddress(b[3], b[5]);
    switch (b[1]) {
    case CmdOpen:
        m_staging.fill(0xFF);
        m_fill = 0;
        m_armed = -1;
        break;
    case CmdStart:
        break; // the blocks carry their own address
    case CmdRewind:
        m_fill = 0;
        break;
    case CmdAppend:
        // A piece that would overrun the 600-byte buffer is dropped, but m_fill still grows. Every
        // later piece is dropped too until 'D' or 'B' sets it back to 0.
        if (m_fill + PieceSize <= StagingSize)
            std::copy_n(b + 2, PieceSize, m_staging.begin() + m_fill);
        m_fill += PieceSize;
        break;
    case CmdArm:
        m_armed = block;
        break;
    case CmdProgram:
        // A block outside the flash is not programmed.
        if (block >= 0 && m_armed != block)
            m_violations << QStringLiteral("'b' for unit %1 flag 0x%2 not armed by 'a'")
                                .arg(b[3])
                                .arg(b[5], 2, 16, QLatin1Char('0'));
        else if (block >= 0)
            std::copy_n(m_staging.begin(), BlockSize, m_memory.flash.begin() + block);
        // 'b' always disarms, so each programming needs its own 'a', even for the same block.
        m_armed = -1;
        break;
    case CmdSelect:
        m_selected = block;
        break;
    case CmdQuery:
        // With no valid selection, the answer is the error pattern. That is the case before any
        // 'c', after close, or after 'c' named a block outside the flash.
        if (m_selected < 0)
            return {Answer::Error, {}};
        return {Answer::ReadBack,
                QByteArray(reinterpret_cast<const char *>(m_memory.flash.data() + m_selected),
                           BlockSize)};
    default:
        break;
    }
    return {};
}

void BridgeFlash::close()
{
    // The staged bytes stay; only 'B' refills them with 0xFF.
    m_fill = 0;
    m_armed = -1;
    m_selected = -1;
}

} // namespace qvx::emulator
