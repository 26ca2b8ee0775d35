#pragma once

#include "bridge/outcome.h"

#include <QByteArrayView>
#include <functional>

namespace qvx::bridge {

class Link;

// Commands of the bridge chip's own flash.
namespace ChipCmd {
constexpr quint8 StoreBlock = 0x64;  // 'd': the staged block at a 24-bit address
constexpr quint8 CopyUpper = 0x65;   // 'e': the upper 64 KB over the lower 64 KB
constexpr quint8 EraseSector = 0x66; // 'f': 4 KB at a 24-bit address
} // namespace ChipCmd

// Updates the bridge chip's own firmware: the upper 64 KB of its flash are
// erased, the image is staged block by block through the bridge's RAM
// buffer into them, and the bridge copies them over its lower 64 KB. Only
// reports are written; the bridge answers none of them, so a report counts
// as done when its write returns. The whole update holds the link's
// exchange. Lines go to the memo.
class BridgeChipFlash {
public:
    static constexpr int SectorSize = 4096;
    static constexpr int UpperHalf = 0x10000;
    static constexpr int Sectors = 16; // of the upper half
    static constexpr int BlockSize = 512;
    // The image fills at most the erased half.
    static constexpr int MaxImage = 0x10000;

    using Progress = std::function<void(int percent)>;

    // One erase report per sector from start on, in ascending order.
    Outcome EraseBridgeSectors(Link *dev, int start, int sectors);
    // The whole update. An empty image, or one larger than the erased half,
    // is refused before any report is written.
    Outcome UpdateBridgeFirmware(Link *dev, QByteArrayView image, const Progress &progress = {});
};

} // namespace qvx::bridge
