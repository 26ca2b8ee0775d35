/*
 * Checks the data-file helpers. One finds a file in a folder by its exact name first and then in
 * any case. Another refuses names that reach outside the folder. Whole-file writes either replace
 * the file or fail with the system's error text and leave nothing behind, and bounded reads accept
 * only regular files.
 */
#include "platform/datafile.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
using namespace qvx::platform;

using namespace qvx;

TEST(DataFile, ExactNameFirstThenAnyCase)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("COUNT/Panel.cnt"), "exact");
    dir.write(QStringLiteral("COUNT/PANEL.CNT"), "upper");
    dir.write(QStringLiteral("COUNT/other.CNT"), "other");
    const QString count = dir.file(QStringLiteral("COUNT"));
    // An exact-case match wins over the other casing. Only when none matches exactly is any case
    // accepted, as Other.cnt finding other.CNT shows.
    EXPECT_EQ(findDataFile(count, "Panel.cnt"), count + "/Panel.cnt");
    EXPECT_EQ(findDataFile(count, "PANEL.CNT"), count + "/PANEL.CNT");
    EXPECT_EQ(findDataFile(count, "Other.cnt"), count + "/other.CNT");
    EXPECT_EQ(findDataFile(count, "missing.cnt"), QString());
    // A folder of that name is no data file.
    QDir(count).mkdir(QStringLiteral("sub.cnt"));
    // A folder whose name matches in any case is still not returned.
    EXPECT_EQ(findDataFile(count, "SUB.cnt"), QString());
}

TEST(DataFile, NamesThatLeaveTheFolderAreRefused)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("secret.cnt"), "outside");
    dir.write(QStringLiteral("COUNT/sub/inner.cnt"), "below");
    dir.write(QStringLiteral("COUNT/a..b.cnt"), "dots");
    const QString count = dir.file(QStringLiteral("COUNT"));
    // Parent references with either slash, absolute paths, the dot names and the empty name all
    // fail both the plain-name check and the lookup.
    for (const char *name : {"../secret.cnt", "..\\secret.cnt", "sub/inner.cnt", "sub\\inner.cnt",
                             "/etc/passwd", "..", ".", ""}) {
        EXPECT_FALSE(isPlainFileName(QString::fromLatin1(name))) << name;
        EXPECT_EQ(findDataFile(count, QString::fromLatin1(name)), QString()) << name;
    }
    // Two dots inside a name are not a parent reference, so this file is found.
    EXPECT_EQ(findDataFile(count, "a..b.cnt"), count + "/a..b.cnt");
}

TEST(DataFile, WholeFileWriteReplacesOrFailsCleanly)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("f.bin"), "old content");
    // An empty string means success. On failure the text is the system's message, here for a
    // folder that does not exist.
    EXPECT_EQ(writeWholeFile(dir.file(QStringLiteral("f.bin")), "new"), QString());
    EXPECT_EQ(dir.read(QStringLiteral("f.bin")), "new");
    EXPECT_EQ(writeWholeFile(dir.file(QStringLiteral("missing/f.bin")), "x"),
              "No such file or directory");
}

TEST(DataFile, AShortWriteIsAFailureAndKeepsTheOldFile)
{
    qvxtest::TempDir dir;
    const QByteArray old(100, 'o');
    dir.write(QStringLiteral("f.bin"), old);
    {
        // A small write, as the one a buffered file would hold back until its commit.
        qvxtest::FileSizeLimit limit(150);
        // With the limit at 150 bytes, a 200-byte save fails with the file-size error, while the
        // 100-byte save to another file fits.
        EXPECT_EQ(writeWholeFile(dir.file(QStringLiteral("f.bin")), QByteArray(200, 'n')),
                  "File too large");
        EXPECT_EQ(writeWholeFile(dir.file(QStringLiteral("g.bin")), QByteArray(100, 'g')),
                  QString());
    }
    EXPECT_EQ(dir.read(QStringLiteral("f.bin")), old);
    // Hidden entries are listed too, so this shows that no scratch file from the failed save is
    // left beside the two files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"f.bin", "g.bin"}));
}

TEST(DataFile, OnlyARegularFileIsReadAndAPipeIsNotWaitedOn)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("image"), "0123456789");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QString pipe = dir.file(QStringLiteral("pipe"));
    // Nothing ever opens this FIFO for writing, so a read that opened it and waited would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_EQ(readRegularFile(dir.file("image"), 4), QByteArray("0123"));
    EXPECT_EQ(readRegularFile(dir.file("image"), 100), QByteArray("0123456789"));
    // A zero limit reads nothing but still succeeds, unlike the folder, pipe and missing file
    // below, which give no result.
    EXPECT_EQ(readRegularFile(dir.file("image"), 0), QByteArray());
    EXPECT_FALSE(readRegularFile(dir.file("folder"), 4));
    EXPECT_FALSE(readRegularFile(pipe, 4));
    EXPECT_FALSE(readRegularFile(dir.file("missing"), 4));
}
