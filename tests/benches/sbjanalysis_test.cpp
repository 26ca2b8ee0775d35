/*
 * Tests the SBJ analysis functions directly: reading a listing from a file or from bytes,
 * averaging counts per channel kind, clamping count ranges, parsing hex cells, fitting panel
 * channel counts, the text and worksheet exports, and rewriting the count bytes of an image.
 * Images come from the sbjImage helpers with chosen tune-block bytes, so each expected value
 * traces back to a setter a few lines above. Firmware revisions are either a given number or
 * absent.
 */
#include "benches/sbjanalysis.h"
#include "platform/error.h"
#include "tests/benches/sbjimages.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::benches;
using namespace qvx::moduledata;

TEST(SbjListing, ReadsWhatTheListShowsFromImagesOfAtLeastAWholeImage)
{
    qvxtest::TempDir dir;
    const QByteArray image = sbjImage(
        [](TuneBlockA &a, TuneBlockB &b) {
            a.setChannelByte(31, 0x21);
            a.setP1Byte(0, 0x25);
            a.setP2(1, 0x9a);
            a.setP3(31, 0x0200);
            a.setM3(255, 7);
            b.setM1(0, 0x3f);
            b.setM2(255, 0xee);
        },
        0xffffffffu);
    // An image one byte short of SbjImage::Size is rejected, while one with a trailing tail is
    // still read, so only the length has a lower bound.
    dir.write("short.sbj", image.left(SbjImage::Size - 1));
    dir.write("long.sbj", image + "tail");
    dir.write("plain.sbj", sbjImageWithCounts({1}));
    QDir(dir.path()).mkdir("folder.sbj");

    EXPECT_FALSE(ListSbjFile(dir.file("short.sbj")));
    EXPECT_FALSE(ListSbjFile(dir.file("folder.sbj")));
    EXPECT_FALSE(ListSbjFile(dir.file("missing.sbj")));

    const auto l = ListSbjFile(dir.file("long.sbj"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->data.Path, dir.file("long.sbj"));
    // The revision 0xffffffff is shown as "-1", so it is formatted as a signed 32-bit number.
    EXPECT_EQ(l->version, "-1");
    // Channel byte 0x21 marks channel 31 as m2, and channel 0's unset byte leaves it m1.
    EXPECT_TRUE(l->data.isM2(31));
    EXPECT_FALSE(l->data.isM2(0));
    // P1 byte 0x25 yields count 0x05: only the low five bits are the count.
    EXPECT_EQ(l->data.count(0), 0x05);
    EXPECT_EQ(l->data.P[0], 0x25);
    EXPECT_EQ(l->data.p2(1), 0x9a);
    EXPECT_EQ(l->data.p3(31), 0x0200);
    EXPECT_EQ(l->data.M3[255], 7);
    EXPECT_EQ(l->data.M1[0], 0x3f);
    EXPECT_EQ(l->data.M2[255], 0xee);

    // The default revision 0x01020304 prints as its decimal value; an image without the header tag
    // shows "N/A".
    EXPECT_EQ(ListSbjFile(dir.file("plain.sbj"))->version, QString::number(0x01020304));
    const QByteArray untagged = sbjImage([](TuneBlockA &, TuneBlockB &) {}, std::nullopt);
    EXPECT_EQ(ReadSbjListing(untagged)->version, "N/A");
}

TEST(SbjAverage, CountsPerChannelKindOverEveryListedImage)
{
    const auto data = [](const QByteArray &image) { return ReadSbjListing(image)->data; };
    // Channel 0: 0x25 and 0x05 are both the count 5; the flag bits above it
    // are no part of the average.
    const SBJ_DATA a = data(sbjImageWithCounts({0x25, 10, 3}, {1}));
    const SBJ_DATA b = data(sbjImageWithCounts({0x05, 20, 4}, {2}));
    const SBJ_DATA c = data(sbjImageWithCounts({0x05, 0x1f, 5}));

    // a lists channel 1 as m2 and b lists channel 2 as m2, so each channel's m1 and m2 averages
    // draw on different images.
    CountAverages avg = CalculateAverage({a, b});
    EXPECT_EQ(avg.m1[0], 5);
    EXPECT_EQ(avg.m2[0], 0); // no image has channel 0 as m2
    // Channel 1 is m2 in a and m1 in b; channel 2 the other way round.
    EXPECT_EQ(avg.m2[1], 10);
    EXPECT_EQ(avg.m1[1], 20);
    EXPECT_EQ(avg.m1[2], 3);
    EXPECT_EQ(avg.m2[2], 4);

    // An image listed twice counts twice: (10 + 31 + 31) / 3, truncated.
    avg = CalculateAverage({a, c, c});
    EXPECT_EQ(avg.m2[1], 10);
    EXPECT_EQ(avg.m1[1], 31);
    // Channel 1 is m1 in all three images here: (20 + 31 + 31) / 3 = 82 / 3, truncated to 27.
    EXPECT_EQ(CalculateAverage({b, c, c}).m1[1], 27);
    // An empty list yields all-zero averages rather than a division by zero.
    EXPECT_EQ(CalculateAverage({}).m1, (std::array<uint8_t, 32>{}));
}

TEST(SbjRange, SetRangeClampsAsTheTuneCheckExpects)
{
    const struct {
        int32_t average, minRange, maxRange;
        CountPair pair;
    } cases[] = {
        {0x10, 3, 3, {0x0D, 0x13}}, {0x02, 3, 3, {0x05, 0x05}}, // below zero: raised to 5
        {0x03, 3, 3, {0x00, 0x06}},                             // exactly 0 stays
        {0x06, 3, 3, {0x05, 0x09}}, {0x1E, 3, 3, {0x1B, 0x1F}},
        {0x00, 3, 3, {0x00, 0x00}}, {0x00, -9, 99, {0x00, 0x00}},
        {0x10, 0, 0, {0x10, 0x10}}, {0x110, 3, 3, {0x0D, 0x13}}, // only the low byte counts
        {0xFE, 3, 3, {0xFB, 0x01}},                              // the maximum wraps as a byte does
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RangeAround(c.average, c.minRange, c.maxRange), c.pair)
            << std::hex << c.average << " " << std::dec << c.minRange << " " << c.maxRange;
    }
    // Cells are parsed as hex without a prefix; the error text shows the cell with 0x in front of
    // it.
    EXPECT_EQ(parseHexCell("1f"), 0x1f);
    EXPECT_THROW(parseHexCell(""), platform::StationError);
    try {
        parseHexCell("G1");
    } catch (const platform::StationError &e) {
        EXPECT_EQ(e.text(), "'0xG1' is not a valid integer value");
    }
}

TEST(SbjPanel, ChannelCountsFitThirtyTwoChannels)
{
    const struct {
        int x, y, k;
        int X, Y, K;
    } cases[] = {
        {20, 12, 0, 20, 12, 0}, {12, 8, 4, 12, 8, 4},   {40, 40, 4, 32, 0, 0},
        {20, 20, 5, 20, 12, 0}, {16, 16, 1, 16, 16, 0}, {-1, 3, 2, 0, 3, 2},
    };
    for (const auto &c : cases) {
        const auto p = PanelChannels::clamped(c.x, c.y, c.k);
        EXPECT_EQ(std::tuple(p.X, p.Y, p.K), std::tuple(c.X, c.Y, c.K)) << c.x << c.y << c.k;
        // X × Y must also fit the image's crossing tables.
        EXPECT_LE(p.X * p.Y, SBJ_DATA::Crossings);
    }
}

TEST(SbjExport, TextTableHasANamedSlotForEveryValue)
{
    QList<SBJ_DATA> list;
    for (int i = 0; i < 3; ++i) {
        list << ReadSbjListing(sbjImage([i](TuneBlockA &a, TuneBlockB &b) {
                    a.setP1Byte(0, uint8_t(0x3f - i));
                    a.setP2(31, 0xff);
                    a.setP3(0, 0x0200);
                    a.setM3(255, 255);
                    b.setM1(100, 0xe1);
                    b.setM2(0, 0xe1);
                }))->data;
    }
    const QByteArray table = SbjTextTable(list);
    const QList<QByteArray> lines = table.split('\n');
    ASSERT_EQ(lines.size(), 5); // four lines and nothing after the last CR LF
    EXPECT_TRUE(lines[4].isEmpty());
    // One 8-character slot for each of 32 p1, p2 and p3 values and 256 m1, m2 and m3 values: 864
    // columns, then the '\r' of CR LF.
    const int columns = 32 * 3 + 256 * 3;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(lines[i].endsWith('\r'));
        EXPECT_EQ(lines[i].size(), columns * 8 + 1) << i;
    }
    const auto slot = [&](int line, int column) { return lines[line].mid(column * 8, 8); };
    const QByteArray &header = lines[0];
    EXPECT_TRUE(header.startsWith("p1[00]  p1[01]  "));
    EXPECT_EQ(slot(0, 32), "p2[00]  ");
    EXPECT_EQ(slot(0, 64), "p3[00]  ");
    EXPECT_EQ(slot(0, 96 + 100), "m1[100] ");
    EXPECT_EQ(slot(0, 96 + 256), "m2[00]  ");
    EXPECT_EQ(slot(0, 96 + 512), "m3[000] ");
    EXPECT_EQ(slot(0, columns - 1), "m3[255] ");

    // Images 0 and 2 had P1 bytes 0x3f and 0x3d; the slots show 1F and 1D, the five-bit counts.
    EXPECT_EQ(slot(1, 0), "1F      ");
    EXPECT_EQ(slot(3, 0), "1D      ");
    EXPECT_EQ(slot(1, 1), "00      ");
    EXPECT_EQ(slot(1, 32 + 31), "1F      "); // p2 keeps five bits
    // p3 is printed in decimal: 0x0200 becomes 512.
    EXPECT_EQ(slot(1, 64), "512     ");
    EXPECT_EQ(slot(1, 96 + 100), "01      "); // m1 keeps five bits
    EXPECT_EQ(slot(1, 96 + 256), "E1      "); // m2 the whole byte
    // m3 value 255 shows as 1020, four times the stored value, which also holds in the worksheet
    // below.
    EXPECT_EQ(slot(1, columns - 1), "1020    ");
    // With no images only the header line and its CR LF remain.
    EXPECT_EQ(SbjTextTable({}), header + "\n");
}

TEST(SbjExport, WorksheetPlacesTablesByThePanelsChannels)
{
    const SBJ_DATA d = ReadSbjListing(sbjImage([](TuneBlockA &a, TuneBlockB &b) {
                           a.setP1Byte(0, 0x3f);
                           a.setP2(5, 0xa5);
                           a.setP3(0, 0x0200);
                           b.setM1(2 * 2 + 1, 0xe2); // x 2, y 1
                           b.setM2(1, 0xe3);         // x 0, y 1
                           a.setM3(2 * 2 + 1, 100);
                       }))->data;
    // Panel 3 × 2 × 1: six labelled channels and a 3 × 2 crossing table; m1 index x × 2 + y places
    // x 2, y 1 at index 5.
    const auto book = TuneDataWorkbook(d, {3, 2, 1});
    ASSERT_EQ(book.sheets().size(), 1);
    const auto &sheet = book.sheets()[0];
    EXPECT_EQ(sheet.name, "Panel tune data");
    const auto text = [&](int r, int c) {
        const auto at = sheet.cells.find({r, c});
        return at == sheet.cells.end() ? QString("<none>") : at->second.text;
    };
    const QStringList labels{"X Ch0", "X Ch1", "X Ch2", "Y Ch0", "Y Ch1", "K Ch0"};
    for (int c = 0; c < labels.size(); ++c)
        EXPECT_EQ(text(1, c + 2), labels[c]);
    EXPECT_EQ(text(1, 8), "<none>");
    EXPECT_EQ(text(2, 1), "Count");
    EXPECT_EQ(text(2, 2), "1F");
    EXPECT_EQ(text(3, 1), "Offset");
    EXPECT_EQ(text(3, 7), "A5"); // the whole offset byte
    EXPECT_EQ(text(4, 1), "Baseline");
    // Baselines are printed as four decimal digits, so 0x0200 becomes "0512" and m3 100 becomes
    // "0400".
    EXPECT_EQ(text(4, 2), "0512");
    EXPECT_EQ(text(6, 1), "Count");
    EXPECT_EQ(text(6, 4), "X Ch2");
    EXPECT_EQ(text(8, 1), "Y Ch1");
    EXPECT_EQ(text(8, 4), "02");
    EXPECT_EQ(text(10, 1), "Offset");
    EXPECT_EQ(text(12, 2), "03"); // five bits of the mutual offset
    EXPECT_EQ(text(14, 1), "Baseline");
    EXPECT_EQ(text(14, 3), "X Ch1");
    EXPECT_EQ(text(16, 4), "0400");
    EXPECT_EQ(text(17, 1), "<none>");
    // Values are left-aligned; labels keep the sheet's own alignment.
    EXPECT_EQ(sheet.cells.at({16, 4}).align, platform::Workbook::Align::Left);
    EXPECT_EQ(sheet.cells.at({2, 1}).align, platform::Workbook::Align::General);
    // 6 header labels, three 7-cell rows of per-channel values, and three crossing tables at 12
    // cells each: 6 + 21 + 36 = 63.
    EXPECT_EQ(sheet.cells.size(), 6u + 3 * 7 + 3 * (1 + 3 + 2 + 6));
}

TEST(SbjRewrite, CountsGoOverTheP1BytesAndNothingElse)
{
    const QByteArray image = sbjImageWithCounts({1, 2, 3});
    QList<uint8_t> counts;
    for (int c = 0; c < 20; ++c)
        counts << uint8_t(0x80 + c);
    const QByteArray out = RewriteCounts(image, counts);
    ASSERT_EQ(out.size(), image.size());
    int changed = 0;
    for (int i = 0; i < image.size(); ++i)
        changed += out[i] != image[i];
    // Exactly 20 bytes change: each new count 0x80 + c differs from the old P1 byte, and nothing
    // outside P1 is touched.
    EXPECT_EQ(changed, 20);
    const auto back = ReadSbjListing(out);
    EXPECT_EQ(back->data.P[0], 0x80);
    EXPECT_EQ(back->data.P[19], 0x80 + 19);
    // Channel 20 keeps its old zero, since only as many bytes as there are counts are written.
    EXPECT_EQ(back->data.P[20], 0);
}
