/*
 * Maps flash addresses to the tune-block areas the dump grid colours, maps grid cells to addresses
 * and header texts, and moves an existing save file aside before a new one is written.
 */
#include "benches/flashdump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qvx::benches {

namespace {
// Tune block A lies at 0x3E00.
constexpr int ChannelsFrom = 0x3E0A, ChannelsTo = 0x3E29;
constexpr int CountsFrom = 0x3E80, CountsTo = 0x3E9F;
constexpr int OffsetsFrom = 0x3EA0, OffsetsTo = 0x3EBF;
constexpr int BaselinesFrom = 0x3EC0, BaselinesTo = 0x3EFF;
} // namespace

// Bounds are inclusive: 0x3E0A and 0x3E29 are both Channel, while 0x3E2A to 0x3E7F fall to Other.
FlashArea flashAreaAt(int a)
{
    if (a >= ChannelsFrom && a <= ChannelsTo)
        return FlashArea::Channel;
    if (a >= CountsFrom && a <= CountsTo)
        return FlashArea::Count;
    if (a >= OffsetsFrom && a <= OffsetsTo)
        return FlashArea::Offset;
    if (a >= BaselinesFrom && a <= BaselinesTo)
        return FlashArea::Baseline;
    return FlashArea::Other;
}

int FlashGrid::address(int row, int column)
{
    if (row < 1 || row >= Rows || column < 1 || column >= Columns)
        return -1;
    // Row 1 column 1 is address 0; row 2 column 3 is 16 + 2 = 18.
    return 16 * (row - 1) + column - 1;
}

QString FlashGrid::headerText(int row, int column)
{
    if (row == 0 && column >= 1 && column < Columns)
        return QString::asprintf("%02x", column - 1);
    if (column == 0 && row >= 1 && row < Rows)
        return QString::asprintf("%04x", 16 * (row - 1));
    return {};
}

QString FlashGrid::byteText(quint8 value)
{
    return QString::asprintf("%02X", value);
}

void backUpExisting(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return;
    // completeBaseName drops only the last suffix, so "dump.txt" becomes "dump.BAK" and "a.b.txt"
    // becomes "a.b.BAK"; the rename's result is ignored.
    QFile::rename(path, file.dir().filePath(file.completeBaseName() + QStringLiteral(".BAK")));
}

} // namespace qvx::benches
