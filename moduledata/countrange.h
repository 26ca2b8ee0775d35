#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace qvx::moduledata {

// Per channel, the lowest and highest admissible p1 count of an m1 and of an
// m2 channel; a pair (0, 0) admits none.
struct CountRange {
    static constexpr int Channels = 32;
    std::array<uint8_t, Channels> m1_min{};
    std::array<uint8_t, Channels> m1_max{};
    std::array<uint8_t, Channels> m2_min{};
    std::array<uint8_t, Channels> m2_max{};

    bool operator==(const CountRange &) const = default;
};

// The ".cnt" file: section "Count", keys "<c>_m1_min", "<c>_m1_max",
// "<c>_m2_min", "<c>_m2_max" for c = 0..31.
namespace CountFile {
inline const QString Section = QStringLiteral("Count");
constexpr int MinDefault = 11, MaxDefault = 28;
enum Field { M1Min, M1Max, M2Min, M2Max };
QString key(int channel, Field field);
} // namespace CountFile

// Reads all 32 channels; missing or non-integer values take 11 (minimum) or 28
// (maximum), and each value keeps its low 8 bits (-1 becomes 255). False, with
// the range untouched, when the file exists but cannot be read.
bool LoadCountRange(const QString &path, CountRange &range);

// Writes the 128 keys in channel order: the ranges of channels below
// channelCount, -1 for the rest. Other content of an existing file stays.
bool WriteCountRangeFile(const QString &path, const CountRange &range, int channelCount);
// The same keys as the whole content of a new file.
QByteArray CountRangeFileBytes(const CountRange &range, int channelCount);

} // namespace qvx::moduledata
