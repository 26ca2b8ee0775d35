/*
 * Checks the bridge chip firmware update against an emulated bridge, report by report. The update
 * sends sixteen sector erases 'f' from 0x10000, then a 'B', a 'D', seven-byte 'A' reports and an
 * addressed 'd' for each 512-byte block, and a closing 'e'. ChipFixture runs BridgeChipTool on a
 * BenchFixture station and records its progress values. It clears the bridge log before each
 * update, so only the update's reports are compared. The last test checks the emulated flash
 * itself: how stores clear bits, what 'e' copies and which addresses it refuses.
 */
#include "benches/bridgechiptool.h"
#include "emulator/chipflash.h"
#include "tests/benches/benchfixture.h"

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::benches;
using emulator::ChipFlash;
using emulator::Report9;

namespace {

// Adds one per 512 bytes to a pattern that repeats every 256 bytes, so no two 512-byte blocks
// match and a block sent at the wrong offset fails the comparison.
QByteArray image(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(0x30 + i * 5 + (i >> 9));
    return bytes;
}

struct ChipFixture : BenchFixture {
    explicit ChipFixture(int bridges = 1) : BenchFixture(bridges)
    {
        tool.progress = [this](int p) { progress << p; };
    }
    // Writes the image file and updates from it.
    bool update(const QByteArray &bytes)
    {
        dir.write("bridge.bin", bytes);
        sent();
        tool.UpdateClick(dir.file("bridge.bin"));
        // Returns true only when the last message box carried the success text.
        return prompts.messages.value(prompts.messages.size() - 1) == "Update Firmware Success";
    }
    BridgeChipTool tool{station};
    QList<int> progress;
};

Report9 addressed(quint8 command, int address)
{
    // The report is the command, a zero byte, then the 24-bit address high byte first; for
    // example, 0x10400 gives {cmd, 0, 0x01, 0x04, 0x00}.
    return report({command, 0, quint8(address >> 16), quint8(address >> 8), quint8(address)});
}

} // namespace

TEST(BridgeChipUpdate, AThousandByteImageGoesOutAsTwoBlocks)
{
    ChipFixture f;
    const QByteArray bytes = image(1000);
    ASSERT_TRUE(f.update(bytes));

    QList<Report9> expected;
    for (int i = 0; i < 16; ++i)
        expected << addressed('f', 0x10000 + 4096 * i);
    // The 1000 bytes are padded with 0xFF to two whole 512-byte blocks.
    const QByteArray padded = bytes + QByteArray(1024 - 1000, '\xFF');
    for (int pos : {0, 512}) {
        expected << report({'B'}) << report({'D'});
        // Each block on its own, the last report's six bytes past it 0xFF.
        const QByteArray block = padded.mid(pos, 512) + QByteArray(6, '\xFF');
        // k = 0, 7, ..., 511 gives 74 reports. The last one copies bytes 511 to 517, so it needs
        // the six fill bytes.
        for (int k = 0; k < 512; k += 7) {
            Report9 r = report({'A'});
            std::copy_n(block.constData() + k, 7, r.begin() + 2);
            expected << r;
        }
        expected << addressed('d', 0x10000 + pos);
    }
    expected << report({'e'});
    const QList<Report9> sent = f.sent();
    ASSERT_EQ(sent.size(), expected.size());
    for (int i = 0; i < sent.size(); ++i)
        ASSERT_EQ(sent[i], expected[i]) << "report " << i;
    // The second block's last report: byte 511 (fill) and six bytes of fill.
    EXPECT_EQ(expected[16 + 77 + 2 + 73], report({'A', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // 51 is the share of the 1000 bytes that has been sent after the first 512-byte block.
    EXPECT_EQ(f.progress, (QList<int>{0, 51, 100}));
    EXPECT_TRUE(f.memoHas("Upload Success"));

    // The lower 64 KB now hold the image, the rest erased.
    const QByteArray lower = f.bridge().bridge().chipFlash().bytes(0, ChipFlash::Half);
    EXPECT_EQ(lower, bytes + QByteArray(ChipFlash::Half - 1000, '\xFF'));
}

TEST(BridgeChipUpdate, AFailingReportStopsTheUpdateWithItsLine)
{
    // Writes counted from 1: 16 erases, then per block 'B', 'D', 74 'A', 'd'; then 'e'.
    const struct {
        int failWrite;
        const char *line;
    } cases[] = {
        {1, "Erase Fail"},
        {16, "Erase Fail"},
        {19, "Write to RAM 0 fail"},
        {20, "Write to RAM 7 fail"},
        {92, "Write to RAM 511 fail"},
        {93, "Write RAM to Buffer 0 fail"},
        {16 + 77 + 3, "Write to RAM 512 fail"},
        {16 + 2 * 77, "Write RAM to Buffer 512 fail"},
        {16 + 2 * 77 + 1, "Upload Fail"},
    };
    // Write 19 is the first block's first 'A' (offset 0), write 92 is its 74th (offset 511) and
    // write 93 is its 'd'. Writes 96 and 170 are the same points in the second block, and write
    // 171 is the 'e'.
    for (const auto &c : cases) {
        ChipFixture f;
        emulator::Faults faults;
        faults.failWriteAt = c.failWrite;
        f.bridge().setFaults(faults);
        EXPECT_FALSE(f.update(image(1000))) << c.line;
        // The memo's last line names the report that failed. The failed write itself does not
        // reach the bridge log, so failWrite - 1 reports are counted.
        EXPECT_EQ(f.station.log.lines().last(), c.line) << c.failWrite;
        EXPECT_EQ(f.prompts.messages, QStringList{"Update Firmware Fail"}) << c.line;
        // Nothing after the failing report.
        EXPECT_EQ(f.sent().size(), c.failWrite - 1) << c.line;
    }
    // The opening reports of a block are not checked.
    ChipFixture f;
    emulator::Faults faults;
    // Write 17 is the first block's 'B'.
    faults.failWriteAt = 17;
    f.bridge().setFaults(faults);
    EXPECT_TRUE(f.update(image(1000)));
}

TEST(BridgeChipUpdate, RefusesBeforeTheFirstReport)
{
    const struct {
        const char *name;
        QByteArray file; // null: no file
        QString path;
        const char *line;    // in the memo
        const char *message; // the box
    } cases[] = {
        {"empty", QByteArray(""), {}, "Firmware File is empty!", "Update Firmware Fail"},
        {"over 64 KB", image(0x10001), {}, "Firmware File is over 64K!", "Update Firmware Fail"},
        {"missing", QByteArray(), "none.bin", "Firmware File not exist!", "Update Firmware Fail"},
        {"no path", QByteArray(), "", nullptr, "No firmware select"},
    };
    for (const auto &c : cases) {
        ChipFixture f;
        // A null path stands for the fixture's default file. The 'missing' case names a file that
        // is never written, and the 'no path' case keeps the empty path.
        QString path = c.path.isNull() ? f.dir.file("bridge.bin") : c.path;
        if (!c.file.isNull())
            f.dir.write("bridge.bin", c.file);
        else if (!path.isEmpty())
            path = f.dir.file(path);
        f.tool.UpdateClick(path);
        EXPECT_TRUE(f.sent().isEmpty()) << c.name;
        EXPECT_EQ(f.prompts.messages, QStringList{c.message}) << c.name;
        if (c.line) {
            EXPECT_TRUE(f.memoHas(c.line)) << c.name;
        }
    }
    // With no bridge, the refusal is the device message alone.
    ChipFixture none(0);
    none.tool.UpdateClick(none.dir.file("bridge.bin"));
    EXPECT_EQ(none.prompts.messages, QStringList{"Device not exist"});
}

TEST(BridgeChipUpdate, A64KImageFillsTheWholeHalf)
{
    ChipFixture f;
    // 0x10000 bytes is the largest size accepted, one under the refused 0x10001.
    const QByteArray bytes = image(0x10000);
    ASSERT_TRUE(f.update(bytes));
    EXPECT_EQ(f.bridge().bridge().chipFlash().bytes(0, ChipFlash::Half), bytes);
    EXPECT_EQ(f.progress.last(), 100);
}

TEST(EmulatedChipFlash, StoresOnlyClearBitsAndCopiesTheUpperHalf)
{
    ChipFlash flash;
    const std::array<quint8, 512> staged = [] {
        std::array<quint8, 512> s;
        s.fill(0x0F);
        return s;
    }();
    const auto send = [&](std::initializer_list<quint8> bytes) {
        const Report9 r = report(bytes);
        flash.handle(r.data(), staged.data());
    };
    // Stored over an unerased byte, only the bits both have stay set.
    send({'d', 0, 0x00, 0x00, 0x00});
    EXPECT_EQ(quint8(flash.bytes(0, 1)[0]), quint8(0x0F & ChipFlash().bytes(0, 1)[0]));
    // 0x10000 starts the upper half. 'e' then copies it to the lower half, where the first 512
    // bytes take the staged value and the next 512 read 0xFF.
    send({'d', 0, 0x01, 0x00, 0x00});
    EXPECT_EQ(flash.bytes(0x10000, 512), QByteArray(512, '\x0F'));
    send({'e'});
    EXPECT_EQ(flash.bytes(0, 512), QByteArray(512, '\x0F'));
    EXPECT_EQ(flash.bytes(512, 512), QByteArray(512, '\xFF'));
    // An 'f' at 0x10000 erases one 4096-byte sector back to 0xFF.
    send({'f', 0, 0x01, 0x00, 0x00});
    EXPECT_EQ(flash.bytes(0x10000, 4096), QByteArray(4096, '\xFF'));
    // Off a sector's start, or past the end: refused.
    send({'f', 0, 0x01, 0x00, 0x10});
    send({'d', 0, 0x02, 0x00, 0x00});
    EXPECT_EQ(flash.refused(), 2);
}
