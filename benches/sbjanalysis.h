#pragma once

#include "platform/workbook.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace qvx::benches {

// One listed result image: the tune data the analysis page reads from it.
struct SBJ_DATA {
    static constexpr int Channels = 32, Crossings = 256;

    SBJ_DATA() = default;
    // The fields of an image of at least SbjImage::Size bytes, each written
    // once: a list of thousands spares zeroing records it overwrites at once.
    SBJ_DATA(const char *image, QString path);

    QString Path;
    std::array<uint8_t, Channels> Channel{}; // bit 0x20: an m2 channel
    std::array<uint8_t, 4 * Channels> P{};   // p1 bytes, p2 bytes, p3 big-endian pairs
    std::array<uint8_t, Crossings> M3{};     // mutual baselines / 4
    std::array<uint8_t, Crossings> M1{};     // mutual counts
    std::array<uint8_t, Crossings> M2{};     // mutual offsets

    bool isM2(int c) const;
    // The count: the low five bits of p1's byte.
    uint8_t count(int c) const { return P[size_t(c)] & 0x1f; }
    uint8_t p2(int c) const { return P[size_t(Channels + c)]; }
    uint16_t p3(int c) const;
};

// A result image as the list shows it.
struct SbjListing {
    SBJ_DATA data;
    QString version; // the firmware revision in decimal, or "N/A" without the header tag
};

// The first 16384 bytes of `bytes`; nullopt when there are fewer.
std::optional<SbjListing> ReadSbjListing(const QByteArray &bytes);
// A regular file of at least 16384 bytes; nullopt for anything else, or one
// that cannot be read. Path is set.
std::optional<SbjListing> ListSbjFile(const QString &path);

// The version text of a listing: the firmware revision in decimal, or "N/A"
// for an image without the header tag (no revision).
QString SbjVersionText(std::optional<int32_t> revision);

// ListSbjFile into a record in place, with the firmware revision (none
// without the header tag); false for what it refuses, `into` then unspecified.
bool ReadSbjFile(const QString &path, SBJ_DATA &into, std::optional<int32_t> &revision);
// The same, the record appended to `list`; false and `list` as it was for
// what it refuses.
bool AppendSbjFile(const QString &path, QList<SBJ_DATA> &list, std::optional<int32_t> &revision);

// The channels a panel shows: X, Y and key channels, together at most 32.
struct PanelChannels {
    int X = 0, Y = 0, K = 0;
    int count() const { return X + Y + K; }
    // Counts from a profile, each cut so that the three fit 32 channels.
    static PanelChannels clamped(int x, int y, int k);
};

// Per channel, the average count of the images in which it is an m1 and in
// which it is an m2 channel (0 where there is none), truncated.
struct CountAverages {
    std::array<uint8_t, SBJ_DATA::Channels> m1{}, m2{};
};
CountAverages CalculateAverage(const QList<SBJ_DATA> &list);

// Two upper-case hexadecimal digits (at least).
QString hex2(int v);
// A grid cell as hexadecimal: "0x" + text through the integer parse; throws
// StationError "'0x<text>' is not a valid integer value" when it is none.
int32_t parseHexCell(const QString &text);

// The count range around an average: average - minRange .. average + maxRange,
// with a minimum below 5 raised to 5 (one of exactly 0 stays) and a maximum
// above 31 cut to 31; an average of 0 gives (0, 0).
struct CountPair {
    uint8_t min = 0, max = 0;
    bool operator==(const CountPair &) const = default;
};
CountPair RangeAround(int32_t average, int32_t minRange, int32_t maxRange);

// The text table of every image: a header line naming every column, then
// one line per image; each value in an 8-character slot, lines end CR LF.
QByteArray SbjTextTable(const QList<SBJ_DATA> &list);

// The worksheet "Panel tune data" of one image, values as text.
platform::Workbook TuneDataWorkbook(const SBJ_DATA &data, const PanelChannels &panel);

// The image with `counts` (one per channel from 0) written over the p1
// bytes of block A, where the averages were taken from.
QByteArray RewriteCounts(QByteArray image, const QList<uint8_t> &counts);

} // namespace qvx::benches
