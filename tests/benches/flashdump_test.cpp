/*
 * Tests the flash dump: THvnPage reads the emulated module's flash into a FlashDump, the grid
 * model shows it 16 bytes a row with colours by address, and ControllerBench saves the buffer to a
 * file. DumpFixture seeds slot 0's flash with a known pattern and prepares the page's grid. Tests
 * click the page's buttons and compare the buffer, the select reports, the cell texts and the
 * saved files with that pattern. The 33 blocks of 512 bytes fill the 1056 grid rows of 16.
 */
#include "benches/controllerbench.h"
#include "benches/ui/flashdumpmodel.h"
#include "benches/ui/thvnpage.h"
#include "emulator/modulememory.h"
#include "tests/benches/benchfixture.h"

#include <QColor>
#include <QFile>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::benches;
using emulator::ModuleMemory;

namespace {

QByteArray pattern(int size)
{
    // Byte i is the low byte of i * 7 + i / 256, so byte 0 is 0 and byte 256 is the low byte of
    // 0x701, which is 0x01.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + (i >> 8));
    return bytes;
}

// A page on the fixture's station whose flash holds a pattern.
struct DumpFixture : BenchFixture {
    DumpFixture()
    {
        bridge().seedFlash(0, pattern(ModuleMemory::FlashSize));
        page.bind(station);
        page.prepareFlashGrid();
    }
    QString cell(int gridRow, int gridColumn) const
    {
        // The const_cast is needed because flashModel() is not const. Grid coordinates are 1-based
        // and model indices 0-based, hence the minus one.
        auto &model = const_cast<THvnPage &>(page).flashModel();
        return model.data(model.index(gridRow - 1, gridColumn - 1)).toString();
    }
    THvnPage page;
};

} // namespace

TEST(FlashDump, ReadsAll33BlocksTheLastFromTheLoaderRegion)
{
    DumpFixture f;
    f.sent();
    f.page.BtnStartReadClick();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(f.page.flashDump().FlashReadBuffer.data()),
                         FlashDumpSize),
              f.bridge().flash(0, FlashDumpSize));
    QList<emulator::Report9> selects;
    // Keeps only the block-select reports, the ones whose command byte is 'c'.
    for (const auto &r : f.sent())
        if (r[1] == 'c')
            selects << r;
    ASSERT_EQ(selects.size(), 33);
    for (int b = 0; b < 32; ++b)
        EXPECT_EQ(selects[b], report({'c', 0, quint8(8 * b), 0, 0})) << b;
    EXPECT_EQ(selects[32], report({'c', 0, 0, 0, 0x80}));
    EXPECT_EQ(f.cell(1, 1), "00");
    // Row 1056, column 16 is the last address, 0x41FF.
    EXPECT_EQ(f.cell(1056, 16), QString::asprintf("%02X", quint8(f.bridge().flash(0x41FF, 1)[0])));
}

TEST(FlashDump, CellTextsAndColoursAtTheAreaBorders)
{
    DumpFixture f;
    f.page.BtnStartReadClick();
    auto &model = f.page.flashModel();
    const QColor red(255, 0, 0), green(0, 128, 0), blue(0, 0, 255), maroon(128, 0, 0), none;
    // The rows probe area edges. Red holds at 0x3E0A and 0x3E29, with 0x3E09 and 0x3E2A
    // uncoloured. Green holds at 0x3E80 and 0x3E9F, blue at 0x3EA0 and 0x3EBF, and maroon at
    // 0x3EC0 and 0x3EFF. 0x3E7F, 0x3F00 and address 0 have no foreground colour.
    const struct {
        int row;
        int column;
        QColor colour;
    } cases[] = {
        {993, 10, none},    {993, 11, red},    {995, 10, red},  {995, 11, none},  {1000, 16, none},
        {1001, 1, green},   {1002, 16, green}, {1003, 1, blue}, {1004, 16, blue}, {1005, 1, maroon},
        {1008, 16, maroon}, {1009, 1, none},   {1, 1, none},
    };
    for (const auto &c : cases) {
        // The address is (row - 1) * 16 + (column - 1): (993, 11) gives 992 * 16 + 10 = 0x3E0A.
        const int address = FlashGrid::address(c.row, c.column);
        const QModelIndex index = model.index(c.row - 1, c.column - 1);
        EXPECT_EQ(model.data(index).toString(),
                  QString::asprintf("%02X", quint8(pattern(FlashDumpSize)[address])))
            << c.row << "," << c.column;
        EXPECT_EQ(model.data(index, Qt::ForegroundRole).value<QColor>(), c.colour)
            << c.row << "," << c.column;
        // Odd grid rows and even ones have their own brushes.
        EXPECT_EQ(model.data(index, Qt::BackgroundRole).value<QColor>(),
                  c.row % 2 ? QColor(255, 243, 247) : QColor(247, 227, 239));
    }
    EXPECT_EQ(FlashGrid::address(993, 11), 0x3E0A);
    EXPECT_EQ(FlashGrid::address(1001, 1), 0x3E80);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "00");
    // Headers are lower-case hex: a column shows its offset in the row, and a row shows its start
    // address, so row index 1055 shows 1055 * 16 = 0x41F0.
    EXPECT_EQ(model.headerData(15, Qt::Horizontal).toString(), "0f");
    EXPECT_EQ(model.headerData(1055, Qt::Vertical).toString(), "41f0");
}

TEST(FlashDump, AFailedReadLeavesTheGridAndSavesWhatWasRead)
{
    DumpFixture f;
    f.page.BtnStartReadClick();
    const QString before = f.cell(1056, 16);
    // The second read would see 0x11 everywhere, so any cell it changed would differ from the
    // first read.
    f.bridge().seedFlash(0, QByteArray(ModuleMemory::FlashSize, '\x11'));
    // Each block reads its acknowledge and 64 reports: the sixth block's acknowledge errs.
    emulator::Faults faults;
    faults.errAtRead = 5 * 65 + 1;
    f.bridge().setFaults(faults);
    f.page.BtnStartReadClick();
    EXPECT_TRUE(f.memoHas("76 Read 58 Error"));
    EXPECT_TRUE(f.memoHas("Read data from flash fail"));
    EXPECT_EQ(f.cell(1, 1), "00");
    // The failed read leaves the grid as the first read drew it.
    EXPECT_EQ(f.cell(1056, 16), before);

    const QString path = f.dir.file("dump.txt");
    f.prompts.fileAnswers << path;
    f.page.BtnSaveReadResultClick();
    // The buffer holds the five blocks read, 5 * 512 bytes of 0x11. After them come zeros, not the
    // first read's pattern, and the save writes all of it raw.
    QByteArray expected(5 * 512, '\x11');
    expected.append(QByteArray(FlashDumpSize - 5 * 512, '\0'));
    EXPECT_EQ(f.dir.read("dump.txt"), expected);
}

TEST(FlashDump, SaveKeepsTheOldFileAsBackup)
{
    BenchFixture f;
    FlashDump dump;
    dump.FlashReadBuffer[0] = 0xAB;
    f.dir.write("flash.txt", "old");
    ControllerBench bench(f.station);
    f.prompts.fileAnswers << f.dir.file("flash.txt");
    bench.SaveReadResult(dump);
    // The existing file is renamed to the same base name with .BAK before the new one is written,
    // FlashDumpSize bytes raw.
    EXPECT_EQ(f.dir.read("flash.BAK"), "old");
    const QByteArray saved = f.dir.read("flash.txt");
    ASSERT_EQ(saved.size(), FlashDumpSize);
    EXPECT_EQ(quint8(saved[0]), 0xAB);
    // Cancelled: nothing written.
    bench.SaveReadResult(dump);
    EXPECT_TRUE(f.prompts.messages.isEmpty());
    // A file that cannot be created.
    f.prompts.fileAnswers << f.dir.file("no/such/folder/flash.txt");
    bench.SaveReadResult(dump);
    EXPECT_EQ(f.prompts.messages, QStringList{"Create file fail"});
}
