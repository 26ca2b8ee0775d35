#include "platform/backupfile.h"
#include "platform/workbook.h"
#include "platform/workbooksaver.h"
#include "platform/xlsx/xlsxworkbook.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"
#include "tests/support/xlsxread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

TEST(Workbook, ACopyKeepsWhatItHadWhileTheBookGoesOn)
{
    Workbook book;
    const int s = book.addSheet(QStringLiteral("A"));
    book.addSheet(QStringLiteral("B"));
    book.setNumber(s, 2, 1, 1);
    const Workbook copy = book;
    book.setNumber(s, 2, 1, 2);
    book.setNumber(s, 3, 1, 3);
    EXPECT_EQ(copy.sheets()[0].cells.size(), 1u);
    EXPECT_EQ(copy.sheets()[0].cells.at({2, 1}).number, 1);
    EXPECT_EQ(book.sheets()[0].cells.size(), 2u);

    // A sheet taken from another book comes with its name, and stays apart.
    Workbook other;
    other.addSheet(QStringLiteral("X"));
    other.takeSheet(0, book, 0);
    book.setNumber(s, 4, 1, 4);
    EXPECT_EQ(other.sheets()[0].name, QStringLiteral("A"));
    EXPECT_EQ(other.sheets()[0].cells.size(), 2u);
    EXPECT_THROW(other.takeSheet(1, book, 0), std::out_of_range);
}

TEST(WorkbookSaver, KeepsTheOldFileOnceAndTellsAFailedSave)
{
    qvxtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("report1.xlsx"));
    dir.write(QStringLiteral("report1.xlsx"), "earlier run");
    XlsxWorkbookWriter writer;
    QStringList failed;
    {
        WorkbookSaver saver(writer);
        QObject::connect(&saver, &WorkbookSaver::failed,
                         [&failed](const QString &line) { failed << line; });
        Workbook book;
        const int s = book.addSheet(QString());
        book.setNumber(s, 1, 1, 1);
        saver.save(book, path, true);
        saver.wait();
        EXPECT_EQ(dir.read(QStringLiteral("report1.BAK")), "earlier run");
        book.setNumber(s, 1, 1, 2);
        saver.save(book, path, false);
        saver.wait();
        EXPECT_EQ(dir.read(QStringLiteral("report1.BAK")), "earlier run");
        EXPECT_EQ(qvxtest::readXlsx(path).value(0).text(1, 1), QStringLiteral("2"));

        saver.save(book, dir.file(QStringLiteral("no/such/report2.xlsx")), false);
        saver.wait();
        QCoreApplication::processEvents();
        EXPECT_EQ(failed, QStringList{QStringLiteral("Cannot write %1: No such file or directory")
                                          .arg(dir.file(QStringLiteral("no/such/report2.xlsx")))});
        // Handed over last, written before the saver goes; a book let go
        // in between is only freed.
        saver.letGo(Workbook(book));
        saver.save(book, dir.file(QStringLiteral("report3.xlsx")), false);
    }
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("report3.xlsx"))).size() > 0);
}
