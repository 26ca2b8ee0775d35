/*
 * Tests for the workbook layer: the in-memory Workbook of sheets and cells, XlsxWorkbookWriter
 * that saves it as a spreadsheet file, WorkbookSaver that queues saves for a worker,
 * writeWithBackup with backupPath, and removeScratchLeftovers. Most tests fill a Workbook through
 * addSheet, setText and setNumber, hand it to a writer or saver, then read the file back with
 * qvxtest::readXlsx and compare names, texts, cell types and alignments. Each test works in its
 * own TempDir, and some wrap a save in a FileSizeLimit so that the write fails. Saver tests call
 * wait() before looking at files, and processEvents() before looking at what the saver's signals
 * delivered.
 */
#include "platform/backupfile.h"
#include "platform/datafile.h"
#include "platform/scratchfile.h"
#include "platform/workbook.h"
#include "platform/workbooksaver.h"
#include "platform/xlsx/xlsxworkbook.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/gatewriter.h"
#include "tests/support/heapbytes.h"
#include "tests/support/tempdir.h"
#include "tests/support/waitfor.h"
#include "tests/support/xlsxread.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <sys/file.h>

using namespace qvx::platform;

// Cells set without an alignment read back with none, while Align::Left reads back as "left". The
// entry list at the end checks that no scratch file is left beside the workbook.
TEST(XlsxWorkbook, WritesSheetsCellsAndAlignmentsAsSpreadsheetsReadThem)
{
    qvxtest::TempDir dir;
    Workbook book;
    // addSheet returns the new sheet's index, which setText and setNumber take first. Later tests
    // pass 0, 1 and so on directly, in the order the sheets were added.
    const int first = book.addSheet(QStringLiteral("Panel tune data"));
    const int second = book.addSheet(QStringLiteral("Log"));
    book.setText(first, 1, 2, QStringLiteral("X Ch0"));
    book.setText(first, 2, 2, QStringLiteral("0A"), Workbook::Align::Left);
    // Column 28 is past Z (26 is Z, 27 is AA, 28 is AB), so this cell checks a two-letter column
    // reference both ways.
    book.setText(first, 40, 28, QStringLiteral("0512"), Workbook::Align::Left);
    book.setNumber(second, 3, 1, 2.5);
    const QString path = dir.file(QStringLiteral("book.xlsx"));
    // save returns an empty string on success and a reason otherwise, as the failure tests below
    // show.
    ASSERT_EQ(XlsxWorkbookWriter().save(book, path), QString());

    const auto sheets = qvxtest::readXlsx(path);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, "Panel tune data");
    EXPECT_EQ(sheets[1].name, "Log");
    // Only the three cells set on the first sheet are there: nothing from the second sheet shows
    // up in it.
    EXPECT_EQ(sheets[0].cells.size(), 3u);
    EXPECT_EQ(sheets[0].text(1, 2), "X Ch0");
    EXPECT_EQ(sheets[0].cells.at({1, 2}).align, "");
    EXPECT_EQ(sheets[0].text(2, 2), "0A");
    EXPECT_EQ(sheets[0].cells.at({2, 2}).align, "left");
    // Text stays text: leading zeros are kept.
    EXPECT_EQ(sheets[0].text(40, 28), "0512");
    // The number 2.5 comes back through text() as "2.5".
    EXPECT_EQ(sheets[1].text(3, 1), "2.5");
    // Nothing but the workbook is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"book.xlsx"});
}

// The library writes each row as the next begins, its texts inline: what
// was written reads back as it was, texts as texts and numbers as numbers.
TEST(XlsxWorkbook, CellsReadBackExactlyFromRowsWrittenAsTheyGo)
{
    qvxtest::TempDir dir;
    Workbook book;
    // Only "Route 1" is filled in the loop. "Route 2" is filled later through its literal index 1.
    const int s = book.addSheet(QStringLiteral("Route 1"));
    book.addSheet(QStringLiteral("Route 2"));
    // A header written after the rows under it, as the stress test does.
    for (int r = 2; r <= 3001; ++r) {
        // r / 1000 gives the seconds: r = 1500 gives "10:00:01" and r = 3001 gives "10:00:03".
        book.setText(s, r, 1, QStringLiteral("10:00:%1").arg(r / 1000, 2, 10, QLatin1Char('0')));
        book.setText(s, r, 2, QString::number(r));
        book.setNumber(s, r, 3, r * 0.25);
    }
    // Row 1 is set after rows 2 to 3001 already exist, so a sheet must take a cell in a row before
    // the ones it holds.
    book.setText(s, 1, 6, QStringLiteral("09:59:59"));
    book.setText(s, 2, 6, QStringLiteral("10:00:03"));
    // Each entry gives the column on row 5 of the second sheet, whether a number is set, the value
    // to set, and the text expected back.
    const struct {
        int column;
        QString text;
        bool isNumber;
        double number;
        QString reads;
    } cells[] = {
        {1, QStringLiteral("0512"), false, 0, QStringLiteral("0512")},
        {2, QStringLiteral("-7"), false, 0, QStringLiteral("-7")},
        {3, QStringLiteral("  a <b> & \"c\"  "), false, 0, QStringLiteral("  a <b> & \"c\"  ")},
        {4, QStringLiteral("Grüße, 触摸"), false, 0, QStringLiteral("Grüße, 触摸")},
        {5, QString(), true, -12, QStringLiteral("-12")},
        {6, QString(), true, 1e300, QStringLiteral("1E+300")},
        {7, QString(), true, 0.1, QStringLiteral("0.1")},
    };
    // Every cell goes to sheet 1, row 5, left aligned, so the alignment check below applies to all
    // of them.
    for (const auto &c : cells) {
        if (c.isNumber)
            book.setNumber(1, 5, c.column, c.number, Workbook::Align::Left);
        else
            book.setText(1, 5, c.column, c.text, Workbook::Align::Left);
    }
    const QString path = dir.file(QStringLiteral("report1.xlsx"));
    ASSERT_EQ(XlsxWorkbookWriter().save(book, path), QString());

    const auto sheets = qvxtest::readXlsx(path);
    ASSERT_EQ(sheets.size(), 2);
    const auto &rows = sheets[0];
    // 3000 rows of three cells, plus the two column-6 cells on rows 1 and 2, make 9002.
    EXPECT_EQ(rows.cells.size(), 3000u * 3 + 2);
    for (int r = 2; r <= 3001; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows.text(r, 1),
                  QStringLiteral("10:00:%1").arg(r / 1000, 2, 10, QLatin1Char('0')));
        // Texts are expected as inline strings ("inlineStr") and numbers as type "n", so a text
        // such as "0512" is never taken for a number.
        EXPECT_EQ(rows.cells.at({r, 1}).type, QStringLiteral("inlineStr"));
        EXPECT_EQ(rows.text(r, 2), QString::number(r));
        EXPECT_EQ(rows.cells.at({r, 2}).type, QStringLiteral("inlineStr"));
        // The value is compared after parsing, not as text, so the check does not depend on how r
        // * 0.25 (for example 0.75 for r = 3) is formatted.
        EXPECT_EQ(rows.text(r, 3).toDouble(), r * 0.25);
        EXPECT_EQ(rows.cells.at({r, 3}).type, QStringLiteral("n"));
    }
    EXPECT_EQ(rows.text(1, 6), QStringLiteral("09:59:59"));
    EXPECT_EQ(rows.text(2, 6), QStringLiteral("10:00:03"));
    for (const auto &c : cells) {
        SCOPED_TRACE(c.column);
        const auto &got = sheets[1].cells.at({5, c.column});
        EXPECT_EQ(got.text, c.reads);
        // A value such as 1e300 still has to read back with type "n", and its text is the one the
        // table gives ("1E+300").
        EXPECT_EQ(got.type, c.isNumber ? QStringLiteral("n") : QStringLiteral("inlineStr"));
        EXPECT_EQ(got.align, QStringLiteral("left"));
    }
}

// What a sheet cannot hold as it stands: NaN and infinities, which
// spreadsheets refuse as numbers, go as texts; characters XML cannot carry
// and non-characters go escaped, and read back as they were, as does a
// text that looks like an escape. The sheet reads without an error.
TEST(XlsxWorkbook, NumbersAndCharactersASheetCannotHoldReadBackWithoutAnError)
{
    qvxtest::TempDir dir;
    Workbook book;
    const int s = book.addSheet(QStringLiteral("Route 1"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The expected type shows which values the writer turns into text: the three non-finite
    // numbers become inline strings, while 2.5 stays a number.
    const struct {
        QString text;
        bool isNumber;
        double number;
        QString reads;
        const char *type;
    } cells[] = {
        {{}, true, nan, QStringLiteral("NAN"), "inlineStr"},
        {{}, true, inf, QStringLiteral("INF"), "inlineStr"},
        {{}, true, -inf, QStringLiteral("-INF"), "inlineStr"},
        {{}, true, 2.5, QStringLiteral("2.5"), "n"},
        {QStringLiteral("a\uFFFEb\uFFFF"), false, 0, QStringLiteral("a\uFFFEb\uFFFF"), "inlineStr"},
        {QStringLiteral("\uFDD0\uFDEF \U0001FFFE \U0010FFFF"), false, 0,
         QStringLiteral("\uFDD0\uFDEF \U0001FFFE \U0010FFFF"), "inlineStr"},
        {QString(QChar(0xD800)) + u'x', false, 0, QString(QChar(0xD800)) + u'x', "inlineStr"},
        {QStringLiteral("_x0041_ _X0041_ _x00_ \x01\x1F"), false, 0,
         QStringLiteral("_x0041_ _X0041_ _x00_ \x01\x1F"), "inlineStr"},
        {QStringLiteral("\U0001F600 \u00E9"), false, 0, QStringLiteral("\U0001F600 \u00E9"), "inlineStr"},
    };
    // column is incremented before use, so the first table entry goes to column 1.
    int column = 0;
    for (const auto &c : cells) {
        ++column;
        if (c.isNumber)
            book.setNumber(s, 2, column, c.number, Workbook::Align::Left);
        else
            book.setText(s, 2, column, c.text, Workbook::Align::Left);
    }
    const QString path = dir.file(QStringLiteral("report1.xlsx"));
    ASSERT_EQ(XlsxWorkbookWriter().save(book, path), QString());

    const auto sheets = qvxtest::readXlsx(path);
    ASSERT_EQ(sheets.size(), 1);
    // An empty error means the reader parsed the whole sheet, so no escaped character broke the
    // XML.
    EXPECT_EQ(sheets[0].error, QString());
    column = 0;
    for (const auto &c : cells) {
        ++column;
        SCOPED_TRACE(column);
        // Counting before at() makes a missing cell fail this check instead of throwing out of the
        // test.
        ASSERT_EQ(sheets[0].cells.count({2, column}), 1u);
        const auto &got = sheets[0].cells.at({2, column});
        EXPECT_EQ(got.text, c.reads);
        EXPECT_EQ(got.type, QLatin1String(c.type));
        EXPECT_EQ(got.align, QStringLiteral("left"));
    }
}

// Both failures below must return a reason and leave the existing "old" file as it was.
TEST(XlsxWorkbook, AFailedSaveSaysWhyAndKeepsTheOldFile)
{
    qvxtest::TempDir dir;
    dir.write(QStringLiteral("book.xlsx"), "old");
    const QString path = dir.file(QStringLiteral("book.xlsx"));

    Workbook badName;
    // The '/' in the name is rejected, and the message quotes the name as given.
    badName.addSheet(QStringLiteral("a/b"));
    EXPECT_EQ(XlsxWorkbookWriter().save(badName, path),
              "the worksheet name \"a/b\" is not allowed");

    // 2000 rows of numbers written as texts make the file larger than the 4096-byte limit below.
    Workbook big;
    const int s = big.addSheet(QStringLiteral("S"));
    for (int r = 1; r <= 2000; ++r)
        big.setText(s, r, 1, QString::number(r * 7919));
    {
        // While limit is in scope, writing past 4096 bytes fails. The braces end it before the old
        // file is read back.
        qvxtest::FileSizeLimit limit(4096);
        EXPECT_NE(XlsxWorkbookWriter().save(big, path), QString());
    }
    EXPECT_EQ(dir.read(QStringLiteral("book.xlsx")), "old");
    // When the folder is missing, the reason is the system's text alone, with no path in front of
    // it.
    EXPECT_EQ(XlsxWorkbookWriter().save(big, dir.file(QStringLiteral("no/such/book.xlsx"))),
              "No such file or directory");
}

// saveAll writes every sheet it can and reports what it dropped; a plain save treats the same
// drops as a failure.
TEST(XlsxWorkbook, WritesEverySheetItCanAndSaysOncePerSheetWhatItLeftOut)
{
    qvxtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("report1.xlsx"));
    // Sparse rows: the last row a worksheet has, and those past it.
    Workbook book;
    const int cut = book.addSheet(QStringLiteral("Route 4"));
    const int whole = book.addSheet(QStringLiteral("Route 5"));
    // The sheet gets an empty name, and the messages below call it "Sheet3" after its position.
    const int wide = book.addSheet(QString());
    book.setNumber(cut, 2, 1, 2);
    // The cell at MaxRows is kept. The cells at MaxRows + 1 and + 500 pass the default row limit,
    // so the sheet drops them and records the cut. The 1048576 in the messages is that limit.
    book.setNumber(cut, Workbook::MaxRows, 1, 7);
    book.setNumber(cut, Workbook::MaxRows + 1, 1, 8);
    book.setNumber(cut, Workbook::MaxRows + 500, 4, 9);
    book.setText(whole, 2, 2, QStringLiteral("kept"));
    // A 40000-character text is more than the file takes, so only cell (1,1) is left out and the
    // cell beside it is still written.
    book.setText(wide, 1, 1, QString(40000, QLatin1Char('x')));
    book.setText(wide, 1, 2, QStringLiteral("beside it"));
    // A book that keeps more rows than a file holds is cut by the writer.
    Workbook taller(Workbook::MaxRows + 10);
    taller.addSheet(QStringLiteral("Tall"));
    taller.setNumber(0, Workbook::MaxRows + 2, 1, 1);
    // Row 1 is set after the row past the limit, out of order.
    taller.setNumber(0, 1, 1, 1);

    QStringList leftOut;
    // saveAll returns an empty string and adds one line per affected sheet to leftOut, in sheet
    // order.
    ASSERT_EQ(XlsxWorkbookWriter().saveAll(book, path, leftOut), QString());
    ASSERT_EQ(leftOut.size(), 2);
    EXPECT_EQ(leftOut[0], QStringLiteral("%1: sheet \"Route 4\" holds more than 1048576 rows; the "
                                         "rows after row 1048576 are left out")
                              .arg(path));
    // The library's own reason follows in brackets.
    EXPECT_TRUE(leftOut[1].startsWith(QStringLiteral("%1: sheet \"Sheet3\": the cell at row 1, "
                                                     "column 1 and any other the file cannot "
                                                     "hold are left out (")
                                          .arg(path)))
        << qPrintable(leftOut[1]);
    const auto sheets = qvxtest::readXlsx(path);
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0].text(Workbook::MaxRows, 1), QStringLiteral("7"));
    // Only rows 2 and MaxRows are left on the cut sheet.
    EXPECT_EQ(sheets[0].cells.size(), 2u);
    EXPECT_EQ(sheets[1].text(2, 2), QStringLiteral("kept"));
    EXPECT_EQ(sheets[2].text(1, 2), QStringLiteral("beside it"));

    const QString tall = dir.file(QStringLiteral("tall.xlsx"));
    leftOut.clear();
    ASSERT_EQ(XlsxWorkbookWriter().saveAll(taller, tall, leftOut), QString());
    EXPECT_EQ(leftOut, QStringList{QStringLiteral("%1: sheet \"Tall\" holds more than 1048576 "
                                                  "rows; the rows after row 1048576 are left out")
                                       .arg(tall)});

    // A plain save writes all or nothing.
    dir.write(QStringLiteral("strict.xlsx"), "old");
    // With the same book, save returns the first left-out line as its error and leaves the file it
    // would have replaced untouched.
    EXPECT_EQ(XlsxWorkbookWriter().save(book, dir.file(QStringLiteral("strict.xlsx"))),
              QStringLiteral("%1: sheet \"Route 4\" holds more than 1048576 rows; the rows after "
                             "row 1048576 are left out")
                  .arg(dir.file(QStringLiteral("strict.xlsx"))));
    EXPECT_EQ(dir.read(QStringLiteral("strict.xlsx")), "old");
}

TEST(XlsxWorkbook, AFailedWriteSaysTheSystemsReasonAndNeedsNoTemporaryFolder)
{
    qvxtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("book.xlsx"));
    Workbook big;
    const int s = big.addSheet(QStringLiteral("S"));
    for (int r = 1; r <= 2000; ++r)
        big.setText(s, r, 1, QString::number(r * 7919));
    {
        qvxtest::FileSizeLimit limit(4096);
        // Under the limit the reason is the system's text alone, and since no file existed before,
        // none is created.
        EXPECT_EQ(XlsxWorkbookWriter().save(big, path), QStringLiteral("File too large"));
    }
    EXPECT_FALSE(QFile::exists(path));

    // The temporary folder is not where a workbook is written.
    const QByteArray tmp = qgetenv("TMPDIR");
    // TMPDIR points at a folder that does not exist. The save still succeeds, so the writer does
    // not depend on it.
    qputenv("TMPDIR", QFile::encodeName(dir.file(QStringLiteral("gone"))));
    const QString written = XlsxWorkbookWriter().save(big, path);
    // qgetenv returns a null array when the variable is unset, so an unset variable is unset again
    // rather than set to an empty value. The environment is restored before anything is checked.
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    EXPECT_EQ(written, QString());
    // value(0) gives an empty sheet if none was read, so a missing sheet fails this comparison
    // instead of crashing.
    EXPECT_EQ(qvxtest::readXlsx(path).value(0).text(2000, 1), QString::number(2000 * 7919));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"book.xlsx"});
}

// removeScratchLeftovers deletes the marked ".qvx-saving" files and ".qvx-temp" folders of saves
// that are no longer running, and keeps everything else in the folder.
TEST(ScratchFile, LeftoversOfKilledSavesGoButASaveBeingWrittenStays)
{
    qvxtest::TempDir dir;
    // Lists every entry, including hidden ones and those in subfolders, relative to the folder and
    // sorted, so the list can be compared as a whole.
    const auto entries = [&dir] {
        QStringList all;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(dir.path()).relativeFilePath(it.next());
        all.sort();
        return all;
    };
    dir.write(QStringLiteral(".report1.xlsx-0a1b2c.qvx-saving"), "half a workbook");
    dir.write(QStringLiteral(".report1.xlsx-0a1b2c.qvx-temp/tmp.Ab3dEf7hIj"), "its zip part");
    // A temporary folder whose scratch was already gone.
    dir.write(QStringLiteral(".report3.xlsx-999999.qvx-temp/tmp.x"), "");
    dir.write(QStringLiteral("report1.xlsx"), "kept");
    dir.write(QStringLiteral(".hidden"), "kept");
    // Not marked as ours: in a folder of the operator's, it stays.
    dir.write(QStringLiteral("report1.xlsx.qHbTzA"), "kept");
    // A save still being written holds its scratch file's lock.
    dir.write(QStringLiteral(".report2.xlsx-3d4e5f.qvx-saving"), "being written");
    dir.write(QStringLiteral(".report2.xlsx-3d4e5f.qvx-temp/tmp.x"), "");
    // An exclusive flock on the scratch file stands for a save in progress. The cleaner must leave
    // that file and its temporary folder alone.
    QFile busy(dir.file(QStringLiteral(".report2.xlsx-3d4e5f.qvx-saving")));
    ASSERT_TRUE(busy.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(busy.handle(), LOCK_EX), 0);

    removeScratchLeftovers(dir.path());
    EXPECT_EQ(entries(),
              (QStringList{".hidden", ".report2.xlsx-3d4e5f.qvx-saving",
                           ".report2.xlsx-3d4e5f.qvx-temp", ".report2.xlsx-3d4e5f.qvx-temp/tmp.x",
                           "report1.xlsx", "report1.xlsx.qHbTzA"}));
    // Closing the file releases the flock, so the second pass removes the report2 entries too.
    busy.close();
    removeScratchLeftovers(dir.path());
    EXPECT_EQ(entries(), (QStringList{".hidden", "report1.xlsx", "report1.xlsx.qHbTzA"}));
}

TEST(Workbook, ASheetStopsGrowingAtTheLastRowAndKeepsWhereItWasCut)
{
    // The argument 3 is the row limit, so row 3 is the last row the sheet keeps.
    Workbook book(3);
    const int s = book.addSheet(QStringLiteral("A"));
    book.setNumber(s, 3, 1, 3);
    // Copied before any cut, this copy shows that a later cut does not reach copies.
    const Workbook before = book;
    book.setNumber(s, 4, 1, 4);
    // Row 9 is dropped like row 4. cutAfterRow records the limit 3, not the highest row that was
    // tried.
    book.setText(s, 9, 2, QStringLiteral("x"));
    EXPECT_EQ(book.sheets()[0].cells.size(), 1u);
    EXPECT_EQ(book.sheets()[0].cutAfterRow, 3);
    EXPECT_EQ(before.sheets()[0].cutAfterRow, 0);
    // The cut goes with the sheet.
    Workbook other;
    other.addSheet(QString());
    // takeSheet(into, from book, from index) replaces this book's sheet 0 with the source's sheet
    // 0, and cutAfterRow moves with it.
    other.takeSheet(0, book, 0);
    EXPECT_EQ(other.sheets()[0].cutAfterRow, 3);
    // The format's own limit by default.
    Workbook plain;
    plain.addSheet(QString());
    plain.setNumber(0, Workbook::MaxRows, 1, 1);
    plain.setNumber(0, Workbook::MaxRows + 1, 1, 1);
    EXPECT_EQ(plain.sheets()[0].cells.size(), 1u);
    EXPECT_EQ(plain.sheets()[0].cutAfterRow, Workbook::MaxRows);
}

// A robot route leaves up to a worksheet's worth of point rows on a sheet,
// twelve sheets a cycle: a row must cost little more than its values.
TEST(Workbook, APointRowIsHeldInAFewBytes)
{
    // 60000 rows of four cells each must cost no more than 128 bytes of heap per row, on average.
    constexpr int Rows = 60000;
    constexpr size_t MostBytesPerRow = 128;
    // The drawing's rows (time, x, y, threshold, all texts), and rows of
    // numbers.
    const std::function<void(Workbook &, int)> fills[] = {
        [](Workbook &book, int r) {
            // About 14,000 points a second.
            const int s = r / 14000;
            // s counts seconds at 14000 rows each: r = 14001 gives s = 1 and "10:00:01".
            book.setText(0, r, 1, QString::asprintf("%02d:%02d:%02d", 10, s / 60, s % 60));
            // The modulo keeps the texts short: below 4096 in column 2 and below 2048 in column 3.
            book.setText(0, r, 2, QString::number((r * 37) % 4096));
            book.setText(0, r, 3, QString::number((r * 53) % 2048));
            book.setText(0, r, 4, QStringLiteral("40"));
        },
        [](Workbook &book, int r) {
            // r * 4 + c gives each cell its own value, so a value kept in the wrong cell would
            // show.
            for (int c = 1; c <= 4; ++c)
                book.setNumber(0, r, c, r * 4 + c);
        },
    };
    for (const auto &fill : fills) {
        Workbook book;
        book.addSheet(QString());
        // Only the growth during filling is counted, not the empty book.
        const size_t before = qvxtest::heapBytes();
        for (int r = 2; r < Rows + 2; ++r)
            fill(book, r);
        const size_t held = qvxtest::heapBytes() - before;
        // held / Rows is an integer division, so this is the average rounded down.
        EXPECT_LE(held / Rows, MostBytesPerRow);
        // Every value is kept.
        Workbook expected;
        expected.addSheet(QString());
        // The first row, the first row of the second second, and the last row, Rows + 1.
        for (const int r : {2, 14001, Rows + 1}) {
            // The expected cells are built by calling the same fill on a fresh book, so the
            // formulas are not written twice.
            fill(expected, r);
            for (int c = 1; c <= 4; ++c) {
                const Workbook::Cell want = expected.sheets()[0].cells.at({r, c});
                const Workbook::Cell got = book.sheets()[0].cells.at({r, c});
                EXPECT_EQ(got.text, want.text);
                EXPECT_EQ(got.number, want.number);
                EXPECT_EQ(got.isNumber, want.isNumber);
            }
        }
        // 60000 rows times 4 gives 240000 cells.
        EXPECT_EQ(book.sheets()[0].cells.size(), size_t(Rows) * 4);
    }
}

// Cells written in any order, over, and between others, and a copy taken
// half way, read back as a plain ordered map of them would.
TEST(Workbook, CellsWrittenInAnyOrderReadBackInRowOrderAndCopiesKeepTheirOwn)
{
    using Model = std::map<std::pair<int, int>, Workbook::Cell>;
    // A fixed seed makes every run write the same cells.
    QRandomGenerator random(38);
    Workbook book;
    const int s = book.addSheet(QStringLiteral("S"));
    Model model;
    // Several of these texts look like numbers. They must read back as the same texts, not as
    // numbers.
    const QString texts[] = {QStringLiteral("12:00:01"),
                             QStringLiteral("0512"),
                             QStringLiteral("-0"),
                             QStringLiteral("123"),
                             QStringLiteral("-45"),
                             QString(),
                             QStringLiteral("999999999999999999"),
                             QStringLiteral("9999999999999999999"),
                             QStringLiteral(" 7")};
    const double numbers[] = {0.0,   -0.0, 2.5, -3, 1e300, std::nan(""), 1e16, 9007199254740993.0,
                              -1e-9, 4096};
    // Each call picks Left one time in four and text or number half the time each, and records the
    // same cell in the model, so writing over a cell replaces it in both.
    const auto write = [&](int row, int column) {
        const auto align =
            random.bounded(4) == 0 ? Workbook::Align::Left : Workbook::Align::General;
        Workbook::Cell cell;
        if (random.bounded(2) == 0) {
            // Cell is filled in the order text, number, isNumber, align.
            cell = {texts[random.bounded(int(std::size(texts)))], 0, false, align};
            book.setText(s, row, column, cell.text, align);
        } else {
            cell = {QString(), numbers[random.bounded(int(std::size(numbers)))], true, align};
            book.setNumber(s, row, column, cell.number, align);
        }
        model[{row, column}] = cell;
    };
    // The sheet's cells and the sorted map are walked together, so the sheet has to give its cells
    // in (row, column) order. An ASSERT failure ends only this lambda.
    const auto same = [](const Workbook::Sheet &sheet, const Model &m) {
        ASSERT_EQ(sheet.cells.size(), m.size());
        auto want = m.begin();
        for (const auto &[at, cell] : sheet.cells) {
            ASSERT_EQ(at, want->first);
            EXPECT_EQ(cell.text, want->second.text) << at.first << "," << at.second;
            EXPECT_EQ(cell.isNumber, want->second.isNumber);
            EXPECT_EQ(cell.align, want->second.align);
            // Bit for bit: -0 and NaN too.
            EXPECT_EQ(std::memcmp(&cell.number, &want->second.number, sizeof(double)), 0);
            ++want;
        }
    };
    // Rows in order, enough for several chunks, then anywhere.
    for (int r = 1; r <= 6000; ++r)
        for (int c = 1; c <= 3; ++c)
            write(r, c * 2);
    // The copy is taken after 6000 ordered rows and must not see any of the random writes that
    // follow.
    const Workbook copy = book;
    const Model copied = model;
    // Rows 1 to 7000 and columns 1 to 8 land over, between and after the ordered cells.
    for (int i = 0; i < 1000; ++i)
        write(1 + int(random.bounded(7000)), 1 + int(random.bounded(8)));
    // The last row at column 16384, after everything else.
    write(Workbook::MaxRows, 16384);
    // Row 1, column 1 is written last but must come first.
    write(1, 1);
    same(book.sheets()[0], model);
    same(copy.sheets()[0], copied);
    // find on a cell never written returns end(), and at() on row 0 throws std::out_of_range, as a
    // std::map does.
    EXPECT_EQ(book.sheets()[0].cells.find({6001, 9}), book.sheets()[0].cells.end());
    EXPECT_THROW(book.sheets()[0].cells.at({0, 1}), std::out_of_range);
}

TEST(BackupFile, TheBackupHoldsWhatTheSaveReplaced)
{
    qvxtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("panel.v2.cnt"));
    // Only the last suffix is replaced: "panel.v2.cnt" gives "panel.v2.BAK".
    EXPECT_EQ(backupPath(path), dir.file(QStringLiteral("panel.v2.BAK")));

    // No file yet: nothing to keep.
    EXPECT_EQ(writeWithBackup(path, "one"), QString());
    EXPECT_FALSE(QFile::exists(backupPath(path)));
    // The second write finds "one" in place and copies it to the backup first.
    EXPECT_EQ(writeWithBackup(path, "two"), QString());
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.BAK")), "one");
    // An older backup is replaced, so the file being overwritten is never lost.
    EXPECT_EQ(writeWithBackup(path, "three"), QString());
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.BAK")), "two");
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.cnt")), "three");

    // A failed write leaves the file as it was, and its copy beside it.
    {
        qvxtest::FileSizeLimit limit(10);
        // The message puts "Cannot write <path>:" before the system's reason.
        EXPECT_EQ(writeWithBackup(path, QByteArray(100, 'x')),
                  QStringLiteral("Cannot write %1: File too large").arg(path));
    }
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.cnt")), "three");
    // The backup was made before the write failed, so it now holds "three" as well.
    EXPECT_EQ(dir.read(QStringLiteral("panel.v2.BAK")), "three");

    // A file named like its own backup keeps no copy of itself.
    const QString bak = dir.file(QStringLiteral("x.BAK"));
    dir.write(QStringLiteral("x.BAK"), "a");
    // Here backupPath gives the path itself, so the write just replaces "a" with "b".
    EXPECT_EQ(writeWithBackup(bak, "b"), QString());
    EXPECT_EQ(dir.read(QStringLiteral("x.BAK")), "b");
}

TEST(Workbook, ACopyKeepsWhatItHadWhileTheBookGoesOn)
{
    Workbook book;
    const int s = book.addSheet(QStringLiteral("A"));
    book.addSheet(QStringLiteral("B"));
    book.setNumber(s, 2, 1, 1);
    // The copy is taken with one cell holding 1; the changes below must not reach it.
    const Workbook copy = book;
    book.setNumber(s, 2, 1, 2);
    book.setNumber(s, 3, 1, 3);
    EXPECT_EQ(copy.sheets()[0].cells.size(), 1u);
    EXPECT_EQ(copy.sheets()[0].cells.at({2, 1}).number, 1);
    EXPECT_EQ(book.sheets()[0].cells.size(), 2u);

    // A sheet taken from another book comes with its name, and stays apart.
    Workbook other;
    other.addSheet(QStringLiteral("X"));
    // Sheet "X" in other is replaced by sheet "A" from book, which brings its name and its two
    // cells.
    other.takeSheet(0, book, 0);
    book.setNumber(s, 4, 1, 4);
    EXPECT_EQ(other.sheets()[0].name, QStringLiteral("A"));
    EXPECT_EQ(other.sheets()[0].cells.size(), 2u);
    // other has only sheet 0, so index 1 is out of range there even though book has a sheet 1.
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
        // The third argument keeps the old file: "earlier run" is moved to report1.BAK.
        saver.save(book, path, true);
        saver.wait();
        EXPECT_EQ(dir.read(QStringLiteral("report1.BAK")), "earlier run");
        book.setNumber(s, 1, 1, 2);
        // false leaves the backup from the first save as it is, while the file gets the new value.
        saver.save(book, path, false);
        saver.wait();
        EXPECT_EQ(dir.read(QStringLiteral("report1.BAK")), "earlier run");
        EXPECT_EQ(qvxtest::readXlsx(path).value(0).text(1, 1), QStringLiteral("2"));

        saver.save(book, dir.file(QStringLiteral("no/such/report2.xlsx")), false);
        saver.wait();
        // The failed line is only seen after processEvents, so it arrives through the event loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(failed, QStringList{QStringLiteral("Cannot write %1: No such file or directory")
                                          .arg(dir.file(QStringLiteral("no/such/report2.xlsx")))});
        // Handed over last, written before the saver goes; a book let go
        // in between is only freed.
        saver.letGo(Workbook(book));
        saver.save(book, dir.file(QStringLiteral("report3.xlsx")), false);
    }
    // Checked after the saver is destroyed at the closing brace: the last queued save was still
    // written.
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("report3.xlsx"))).size() > 0);
}

TEST(WorkbookSaver, SaysWhatASheetLeftOutOnceAndWritesTheRest)
{
    qvxtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("report1.xlsx"));
    XlsxWorkbookWriter writer;
    QStringList memo;
    WorkbookSaver saver(writer);
    QObject::connect(&saver, &WorkbookSaver::failed, [&memo](const QString &l) { memo << l; });
    QObject::connect(&saver, &WorkbookSaver::leftOut, [&memo](const QString &l) { memo << l; });
    Workbook book;
    for (int i = 0; i < 3; ++i)
        book.addSheet(QString());
    // Sheet 0 (named "Sheet1" in the message) is cut after row MaxRows. The other two sheets are
    // filled one per pass.
    book.setNumber(0, 2, 1, 1);
    book.setNumber(0, Workbook::MaxRows + 1, 1, 1);
    // Every later save of the growing book holds the cut sheet again.
    for (int route = 2; route <= 3; ++route) {
        book.setNumber(route - 1, 2, 1, route);
        saver.save(book, path, false);
        saver.wait();
    }
    QCoreApplication::processEvents();
    // Two saves of the cut sheet give a single line, so a sheet's drop is reported only once.
    EXPECT_EQ(memo, QStringList{QStringLiteral("%1: sheet \"Sheet1\" holds more than 1048576 rows; "
                                               "the rows after row 1048576 are left out")
                                    .arg(path)});
    const auto sheets = qvxtest::readXlsx(path);
    ASSERT_EQ(sheets.size(), 3);
    // The last save wrote the third sheet's value, so each save carried the book as it stood then.
    EXPECT_EQ(sheets[2].text(2, 1), QStringLiteral("3"));
}

TEST(WorkbookSaver, SavesQueuedForOnePathEndAsIfWrittenInTurn)
{
    // Writes a book's first cell as its file: what a save wrote, at a glance.
    struct FirstCell final : WorkbookWriter {
        // Writes only the number in cell (1,1) as the whole file, so a file's content shows which
        // save wrote it.
        QString save(const Workbook &book, const QString &path) override
        {
            return writeWholeFile(path,
                                  QByteArray::number(book.sheets()[0].cells.at({1, 1}).number));
        }
    } firstCell;
    // Every order of one to four saves queued while the worker is busy, each
    // keeping the old file or not; save i writes the number i.
    for (int count = 1; count <= 4; ++count) {
        // Bit i of keeps says whether save i + 1 keeps the old file. For count = 3 and keeps = 5
        // (binary 101) the order is "K-K".
        for (int keeps = 0; keeps < (1 << count); ++keeps) {
            QString order;
            for (int i = 0; i < count; ++i)
                order += (keeps >> i) & 1 ? QLatin1Char('K') : QLatin1Char('-');
            SCOPED_TRACE(order.toStdString());
            // Written in turn: the file holds the last; the backup what the
            // last save that kept the old file replaced.
            QByteArray file = "old", backup;
            // "K-K" traced: save 1 backs up "old" and writes "1", save 2 writes "2", save 3 backs
            // up "2" and writes "3". The file ends as "3" and the backup as "2".
            for (int i = 1; i <= count; ++i) {
                if (order[i - 1] == QLatin1Char('K'))
                    backup = file;
                file = QByteArray::number(i);
            }

            qvxtest::TempDir dir;
            dir.write(QStringLiteral("Report.xlsx"), "old");
            const QString path = dir.file(QStringLiteral("Report.xlsx"));
            qvxtest::GateWriter gate;
            gate.through = &firstCell;
            // The saver writes through the gate, which holds the worker inside a save until open()
            // is called.
            WorkbookSaver saver(gate);
            Workbook book;
            book.addSheet(QString());
            book.setNumber(0, 1, 1, 0);
            // The worker waits in this one while the others are queued.
            saver.save(book, dir.file(QStringLiteral("other.xlsx")), false);
            // begun == 1 means the worker is blocked in the save to other.xlsx, so the saves below
            // are only queued.
            ASSERT_TRUE(qvxtest::waitFor([&gate] { return gate.begun == 1; }, 60000));
            for (int i = 1; i <= count; ++i) {
                book.setNumber(0, 1, 1, i);
                // The book changes before the next call, so each queued save must keep the book as
                // it was when queued.
                saver.save(book, path, order[i - 1] == QLatin1Char('K'));
            }
            gate.open();
            saver.wait();
            // An empty expected backup means no save kept the old file, so no Report.BAK should
            // exist.
            EXPECT_EQ(QFile::exists(dir.file(QStringLiteral("Report.BAK"))), !backup.isEmpty());
            EXPECT_EQ(dir.read(QStringLiteral("Report.BAK")), backup);
            EXPECT_EQ(dir.read(QStringLiteral("Report.xlsx")), file);
        }
    }
}
