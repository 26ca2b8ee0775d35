/*
 * Writes a firmware image into the upper half of the bridge chip's flash, then has the chip copy
 * it over the lower half. UpdateBridgeFirmware first erases the 16 upper sectors through
 * EraseBridgeSectors. For each 512-byte block it then opens and rewinds the RAM buffer, appends
 * the block in 7-byte pieces and stores it at UpperHalf plus the block's offset. Last it sends the
 * copy command. Every step's line and any failure collect in one Outcome.
 */
#include "bridge/chipflash.h"

#include "bridge/link.h"
#include "bridge/report.h"

#include <algorithm>
#include <array>

namespace qvx::bridge {

namespace {
constexpr int PieceSize = 7;
constexpr int LastByte = BridgeChipFlash::BlockSize - 1;

Report addressed(quint8 command, int address)
{
    // Byte 0 is 0, followed by the address big-endian in three bytes, so 0x10200 gives 01 02 00.
    return makeReport(command, {0, quint8(address >> 16), quint8(address >> 8), quint8(address)});
}
} // namespace

Outcome BridgeChipFlash::EraseBridgeSectors(Link *dev, int start, int sectors)
{
    if (!dev)
        return Outcome::failed();
    auto exchange = dev->exchange();
    // A failed write stops at that sector, and the sectors before it stay erased.
    for (int i = 0; i < sectors; ++i) {
        if (!dev->write(addressed(ChipCmd::EraseSector, start + SectorSize * i)))
            return Outcome::failed(QStringLiteral("Erase Fail"), Shown::Memo);
    }
    return {};
}

Outcome BridgeChipFlash::UpdateBridgeFirmware(Link *dev, QByteArrayView image,
                                              const Progress &progress)
{
    if (!dev)
        return Outcome::failed();
    const auto length = int(image.size());
    // An empty image would copy the erased half over the running firmware.
    if (length == 0)
        return Outcome::failed(QStringLiteral("Firmware File is empty!"), Shown::Memo);
    if (image.size() > MaxImage)
        return Outcome::failed(QStringLiteral("Firmware File is over 64K!"), Shown::Memo);
    auto exchange = dev->exchange();
    Outcome out;
    out.note(QStringLiteral("1. Erase Last 64K"), Shown::Memo);
    if (!out.add(EraseBridgeSectors(dev, UpperHalf, Sectors)))
        return out;
    out.note(QStringLiteral("2. Write File to Ram buffer"), Shown::Memo);
    if (progress)
        progress(0);
    const auto *bytes = reinterpret_cast<const quint8 *>(image.data());
    for (int pos = 0; pos < length; pos += BlockSize) {
        // The bridge reports nothing back on these two.
        dev->write(makeReport(Cmd::FlashOpen));
        dev->write(makeReport(Cmd::FlashRewind));
        // 0xFF past the image; the last of the 74 reports carries byte 511
        // and six bytes of that fill.
        std::array<quint8, BlockSize + PieceSize> block;
        // The array is 519 bytes, so the piece starting at 511 stays inside it.
        block.fill(0xFF);
        std::copy_n(bytes + pos, std::min(BlockSize, length - pos), block.begin());
        for (int k = 0; k <= LastByte; k += PieceSize) {
            Report r = makeReport(Cmd::FlashAppend);
            std::copy_n(block.begin() + k, PieceSize, r.begin() + 2);
            if (!dev->write(r))
                return out.fail(QStringLiteral("Write to RAM %1 fail").arg(pos + k), Shown::Memo);
        }
        if (!dev->write(addressed(ChipCmd::StoreBlock, UpperHalf + pos)))
            return out.fail(QStringLiteral("Write RAM to Buffer %1 fail").arg(pos), Shown::Memo);
        if (progress)
            progress(int(std::min<qint64>(100, qint64(pos + BlockSize) * 100 / length)));
    }
    out.note(QStringLiteral("3. Upload Last 64K to First 64K"), Shown::Memo);
    if (!dev->write(makeReport(ChipCmd::CopyUpper)))
        return out.fail(QStringLiteral("Upload Fail"), Shown::Memo);
    return out.note(QStringLiteral("Upload Success"), Shown::Memo);
}

} // namespace qvx::bridge
