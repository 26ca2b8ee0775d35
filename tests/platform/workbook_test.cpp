#include "platform/workbook.h"
#include "tests/support/tempdir.h"
#include "tests/support/xlsxreader.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qvx::platform;

TEST(Workbook, WritesSheetsAndCellsThatReadBack)
{
    qvxtest::TempDir dir;
    Workbook book;
    Sheet &first = book.addSheet();
    book.addSheet(QStringLiteral("Rout2-2"));
    first.setText(1, 6, QStringLiteral("12:34:56"));
    first.setNumber(3, 1, 1234);
    book.sheet(2)->setText(2, 2, QStringLiteral("x & <y>"));
    EXPECT_EQ(book.sheet(3), nullptr);
    const QString path = dir.file(QStringLiteral("book.xlsx"));
    ASSERT_EQ(book.save(path), QString());

    const auto read = qvxtest::readXlsx(path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.sheetNames, (QStringList{"Sheet1", "Rout2-2"}));
    EXPECT_EQ(read.cell(1, QStringLiteral("F1")), QStringLiteral("12:34:56"));
    EXPECT_EQ(read.cell(1, QStringLiteral("A3")), QStringLiteral("1234"));
    EXPECT_EQ(read.cell(2, QStringLiteral("B2")), QStringLiteral("x & <y>"));
}

TEST(Workbook, AFailedSaveIsToldAndLeavesTheOldFile)
{
    qvxtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("book.xlsx"));
    dir.write(QStringLiteral("book.xlsx"), "old");
    Workbook bad;
    bad.addSheet(QStringLiteral("a/b"));
    EXPECT_TRUE(bad.save(path).contains(QStringLiteral("a/b")));
    EXPECT_EQ(dir.read(QStringLiteral("book.xlsx")), QByteArray("old"));

    Workbook good;
    good.addSheet();
    const QString missing = dir.file(QStringLiteral("no/such/folder/book.xlsx"));
    EXPECT_TRUE(good.save(missing).startsWith(QStringLiteral("Cannot write ") + missing));
}
