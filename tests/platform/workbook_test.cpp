#include "platform/backupfile.h"
#include "platform/workbook.h"
#include "platform/xlsx/xlsxworkbook.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"
#include "tests/support/xlsxread.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qvx::platform;

TEST(XlsxWorkbook, WritesSheetsCellsAndAlignmentsAsSpreadsheetsReadThem)
{
    qvxtest::TempDir dir;
    Workbook book;
    const int first = book.addSheet(QStringLiteral("Panel tune data"));
    const int second = book.addSheet(QStringLiteral("Log"));
    book.setText(first, 1, 2, QStringLiteral("X Ch0"));
    book.setText(first, 2, 2, QStringLiteral("0A"), Workbook::Align::Left);
    book.setText(first, 40, 28, QStringLiteral("0512"), Workbook::Align::Left);
    book.setNumber(second, 3, 1, 2.5);
    const QString path = dir.file(QStringLiteral("book.xlsx"));
    ASSERT_EQ(XlsxWorkbookWriter().save(book, path), QString());

    const auto sheets = qvxtest::readXlsx(path);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, "Panel tune data");
    EXPECT_EQ(sheets[1].name, "Log");
    EXPECT_EQ(sheets[0].cells.size(), 3u);
    EXPECT_EQ(sheets[0].text(1, 2), "X Ch0");
    EXPECT_EQ(sheets[0].cells.at({1, 2}).align, "");
    EXPECT_EQ(sheets[0].text(2, 2), "0A");
    EXPECT_EQ(sheets[0].cells.at({2, 2}).align, "left");
    // Text stays text: leading zeros are kept.
    EXPECT_EQ(sheets[0].text(40, 28), "0512");
    EXPECT_EQ(sheets[1].text(3, 1), "2.5");
    // Nothing but the workbook is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});
}

TEST(XlsxWorkbook, AFailedSaveSaysWhyAndKeepsTheOldFile)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("book.xlsx"), "old");
    const QString path = dir.file(QStringLiteral("book.xlsx"));

    Workbook badName;
    badName.addSheet(QStringLiteral("a/b"));
    EXPECT_EQ(XlsxWorkbookWriter().save(badName, path),
              "the worksheet name \"a/b\" is not allowed");

    Workbook big;
    const int s = big.addSheet(QStringLiteral("S"));
    for (int r = 1; r <= 2000; ++r)
        big.setText(s, r, 1, QString::number(r * 7919));
    {
        qvxtest::FileSizeLimit limit(4096);
        EXPECT_NE(XlsxWorkbookWriter().save(big, path), QString());
    }
    EXPECT_EQ(dir.read(QStringLiteral("book.xlsx")), "old");
    EXPECT_EQ(XlsxWorkbookWriter().save(big, dir.file(QStringLiteral("no/such/book.xlsx"))),
              "No such file or directory");
}

TEST(BackupFile, TheBackupHoldsWhatTheSaveReplaced)
{
    qvxtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("panel.v2.cnt"));
    EXPECT_EQ(backupPath(path), dir.file(QStringLiteral("panel.v2.BAK")));

    // No file yet: nothing to keep.
    EXPECT_EQ(writeWithBackup(path, "one"), QString());
    EXPECT_FALSE(QFile::exists(backupPath(path)));
    EXPECT_EQ(writeWithBackup(path, "two"), QString());
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.BAK")), "one");
    // An older backup is replaced, so the file being overwritten is never lost.
    EXPECT_EQ(writeWithBackup(path, "three"), QString());
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.BAK")), "two");
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.cnt")), "three");

    // A failed write leaves the file as it was, and its copy beside it.
    {
        qvxtest::FileSizeLimit limit(10);
        EXPECT_EQ(writeWithBackup(path, QByteArray(100, 'x')),
                  QStringLiteral("Cannot write %1: File too large").arg(path));
    }
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.cnt")), "three");
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.BAK")), "three");

    // A file named like its own backup keeps no copy of itself.
    const QString bak = dir.file(QStringLiteral("x.BAK"));
    dir.write(QStringLiteral("x.BAK"), "a");
    EXPECT_EQ(writeWithBackup(bak, "b"), QString());
    EXPECT_EQ(dir.read(QStringLiteral("x.BAK")), "b");
}
