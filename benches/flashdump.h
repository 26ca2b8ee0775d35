#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

namespace qvx::benches {

// The controller's flash as the engineer reads it: main flash and the
// loader region, 0x0000 to 0x41FF.
constexpr int FlashDumpSize = 0x4200;
using FlashBytes = std::array<quint8, FlashDumpSize>;

// The areas of tune block A the grid marks by colour.
enum class FlashArea { Other, Channel, Count, Offset, Baseline };
FlashArea flashAreaAt(int address);

// The dump grid: a fixed header row and column, then 16 bytes a row.
namespace FlashGrid {
constexpr int Columns = 17;
constexpr int Rows = FlashDumpSize / 16 + 1;
// The flash address a data cell shows; -1 for the fixed cells.
int address(int row, int column);
// Row 0: "00" to "0f"; column 0: "0000" to "41f0".
QString headerText(int row, int column);
// Two-digit upper-case hexadecimal.
QString byteText(quint8 value);
} // namespace FlashGrid

// The last read of the controller's flash, zero until the first.
struct FlashDump {
    FlashBytes FlashReadBuffer{};
};

// Renames an existing file to its base name with ".BAK" in the same folder,
// so a save never overwrites it; a rename that cannot happen is not told.
void backUpExisting(const QString &path);

} // namespace qvx::benches
