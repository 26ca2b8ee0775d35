/*
 * Reads tuning images into SBJ_DATA records, copying the channel, P and mutual areas out of the
 * two tune blocks, and finds each image's firmware revision. The records feed the per-channel
 * averages, the text table with one row per image and one panel's tune-data workbook.
 * RewriteCounts writes edited counts back into an image. File reads share one buffer per thread,
 * so each reader copies what it needs out of it before the next read.
 */
#include "benches/sbjanalysis.h"

#include "moduledata/sbjimage.h"
#include "platform/datafile.h"
#include "platform/numtext.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace qvx::moduledata;

namespace qvx::benches {

// SBJ_DATA's array sizes must match the tune block layout they are copied from.
static_assert(SBJ_DATA::Channels == TuneBlockA::Channels);
static_assert(SBJ_DATA::Crossings == TuneBlockA::Crossings);

bool SBJ_DATA::isM2(int c) const
{
    return channelKind(Channel[size_t(c)]) == ChannelKind::M2;
}

uint16_t SBJ_DATA::p3(int c) const
{
    // P holds 4 × Channels bytes, and its second half is p3 at two bytes a channel, high byte
    // first: bytes 0x01, 0x2C read as 300.
    const size_t at = size_t(2 * Channels + 2 * c);
    return uint16_t(P[at] << 8 | P[at + 1]);
}

namespace {

// `N` bytes of an image from `at`, returned into the record's own member.
template <size_t N>
std::array<uint8_t, N> bytesAt(const char *image, int at)
{
    std::array<uint8_t, N> bytes; // every byte is written below
    // The image must hold at + N bytes; nothing is checked here.
    std::memcpy(bytes.data(), image + at, N);
    return bytes;
}

// The firmware revision of an image of at least SbjImage::Size bytes; none
// without the header tag.
std::optional<int32_t> revisionOf(const char *image)
{
    // fromRawData wraps the image without copying it, so image must stay alive during the call.
    const auto header = readFirmwareHeader(QByteArray::fromRawData(image, SbjImage::Size));
    return header ? std::optional(header->revision) : std::nullopt;
}

// An image file read whole into one buffer for every file: a listing reads
// thousands, and an image's worth of heap each time, given back and taken
// again, costs page faults. Only a regular file, opened once and read with
// one read: a pipe or a device in the folder would hold the read. Null for
// what is refused; else valid until the thread's next call.
const char *readImage(const QString &path)
{
    // One buffer per thread, so readers on different threads do not overwrite each other's image.
    thread_local std::array<char, SbjImage::Size> buffer;
    const auto read = platform::readRegularFileInto(path, buffer);
    // A read of fewer than SbjImage::Size bytes is refused like a failed one.
    return read && *read >= SbjImage::Size ? buffer.data() : nullptr;
}

} // namespace

// Copies each area out of the image, so the record outlives the buffer: channel kinds, P and M3
// come from block A, M1 and M2 from block B.
SBJ_DATA::SBJ_DATA(const char *image, QString path)
    : Path(std::move(path)),
      Channel(bytesAt<Channels>(image, SbjImage::BlockAAt + TuneAt::ChannelBytes)),
      P(bytesAt<4 * Channels>(image, SbjImage::BlockAAt + TuneAt::P1)),
      M3(bytesAt<Crossings>(image, SbjImage::BlockAAt + TuneAt::M3)),
      M1(bytesAt<Crossings>(image, SbjImage::BlockBAt + TuneAt::M1)),
      M2(bytesAt<Crossings>(image, SbjImage::BlockBAt + TuneAt::M2))
{
}

std::optional<SbjListing> ReadSbjListing(const QByteArray &bytes)
{
    // Anything past the image is not looked at.
    if (bytes.size() < SbjImage::Size)
        return std::nullopt;
    // A listing made from bytes has a record with an empty path.
    return SbjListing{SBJ_DATA(bytes.constData(), QString()),
                      SbjVersionText(revisionOf(bytes.constData()))};
}

std::optional<SbjListing> ListSbjFile(const QString &path)
{
    SbjListing l;
    std::optional<int32_t> revision;
    if (!ReadSbjFile(path, l.data, revision))
        return std::nullopt;
    l.version = SbjVersionText(revision);
    return l;
}

QString SbjVersionText(std::optional<int32_t> revision)
{
    return revision ? QString::number(*revision) : QStringLiteral("N/A");
}

bool ReadSbjFile(const QString &path, SBJ_DATA &into, std::optional<int32_t> &revision)
{
    const char *image = readImage(path);
    if (!image)
        return false;
    // The record and the revision are both taken before returning, while the thread's buffer still
    // holds this file.
    into = SBJ_DATA(image, path);
    revision = revisionOf(image);
    return true;
}

bool AppendSbjFile(const QString &path, QList<SBJ_DATA> &list, std::optional<int32_t> &revision)
{
    const char *image = readImage(path);
    if (!image)
        return false;
    list.emplaceBack(image, path);
    revision = revisionOf(image);
    return true;
}

PanelChannels PanelChannels::clamped(int x, int y, int k)
{
    // Each count is clamped, never below 0, to the room the earlier ones leave: with x of 3 and y
    // equal to Channels, Y becomes Channels − 3 and K becomes 0.
    const auto fit = [](int v, int room) { return std::clamp(v, 0, std::max(room, 0)); };
    PanelChannels p;
    p.X = fit(x, SBJ_DATA::Channels);
    p.Y = fit(y, SBJ_DATA::Channels - p.X);
    p.K = fit(k, SBJ_DATA::Channels - p.X - p.Y);
    return p;
}

CountAverages CalculateAverage(const QList<SBJ_DATA> &list)
{
    struct Sum {
        uint64_t total = 0, count = 0;
        // A truncating average, 0 when nothing was summed: counts 10 and 11 give 10, and an empty
        // list gives all zeros.
        uint8_t average() const { return count ? uint8_t(total / count) : 0; }
    };
    std::array<Sum, SBJ_DATA::Channels> m1{}, m2{};
    for (const SBJ_DATA &d : list) {
        for (int c = 0; c < SBJ_DATA::Channels; ++c) {
            // The kind is the image's own: a channel may be m1 in one image and m2 in another.
            Sum &s = d.isM2(c) ? m2[size_t(c)] : m1[size_t(c)];
            s.total += d.count(c);
            ++s.count;
        }
    }
    CountAverages a;
    for (size_t c = 0; c < SBJ_DATA::Channels; ++c) {
        a.m1[c] = m1[c].average();
        a.m2[c] = m2[c].average();
    }
    return a;
}

QString hex2(int v)
{
    // At least two uppercase digits: 5 gives 05 and 0x1A3 gives 1A3.
    return QString::asprintf("%02X", unsigned(v));
}

int32_t parseHexCell(const QString &text)
{
    // The cell holds digits with no prefix, so 0x is added before parsing.
    return platform::parseInt(QStringLiteral("0x") + text);
}

CountPair RangeAround(int32_t average, int32_t minRange, int32_t maxRange)
{
    // An average of 0 gives the default pair.
    if (average == 0)
        return {};
    const int64_t v = average & 0xff;
    const int64_t low = v - minRange;
    CountPair p;
    // min is 0 only when the low end is exactly 0; any other value below 5, negative ones
    // included, becomes 5. Average 10 with minRange 8 gives 5; average 20 gives 12.
    p.min = low == 0 ? 0 : low < 5 ? 5 : uint8_t(low & 0xff);
    p.max = uint8_t((v + maxRange) & 0xff);
    // Capped at 31: average 20 with maxRange 15 gives 31.
    if (p.max > 31)
        p.max = 31;
    return p;
}

namespace {

void slot(QByteArray &line, const QString &text)
{
    // Each cell is padded to 7 characters plus a space; a longer text keeps its length and shifts
    // the columns after it.
    line += text.leftJustified(7, QLatin1Char(' ')).toLatin1() + ' ';
}

} // namespace

QByteArray SbjTextTable(const QList<SBJ_DATA> &list)
{
    QByteArray out;
    const auto names = [&out](const char *format, int count) {
        for (int i = 0; i < count; ++i)
            slot(out, QString::asprintf(format, i));
    };
    // The header row of column names, in the same order as the data rows below.
    names("p1[%02d]", SBJ_DATA::Channels);
    names("p2[%02d]", SBJ_DATA::Channels);
    names("p3[%02d]", SBJ_DATA::Channels);
    names("m1[%02d]", SBJ_DATA::Crossings);
    names("m2[%02d]", SBJ_DATA::Crossings);
    names("m3[%03d]", SBJ_DATA::Crossings);
    out += "\r\n";
    for (const SBJ_DATA &d : list) {
        for (int c = 0; c < SBJ_DATA::Channels; ++c)
            slot(out, hex2(d.count(c)));
        for (int c = 0; c < SBJ_DATA::Channels; ++c)
            slot(out, hex2(d.p2(c) & 0x1f));
        for (int c = 0; c < SBJ_DATA::Channels; ++c)
            slot(out, QString::number(d.p3(c)));
        for (const uint8_t m : d.M1)
            slot(out, hex2(m & 0x1f));
        for (const uint8_t m : d.M2)
            slot(out, hex2(m));
        for (const uint8_t m : d.M3)
            slot(out, QString::number(m * 4));
        // Each row ends in CR LF.
        out += "\r\n";
    }
    return out;
}

platform::Workbook TuneDataWorkbook(const SBJ_DATA &data, const PanelChannels &panel)
{
    using Align = platform::Workbook::Align;
    platform::Workbook book;
    const int sheet = book.addSheet(QStringLiteral("Panel tune data"));
    const auto label = [&](int row, int col, const QString &text) {
        book.setText(sheet, row, col, text);
    };
    const auto value = [&](int row, int col, const QString &text) {
        book.setText(sheet, row, col, text, Align::Left);
    };
    const int X = panel.X, Y = panel.Y;
    const auto xName = [](int x) { return QStringLiteral("X Ch") + QString::number(x); };
    const auto yName = [](int y) { return QStringLiteral("Y Ch") + QString::number(y); };

    // Row 1 names the panel's channels in order, X first, then Y, then K, numbering each kind from
    // 0.
    for (int c = 0; c < panel.count(); ++c) {
        label(1, c + 2,
              c < X       ? xName(c)
              : c < X + Y ? yName(c - X)
                          : QStringLiteral("K Ch") + QString::number(c - X - Y));
    }
    label(2, 1, QStringLiteral("Count"));
    for (int c = 0; c < panel.count(); ++c)
        value(2, c + 2, hex2(data.count(c)));
    label(3, 1, QStringLiteral("Offset"));
    for (int c = 0; c < panel.count(); ++c)
        value(3, c + 2, hex2(data.p2(c)));
    label(4, 1, QStringLiteral("Baseline"));
    for (int c = 0; c < panel.count(); ++c)
        value(4, c + 2, QString::asprintf("%04d", data.p3(c)));

    // The three mutual tables, one under the other, X across and Y down.
    const auto table = [&](int titleRow, const QString &title, auto text) {
        label(titleRow, 1, title);
        for (int x = 0; x < X; ++x)
            label(titleRow, x + 2, xName(x));
        for (int y = 0; y < Y; ++y)
            label(titleRow + y + 1, 1, yName(y));
        for (int x = 0; x < X; ++x) {
            for (int y = 0; y < Y; ++y)
                value(titleRow + y + 1, x + 2, text(size_t(x * Y + y)));
        }
    };
    // Each table takes a title row and Y rows, and the next one starts two rows later, leaving one
    // blank row: with Y of 10 the tables start at rows 6, 18 and 30.
    table(6, QStringLiteral("Count"), [&](size_t i) { return hex2(data.M1[i] & 0x1f); });
    table(Y + 8, QStringLiteral("Offset"), [&](size_t i) { return hex2(data.M2[i] & 0x1f); });
    table(2 * Y + 10, QStringLiteral("Baseline"),
          [&](size_t i) { return QString::asprintf("%04d", data.M3[i] * 4); });
    return book;
}

// image is a copy: the counts overwrite the first counts.size() bytes of the P1 area, which P is
// read from, and the rest is returned unchanged.
QByteArray RewriteCounts(QByteArray image, const QList<uint8_t> &counts)
{
    // Callers must pass a full image and no more counts than channels; Q_ASSERT checks this only
    // in debug builds.
    Q_ASSERT(image.size() >= SbjImage::Size && counts.size() <= SBJ_DATA::Channels);
    for (qsizetype c = 0; c < counts.size(); ++c)
        image[SbjImage::BlockAAt + TuneAt::P1 + c] = char(counts[c]);
    return image;
}

} // namespace qvx::benches
