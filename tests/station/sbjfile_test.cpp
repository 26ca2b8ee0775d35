/*
 * Tests WriteSbjFile, which joins the touch firmware and the two tune blocks into one image in the
 * SBJ folder, named by slot and clock time, and copies it to DEBUG as debug.sbj. SbjBench builds
 * the TOUCH, SBJ and DEBUG folders in a temporary directory, fills both tune blocks with known
 * bytes and fixes the time with a manual clock, so image names can be spelled out. Each test
 * writes the firmware it needs, then calls write(), which loads the run images afresh.
 */
#include "moduledata/tuneblock.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "station/messagelog.h"
#include "station/sbjfile.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>
using namespace qvx::platform;

using namespace qvx;
using namespace qvx::bridge;
using namespace qvx::moduledata;
using namespace qvx::station;

namespace {

// Byte i is (i * 7 + seed) & 0xff: seed 1 gives 01 08 0f ..., seed 2 gives 02 09 10 ..., so
// firmware and each block have contents of their own and a misplaced range shows.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xff);
    return bytes;
}

struct SbjBench {
    qvxtest::TempDir dir;
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(9, 26, 51))};
    ScriptedPrompts prompts;
    MessageLog log{clock, prompts};
    TuneBlockA a;
    TuneBlockB b;
    QString touchFile = QStringLiteral("touch.bin");
    QString debugDir = dir.file("DEBUG");

    // The touch firmware as a run finds it at its start, then the write.
    bool write(int slot)
    {
        // Loaded at every write, so firmware written after the bench is built, or a changed
        // touchFile, is what the write finds.
        const RunImages images = RunImages::load(dir.file("ISP"), dir.file("AUTOTUNE"),
                                                 dir.file("TOUCH"), QString(), touchFile);
        // debugDir is read here, at each write, so a test can point the debug copy elsewhere
        // beforehand.
        const SbjWriteEnv env{images.touch, dir.file("SBJ"), debugDir, clock, log, prompts};
        return WriteSbjFile(slot, a, b, env);
    }

    SbjBench()
    {
        for (const char *folder : {"TOUCH", "SBJ", "DEBUG"})
            QDir(dir.path()).mkdir(QString::fromLatin1(folder));
        // Both blocks get 512 bytes at offset 0; their toByteArray() is what the image's tail is
        // checked against.
        a.assign(0, pattern(512, 1));
        b.assign(0, pattern(512, 2));
        log.setDebugDir(debugDir);
    }
    void firmware(const QByteArray &bytes) { dir.write("TOUCH/touch.bin", bytes); }
    QStringList images() const { return QDir(dir.file("SBJ")).entryList(QDir::Files); }
};

} // namespace

TEST(SbjFile, ImageHoldsFirmwareThenBlockBThenBlockA)
{
    SbjBench t;
    const QByteArray fw = pattern(1500, 3);
    t.firmware(fw);
    ASSERT_TRUE(t.log.OpenLogFile());
    ASSERT_TRUE(t.write(1));
    t.log.CloseLogFile();

    // Slot 1 gives "device2", and the clock's 14 March 09:26:51 gives "0314_092651".
    ASSERT_EQ(t.images(), QStringList{"device2_0314_092651.sbj"});
    const QByteArray image = t.dir.read("SBJ/device2_0314_092651.sbj");
    ASSERT_EQ(image.size(), 16384);
    EXPECT_EQ(image.left(1500), fw);
    // Firmware is padded with zeros up to 15360 bytes; block B follows there, then block A at
    // 15872, for 16384 bytes in all.
    EXPECT_EQ(image.mid(1500, 15360 - 1500), QByteArray(15360 - 1500, '\0'));
    EXPECT_EQ(image.mid(15360, 512), t.b.toByteArray());
    EXPECT_EQ(image.mid(15872, 512), t.a.toByteArray());
    EXPECT_EQ(t.dir.read("DEBUG/debug.sbj"), image);
    EXPECT_TRUE(t.dir.read("DEBUG/log.txt").contains("] Write SBJ file\r\n"));
    // A good write goes to the run log file only and adds no memo line.
    EXPECT_TRUE(t.log.lines().isEmpty());

    // A second image a second later is a file of its own; debug.sbj follows it.
    t.clock.advanceMs(1000);
    // Block B is changed so the second image differs from the first.
    t.b.setM1(0, 0xEE);
    ASSERT_TRUE(t.write(3));
    EXPECT_EQ(t.images(), (QStringList{"device2_0314_092651.sbj", "device4_0314_092652.sbj"}));
    EXPECT_EQ(t.dir.read("DEBUG/debug.sbj"), t.dir.read("SBJ/device4_0314_092652.sbj"));
}

TEST(SbjFile, FirmwareSizeLimit)
{
    {
        SbjBench t;
        // Exactly 15360 bytes of firmware still fit.
        const QByteArray fw = pattern(15360, 4);
        t.firmware(fw);
        ASSERT_TRUE(t.write(0));
        EXPECT_EQ(t.dir.read("DEBUG/debug.sbj").left(15360), fw);
    }
    {
        SbjBench t;
        // Empty firmware is accepted and leaves the whole firmware area zero.
        t.firmware(QByteArray());
        ASSERT_TRUE(t.write(0));
        EXPECT_EQ(t.dir.read("DEBUG/debug.sbj").left(15360), QByteArray(15360, '\0'));
    }
    {
        SbjBench t;
        // One byte over the limit fails with a memo line, and neither the image nor the debug copy
        // is written.
        t.firmware(pattern(15361, 5));
        EXPECT_FALSE(t.write(0));
        EXPECT_EQ(t.log.lines(), QStringList{"touch.bin size is over 15K"});
        EXPECT_TRUE(t.images().isEmpty());
        EXPECT_FALSE(QFile::exists(t.dir.file("DEBUG/debug.sbj")));
    }
}

TEST(SbjFile, FailuresAreReported)
{
    {
        SbjBench t;
        // With no firmware file the failure is a message box, not a memo line.
        EXPECT_FALSE(t.write(0));
        EXPECT_EQ(t.prompts.messages, QStringList{"touch.bin not found"});
        EXPECT_TRUE(t.images().isEmpty());
    }
    {
        // An SBJ folder that cannot take the image fails the write.
        SbjBench t;
        t.firmware(pattern(100, 6));
        QDir(t.dir.path()).rmdir("SBJ");
        t.dir.write("SBJ", "a file where the folder should be");
        ASSERT_TRUE(t.log.OpenLogFile());
        EXPECT_FALSE(t.write(0));
        t.log.CloseLogFile();
        EXPECT_EQ(t.log.lines(), QStringList{"Write SBJ file fail"});
        EXPECT_TRUE(t.dir.read("DEBUG/log.txt").contains("] Write SBJ file fail\r\n"));
        EXPECT_FALSE(QFile::exists(t.dir.file("DEBUG/debug.sbj")));
    }
    {
        // A debug copy that cannot be written is one memo line; the image stands.
        SbjBench t;
        t.firmware(pattern(100, 7));
        // This folder is never made, so only the copy fails; the write still reports success.
        t.debugDir = t.dir.file("NO_DEBUG");
        EXPECT_TRUE(t.write(0));
        EXPECT_EQ(t.log.lines(), QStringList{"Copy debug.sbj fail"});
        EXPECT_EQ(t.images().size(), 1);
    }
    {
        // A full disk fails the run and keeps an image written before under that name.
        SbjBench t;
        t.firmware(pattern(100, 8));
        t.dir.write("SBJ/device1_0314_092651.sbj", "older image");
        {
            // The cap is below the image's 16384 bytes; the older file of the same name must
            // survive intact.
            qvxtest::FileSizeLimit limit(8192);
            EXPECT_FALSE(t.write(0));
        }
        EXPECT_EQ(t.log.lines(), QStringList{"Write SBJ file fail"});
        EXPECT_EQ(t.images(), QStringList{"device1_0314_092651.sbj"});
        EXPECT_EQ(t.dir.read("SBJ/device1_0314_092651.sbj"), "older image");
    }
}

TEST(SbjFile, FirmwareIsFoundAsTheWriteFoundItAndNeverOutsideItsFolder)
{
    SbjBench t;
    const QByteArray fw = pattern(2000, 5);
    // A name differing only in case is still found.
    t.dir.write("TOUCH/Touch.BIN", fw); // a name stored by a station that ignores case
    ASSERT_TRUE(t.write(0));
    EXPECT_EQ(t.dir.read("SBJ/device1_0314_092651.sbj").left(2000), fw);

    t.dir.write("outside.bin", fw);
    // A name that leads out of TOUCH is refused and writes no image.
    t.touchFile = QStringLiteral("../outside.bin");
    EXPECT_FALSE(t.write(1));
    EXPECT_EQ(t.images(), QStringList{"device1_0314_092651.sbj"});
}
