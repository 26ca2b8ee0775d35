/*
 * Exercises the SBJ page through its buttons, grids and scripted prompts over a scratch folder
 * with SBJ, COUNT and DEBUG subfolders. The fixture shows the page with a panel's X, Y and K
 * channel counts, reads and writes grid cells through the grid models, and records every message,
 * question, caption and file answer the page asks for. Tests list images, average them, delete
 * files after confirmation, derive min/max ranges, round-trip count files, export text and
 * workbooks, and rewrite an image's counts. They also switch panel widths, scroll grids and drive
 * a real file dialog; several steps depend on which panel was shown last.
 */
#include "benches/ui/tsbjpage.h"
#include "moduledata/countrange.h"
#include "platform/prompts.h"
#include "platform/ui/dialogprompts.h"
#include "tests/support/waitfor.h"
#include "tests/benches/sbjimages.h"
#include "tests/support/tempdir.h"
#include "tests/support/xlsxread.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::moduledata;
using Answer = qvx::platform::Prompts::Answer;

namespace {

// The page over scratch SBJ, COUNT and DEBUG folders with scripted prompts.
struct SbjPageFixture {
    // The default 3 × 2 × 1 panel gives six channels, so grids have six data columns after their
    // label columns.
    explicit SbjPageFixture(int x = 3, int y = 2, int k = 1) : xch(x), ych(y), kch(k)
    {
        for (const char *sub : {"SBJ", "COUNT", "DEBUG"})
            QDir(dir.path()).mkdir(QLatin1String(sub));
        // Prompts are installed before anything is shown, so that every dialog the page raises
        // goes to the script.
        page.setPrompts(&prompts);
    }
    void show() { page.PageShow({sbj(), dir.file("COUNT"), dir.file("DEBUG")}, xch, ych, kch); }
    // Shown, sorted by name, every item listed.
    void listAll()
    {
        show();
        // Sorting by name makes the list order, and so the grid rows the tests check, fixed.
        page.ui.actnSorted->trigger();
        page.ui.BtnListAll->click();
    }
    QString sbj(const QString &name = {}) const
    {
        return name.isEmpty() ? dir.file("SBJ") : dir.file("SBJ/" + name);
    }
    void writeSbj(const QString &name, const QByteArray &bytes) { dir.write("SBJ/" + name, bytes); }
    // Cells through the grid's model, as its view shows them.
    static QString cell(const QAbstractItemView *g, int r, int c)
    {
        // Reads the display text through the model, the same text the view draws.
        return g->model()->index(r, c).data().toString();
    }
    static void setCell(QAbstractItemView *g, int r, int c, const QString &text)
    {
        g->model()->setData(g->model()->index(r, c), text);
    }
    static int rows(const QAbstractItemView *g) { return g->model()->rowCount(); }
    static int columns(const QAbstractItemView *g) { return g->model()->columnCount(); }
    QStringList row(const QAbstractItemView *g, int r, int from, int count) const
    {
        QStringList texts;
        for (int c = from; c < from + count; ++c)
            texts << cell(g, r, c);
        return texts;
    }

    // The folder and prompts are declared before the page, so the page is destroyed first while
    // the prompts it points to still exist.
    int xch, ych, kch;
    qvxtest::TempDir dir;
    platform::ScriptedPrompts prompts;
    TSBJPage page;
};

} // namespace

TEST(SbjPage, ListsEveryValidImageRightAfterShowing)
{
    SbjPageFixture f;
    f.writeSbj("a.sbj", sbjImage(
                            [](TuneBlockA &a, TuneBlockB &) {
                                a.setP1Byte(0, 0x25);
                                a.setP1Byte(5, 0x1f);
                                a.setChannelByte(1, 0x20);
                            },
                            0xffffffffu));
    // The short file and the subfolder each yield one invalid-file message; the image without a
    // tag is still valid.
    f.writeSbj("b.sbj", QByteArray(SbjImage::Size - 1, '\0'));
    f.writeSbj("c.sbj", sbjImage([](TuneBlockA &, TuneBlockB &) {}, std::nullopt));
    QDir(f.sbj()).mkdir("d");
    f.listAll();

    EXPECT_EQ(f.prompts.messages,
              (QStringList{"b.sbj is not a valid SBJ file", "d is not a valid SBJ file"}));
    auto *src = f.page.ui.SGSource;
    EXPECT_EQ(f.page.SbjRowCount, 2);
    EXPECT_EQ(f.page.SbjList.size(), 2);
    EXPECT_EQ(f.page.SbjList[1].Path, f.sbj("c.sbj"));
    // The grid has SbjRowCount + 2 rows: a header, one row per listed image and a spare row; it
    // has name, version and six channel columns.
    EXPECT_EQ(f.rows(src), 4);
    EXPECT_EQ(f.columns(src), 8);
    EXPECT_EQ(f.row(src, 1, 0, 8),
              (QStringList{"a.sbj", "-1", "05", "00", "00", "00", "00", "1F"}));
    EXPECT_EQ(f.row(src, 2, 0, 3), (QStringList{"c.sbj", "N/A", "00"}));

    // Selected items are listed again, and held twice.
    f.page.ui.SBJSource->topLevelItem(0)->setSelected(true);
    f.page.ui.BtnListSelect->click();
    EXPECT_EQ(f.page.SbjRowCount, 3);
    EXPECT_EQ(f.cell(src, 3, 0), "a.sbj");
    EXPECT_EQ(f.rows(src), 5);

    // Data rows alternate blue and white, m2 channels show red; the header
    // row and the spare row keep the grid's own colours.
    const QColor blue(64, 177, 221);
    EXPECT_EQ(f.page.SGSourceDrawCell(1, 0).brush, QColor(Qt::white));
    EXPECT_EQ(f.page.SGSourceDrawCell(2, 0).brush, blue);
    EXPECT_FALSE(f.page.SGSourceDrawCell(0, 3).brush);
    EXPECT_FALSE(f.page.SGSourceDrawCell(4, 3).brush);
    // Column 3 is channel 1, which a.sbj marks as m2, so both of a.sbj's rows show it red; c.sbj's
    // row does not.
    EXPECT_EQ(f.page.SGSourceDrawCell(1, 3).text, QColor(Qt::red));
    EXPECT_EQ(f.page.SGSourceDrawCell(3, 3).text, QColor(Qt::red));
    EXPECT_NE(f.page.SGSourceDrawCell(2, 3).text, QColor(Qt::red));
    EXPECT_NE(f.page.SGSourceDrawCell(1, 2).text, QColor(Qt::red));
    EXPECT_EQ(f.page.SGAverageDrawCell(2, 1).brush, blue);
    EXPECT_FALSE(f.page.SGMinMaxDrawCell(2, 0).brush);

    // A hand-edited profile with more than 32 channels shows 32; the rows stay.
    f.page.PageShow({f.sbj(), {}, {}}, 30, 10, 5);
    EXPECT_EQ(f.columns(src), 34);
    EXPECT_EQ(f.cell(src, 0, 33), "y1");
    EXPECT_EQ(f.columns(f.page.ui.SGMinMax), 33);
    EXPECT_EQ(f.cell(src, 3, 0), "a.sbj");
    EXPECT_EQ(f.rows(src), 5);
}

TEST(SbjPage, AveragesPerKindAndClearKeepsThem)
{
    SbjPageFixture f(3, 2, 1);
    f.writeSbj("a.sbj", sbjImageWithCounts({0x25, 10, 3, 4, 5, 6, 7, 8}, {1}));
    f.writeSbj("b.sbj", sbjImageWithCounts({0x05, 20, 5, 4, 5, 6, 7, 8}));
    f.show();
    auto *avg = f.page.ui.SGAverage;
    // With nothing listed nothing happens.
    f.page.ui.BtnGetAverage->click();
    // Averaging with nothing listed leaves the average grid empty.
    EXPECT_EQ(f.cell(avg, 1, 1), "");

    // A column past the panel's channels keeps an older text.
    f.page.PageShow({f.sbj(), {}, {}}, 3, 2, 3);
    f.setCell(avg, 1, 7, "old");
    f.show();
    f.page.ui.actnSorted->trigger();
    f.page.ui.BtnListAll->click();
    f.page.ui.BtnGetAverage->click();
    EXPECT_EQ(f.columns(avg), 7);
    f.page.PageShow({f.sbj(), {}, {}}, 3, 2, 3);
    // m1 averages: channel 0 from 0x25 and 0x05 is 5; channel 1 is m2 in a.sbj, so only b's 20
    // counts, which shows as "14"; channel 2 is (3 + 5) / 2 = 4.
    EXPECT_EQ(f.row(avg, 1, 1, 7), (QStringList{"05", "14", "04", "04", "05", "06", "old"}));
    f.show();
    // Only channel 1 has an m2 value, a.sbj's 10, shown as "0A".
    EXPECT_EQ(f.row(avg, 2, 1, 6), (QStringList{"00", "0A", "00", "00", "00", "00"}));

    f.page.ui.BtnClearResult->click();
    EXPECT_EQ(f.page.SbjRowCount, 0);
    EXPECT_TRUE(f.page.SbjList.isEmpty());
    // Clearing leaves just the header and spare rows, yet the averages stay: a later average with
    // nothing listed still shows "14".
    EXPECT_EQ(f.rows(f.page.ui.SGSource), 2);
    EXPECT_EQ(f.cell(f.page.ui.SGSource, 0, 0), "File Name");
    f.page.ui.BtnGetAverage->click();
    EXPECT_EQ(f.cell(avg, 1, 2), "14");
}

TEST(SbjPage, DeletesOnlyWhenTheOperatorSaysYes)
{
    SbjPageFixture f;
    for (const char *name : {"a.sbj", "b.sbj", "c.sbj"})
        f.writeSbj(name, "x");
    f.listAll();
    // The files hold only "x", so listing them raised invalid-file messages; they are cleared so
    // that only the delete steps are checked.
    f.prompts.messages.clear();
    f.page.ui.SBJSource->topLevelItem(1)->setSelected(true);

    // The No answer keeps all three files; the Yes answer deletes only the selected b.sbj and its
    // list item.
    f.prompts.answers = {Answer::No};
    f.page.ui.BtnDeleteSelect->click();
    EXPECT_EQ(QDir(f.sbj()).entryList(QDir::Files).size(), 3);

    f.prompts.answers = {Answer::Yes};
    f.page.ui.BtnDeleteSelect->click();
    EXPECT_EQ(QDir(f.sbj()).entryList(QDir::Files), (QStringList{"a.sbj", "c.sbj"}));
    EXPECT_EQ(f.page.ui.SBJSource->topLevelItemCount(), 2);

    QDir(f.sbj()).mkdir("keep");
    f.page.setSbjRoot(f.sbj());
    f.prompts.answers = {Answer::Yes};
    f.page.ui.BtnDeleteAll->click();
    // Delete-all removes every file in the root folder but leaves the subfolder "keep".
    EXPECT_EQ(QDir(f.sbj()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"keep"});
    EXPECT_EQ(f.prompts.questions, QStringList(3, "Are you sure?"));
    EXPECT_EQ(f.prompts.captions, (QStringList{"Delete selected sbj file",
                                               "Delete selected sbj file", "Delete all sbj file"}));
    EXPECT_TRUE(f.prompts.messages.isEmpty());
}

TEST(SbjPage, ApplyAndSetRangeFillTheMinMaxGrid)
{
    SbjPageFixture f(3, 2, 1);
    f.show();
    auto *avg = f.page.ui.SGAverage;
    auto *mm = f.page.ui.SGMinMax;
    f.page.ui.BtnApplyMinMax->click();
    f.page.ui.BtnSetRange->click();
    // Apply and set-range both refuse while the average grid is empty.
    EXPECT_EQ(f.prompts.messages, QStringList(2, "Average is empty"));
    f.prompts.messages.clear();

    const QStringList m1{"10", "02", "03", "06", "1E", "00"};
    const QStringList m2{"00", "10", "10", "10", "10", "1f"};
    for (int c = 0; c < 6; ++c) {
        f.setCell(avg, 1, c + 1, m1[c]);
        f.setCell(avg, 2, c + 1, m2[c]);
    }
    // Apply copies the m1 and m2 averages as typed into rows 2 and 4, the max rows; the min rows
    // are not filled.
    f.page.ui.BtnApplyMinMax->click();
    EXPECT_EQ(f.row(mm, 2, 1, 6), m1);
    EXPECT_EQ(f.row(mm, 4, 1, 6), m2); // copied as they are

    // Set-range applies ±3 to the averages: lowercase "1f" parses, giving m2 1C..1F; an m2 average
    // of 0x10 gives 0D..13.
    f.page.ui.BtnSetRange->click();
    EXPECT_EQ(f.row(mm, 1, 1, 6), (QStringList{"0D", "05", "00", "05", "1B", "00"}));
    EXPECT_EQ(f.row(mm, 2, 1, 6), (QStringList{"13", "05", "06", "09", "1F", "00"}));
    EXPECT_EQ(f.row(mm, 3, 1, 6), (QStringList{"00", "0D", "0D", "0D", "0D", "1C"}));
    EXPECT_EQ(f.row(mm, 4, 1, 6), (QStringList{"00", "13", "13", "13", "13", "1F"}));
    EXPECT_EQ(f.page.CountRange.m1_min[0], 0x0D);

    // A range that is no number stops with the conversion error; the grid stays.
    f.page.ui.EdtMaxRange->setText("three");
    f.page.ui.BtnSetRange->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"'three' is not a valid integer value"});
    EXPECT_EQ(f.cell(mm, 2, 1), "13");
}

TEST(SbjPage, CountFileWriteAndLoadRoundTrip)
{
    // 6 + 4 + 0 = 10 channels, so the count file holds real values for channels 0..9.
    SbjPageFixture f(6, 4, 0); // n = 10
    f.show();
    auto *mm = f.page.ui.SGMinMax;
    f.page.ui.BtnWriteToFile->click();
    // The text is checked exactly as the page emits it.
    EXPECT_EQ(f.prompts.messages, QStringList{"Min && Max is empty"});
    f.prompts.messages.clear();

    for (int c = 0; c < 10; ++c) {
        for (int r = 1; r <= 4; ++r)
            f.setCell(mm, r, c + 1, QString::asprintf("%02X", c * 4 + r));
    }
    const QString path = f.dir.file("COUNT/panel.cnt");
    f.dir.write("COUNT/panel.cnt", "old");
    f.prompts.fileAnswers = {path};
    f.page.ui.BtnWriteToFile->click();
    EXPECT_TRUE(f.prompts.messages.isEmpty());
    // The existing file is renamed to .BAK before the new one is written.
    EXPECT_EQ(f.dir.read("COUNT/panel.BAK"), "old");
    const QByteArray text = f.dir.read("COUNT/panel.cnt");
    EXPECT_TRUE(text.startsWith("[Count]\r\n0_m1_min=1\r\n0_m1_max=2\r\n0_m2_min=3\r\n"));
    // Channels 10..31 are written as -1, which LoadCountRange reads back as the byte 255.
    EXPECT_TRUE(text.contains("\r\n9_m2_max=40\r\n10_m1_min=-1\r\n"));
    EXPECT_TRUE(text.endsWith("31_m2_max=-1\r\n"));
    CountRange file;
    ASSERT_TRUE(LoadCountRange(path, file));
    EXPECT_EQ(file.m2_max[9], 40);
    EXPECT_EQ(file.m1_min[10], 255);

    // Loaded back into a fresh grid: the first n channels only.
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 10; ++c)
            f.setCell(mm, r, c, "");
    }
    f.page.CountRange = {};
    f.prompts.fileAnswers = {path};
    // Only the first 10 channels go to the grid and the page's range, so m1_min[10] stays 0 rather
    // than 255.
    f.page.ui.BtnLoadFromFile->click();
    EXPECT_EQ(f.row(mm, 1, 1, 3), (QStringList{"01", "05", "09"}));
    EXPECT_EQ(f.cell(mm, 4, 10), "28");
    EXPECT_EQ(f.page.CountRange.m2_max[9], 40);
    EXPECT_EQ(f.page.CountRange.m1_min[10], 0);

    // A cell that is no number stops before the old file is touched.
    f.setCell(mm, 3, 7, "zz");
    f.prompts.fileAnswers = {path};
    f.page.ui.BtnWriteToFile->click();
    // The error stops the write before the rename, so both the count file and its backup keep
    // their earlier contents.
    EXPECT_EQ(f.prompts.messages, QStringList{"'0xzz' is not a valid integer value"});
    EXPECT_EQ(f.dir.read("COUNT/panel.cnt"), text);
    EXPECT_EQ(f.dir.read("COUNT/panel.BAK"), "old");

    // A file without the keys loads the defaults; cancelled dialogs do nothing.
    f.dir.write("COUNT/empty.cnt", "");
    f.prompts.fileAnswers = {f.dir.file("COUNT/empty.cnt")};
    f.page.ui.BtnLoadFromFile->click();
    // A file without keys loads defaults that show as 0B and 1C; then both dialogs get no answer
    // and add no message.
    EXPECT_EQ(f.row(mm, 1, 1, 2), (QStringList{"0B", "0B"}));
    EXPECT_EQ(f.cell(mm, 2, 10), "1C");
    f.page.ui.BtnLoadFromFile->click();
    f.page.ui.BtnWriteToFile->click();
    EXPECT_EQ(f.prompts.messages.size(), 1);
}

TEST(SbjPage, TextAndWorksheetExports)
{
    SbjPageFixture f(3, 2, 1);
    f.writeSbj("a.sbj", sbjImage([](TuneBlockA &a, TuneBlockB &b) {
                   a.setP1Byte(0, 0x3f);
                   a.setP3(2, 0x0200);
                   b.setM2(1, 0x0e);
               }));
    f.writeSbj("b.sbj", sbjImageWithCounts({1}));
    f.writeSbj("c.sbj", sbjImageWithCounts({2}));
    f.show();
    // With nothing listed no dialog is asked.
    f.prompts.fileAnswers = {f.dir.file("DEBUG/x")};
    f.page.ui.BtnWriteTxt->click();
    f.page.ui.BtnWriteExcel->click();
    EXPECT_EQ(f.prompts.fileAnswers.size(), 1);
    f.prompts.fileAnswers.clear();

    f.page.ui.actnSorted->trigger();
    f.page.ui.BtnListAll->click();
    f.dir.write("DEBUG/table.txt", "old");
    f.prompts.fileAnswers = {f.dir.file("DEBUG/table.txt")};
    f.page.ui.BtnWriteTxt->click();
    EXPECT_EQ(f.dir.read("DEBUG/table.BAK"), "old");
    const QList<QByteArray> lines = f.dir.read("DEBUG/table.txt").split('\n');
    // A header line, one line per listed image and the empty piece after the last CR LF.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[1].startsWith("1F      00      "));
    EXPECT_TRUE(lines[2].startsWith("01      00      "));
    EXPECT_TRUE(lines[3].startsWith("02      00      "));

    const QString book = f.dir.file("DEBUG/tune.xlsx");
    f.dir.write("DEBUG/tune.xlsx", "old book");
    f.prompts.fileAnswers = {book};
    f.page.ui.BtnWriteExcel->click();
    EXPECT_TRUE(f.prompts.messages.isEmpty());
    EXPECT_EQ(f.dir.read("DEBUG/tune.BAK"), "old book");
    const auto sheets = qvxtest::readXlsx(book);
    ASSERT_EQ(sheets.size(), 1);
    const auto &s = sheets[0];
    EXPECT_EQ(s.name, "Panel tune data");
    const QStringList labels{"X Ch0", "X Ch1", "X Ch2", "Y Ch0", "Y Ch1", "K Ch0"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(s.text(1, c + 2), labels[c]);
    EXPECT_EQ(s.text(2, 1), "Count");
    // The worksheet is built from the first listed image only: a.sbj's count 0x3f shows as 1F.
    EXPECT_EQ(s.text(2, 2), "1F"); // the first listed image only
    EXPECT_EQ(s.cells.at({2, 2}).align, "left");
    EXPECT_EQ(s.text(4, 4), "0512");
    EXPECT_EQ(s.text(10, 1), "Offset");
    EXPECT_EQ(s.text(12, 2), "0E");
    EXPECT_EQ(s.text(14, 1), "Baseline");
    EXPECT_EQ(s.text(16, 4), "0000");

    // A folder the operator chose: what a save killed there left goes when
    // it is written next, and the exports leave nothing of their own.
    f.dir.write("chosen/.tune.xlsx-0a1b2c.qvx-saving", "half a book");
    f.dir.write("chosen/.tune.xlsx-0a1b2c.qvx-temp/tmp.Ab3dEf7hIj", "");
    f.dir.write("chosen/tmp.Ab3dEf7hIj", "someone else's");
    f.prompts.fileAnswers = {f.dir.file("chosen/tune.xlsx"), f.dir.file("chosen/table.txt")};
    f.page.ui.BtnWriteExcel->click();
    f.page.ui.BtnWriteTxt->click();
    EXPECT_TRUE(f.prompts.messages.isEmpty());
    EXPECT_EQ(QDir(f.dir.file("chosen"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{"table.txt", "tmp.Ab3dEf7hIj", "tune.xlsx"}));
}

TEST(SbjPage, RewriteWritesTheM1AveragesOverTheCounts)
{
    // 12 + 8 + 0 = 20 channels, so 20 m1 averages are written over P1 bytes 0..19.
    SbjPageFixture f(12, 8, 0); // n = 20
    const QByteArray image = sbjImageWithCounts({1, 2, 3}, {4});
    f.writeSbj("d.sbj", image);
    f.writeSbj("short.sbj", image.left(SbjImage::Size - 1));
    f.show();
    auto *avg = f.page.ui.SGAverage;
    f.page.ui.BtnWriteFile->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"Average is empty"});
    for (int c = 0; c < 20; ++c) {
        f.setCell(avg, 1, c + 1, QString::asprintf("%02X", 0x10 + c));
        f.setCell(avg, 2, c + 1, "1F");
    }
    f.prompts.messages.clear();

    // A missing file is refused with the choose-a-file message, and a short one as invalid;
    // neither is renamed to .BAK.
    f.prompts.fileAnswers = {f.sbj("none.sbj"), f.sbj("short.sbj")};
    f.page.ui.BtnWriteFile->click();
    f.page.ui.BtnWriteFile->click();
    EXPECT_EQ(f.prompts.messages,
              (QStringList{"Choose one exist SBJ file, Old one will rename to .BAK",
                           f.sbj("short.sbj") + " is not a valid SBJ file"}));
    EXPECT_EQ(f.dir.read("SBJ/short.sbj").size(), SbjImage::Size - 1);
    EXPECT_FALSE(QFile::exists(f.sbj("short.BAK")));
    f.prompts.messages.clear();

    // An older backup is never the source: the chosen image is.
    f.writeSbj("d.BAK", "older");
    f.prompts.fileAnswers = {f.sbj("d.sbj")};
    f.page.ui.BtnWriteFile->click();
    EXPECT_TRUE(f.prompts.messages.isEmpty());
    EXPECT_EQ(f.dir.read("SBJ/d.BAK"), image);
    const QByteArray out = f.dir.read("SBJ/d.sbj");
    ASSERT_EQ(out.size(), image.size());
    QList<int> changed;
    for (int i = 0; i < image.size(); ++i) {
        if (out[i] != image[i])
            changed << i;
    }
    // Only the 20 P1 bytes change; the m2 row of "1F" values and channel 4's m2 flag are not
    // written anywhere.
    EXPECT_EQ(changed.size(), 20);
    EXPECT_EQ(changed.first(), SbjImage::BlockAAt + TuneAt::P1);
    EXPECT_EQ(changed.last(), SbjImage::BlockAAt + TuneAt::P1 + 19);
    EXPECT_EQ(uint8_t(out[SbjImage::BlockAAt + TuneAt::P1 + 19]), 0x10 + 19);

    // A cell that is no number leaves the image as it is.
    f.setCell(avg, 1, 20, "x");
    f.prompts.fileAnswers = {f.sbj("d.sbj")};
    f.page.ui.BtnWriteFile->click();
    EXPECT_EQ(f.prompts.messages, QStringList{"'0xx' is not a valid integer value"});
    EXPECT_EQ(f.dir.read("SBJ/d.sbj"), out);
    EXPECT_EQ(f.dir.read("SBJ/d.BAK"), image);
}

// A profile change to a narrower panel and back: the averages of the hidden
// channels are still there, and the ranges are set from them.
TEST(SbjPage, ANarrowerPanelKeepsTheTextsOfTheColumnsItHides)
{
    // A 20 × 12 × 0 panel gives 32 channels; P1 = c % 24 + 6 makes channel 31 read 7 + 6 = 13
    // (0x0D).
    SbjPageFixture f(20, 12, 0); // n = 32
    f.writeSbj("a.sbj", sbjImage([](TuneBlockA &a, TuneBlockB &) {
        for (int c = 0; c < 32; ++c)
            a.setP1Byte(c, uint8_t(c % 24 + 6));
    }));
    f.listAll();
    f.page.ui.BtnGetAverage->click();
    auto *avg = f.page.ui.SGAverage;
    ASSERT_EQ(f.cell(avg, 1, 32), "0D");

    // On a 12 × 8 × 4 panel there are 24 channels, so the average grid has 25 columns and the
    // source grid's last channel header is k3.
    f.page.PageShow({f.sbj(), {}, {}}, 12, 8, 4); // n = 24
    EXPECT_EQ(f.columns(avg), 25);
    EXPECT_EQ(f.cell(f.page.ui.SGSource, 0, 25), "k3");
    f.show();
    EXPECT_EQ(f.columns(avg), 33);
    // Channels 28..31 keep their averages 10..13 (0A..0D) while the narrower panel hides them.
    EXPECT_EQ(f.row(avg, 1, 29, 4), (QStringList{"0A", "0B", "0C", "0D"}));
    EXPECT_EQ(f.cell(avg, 0, 32), "y11");
    EXPECT_EQ(f.cell(f.page.ui.SGSource, 1, 33), "0D");

    f.page.ui.BtnSetRange->click();
    EXPECT_TRUE(f.prompts.messages.isEmpty()) << f.prompts.messages.join('\n').toStdString();
    // Channel 31's m1 max is 0x0D + 3 = 0x10, set from a hidden average.
    EXPECT_EQ(f.cell(f.page.ui.SGMinMax, 2, 32), "10");

    // The grid formats its counts from the records when shown: listed on the
    // narrower panel, the wider one shows every channel of them.
    f.page.ui.BtnClearResult->click();
    // Listing is done while the narrow panel is shown; widening afterwards still shows channels
    // 28..31 from the records.
    f.page.PageShow({f.sbj(), {}, {}}, 12, 8, 4);
    f.page.ui.BtnListAll->click();
    f.show();
    EXPECT_EQ(f.row(f.page.ui.SGSource, 1, 0, 1), QStringList{"a.sbj"});
    EXPECT_EQ(f.row(f.page.ui.SGSource, 1, 30, 4), (QStringList{"0A", "0B", "0C", "0D"}));
}

// Scrolled right, each grid still shows its row labels at its left edge.
TEST(SbjPage, RowLabelsStayInViewWhenAGridIsScrolledRight)
{
    SbjPageFixture f(20, 12, 0);
    f.writeSbj("a.sbj", sbjImageWithCounts({1}));
    f.listAll();
    f.page.ui.BtnGetAverage->click();
    f.page.show();
    const std::pair<QTableView *, QString> grids[] = {
        {f.page.ui.SGSource, "a.sbj"}, {f.page.ui.SGAverage, "M1 Avg"}, {f.page.ui.SGMinMax, "M1 Min"}};
    for (const auto &[grid, label] : grids) {
        SCOPED_TRACE(grid->objectName().toStdString());
        QScrollBar *bar = grid->horizontalScrollBar();
        // The scroll bar gets a maximum only after layout, so events are processed until it does.
        ASSERT_TRUE(qvxtest::waitFor([&] {
            QCoreApplication::processEvents();
            return bar->maximum() > 0;
        }));
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        // The middle of row 1, a few pixels in from the left edge.
        const QPoint at(grid->frameWidth() + 4,
                        grid->frameWidth() + grid->rowViewportPosition(1) + grid->rowHeight(1) / 2);
        // The widget under the point is a view placed over the grid; looking up its index at that
        // point must give the row's label.
        QWidget *shown = grid->childAt(at);
        ASSERT_TRUE(shown);
        auto *view = qobject_cast<QAbstractItemView *>(shown->parentWidget());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->indexAt(shown->mapFrom(grid, at)).data().toString(), label);
    }
}

// A name typed without an extension gets the one of the dialog's filter.
TEST(SbjPage, ATypedNameWithoutExtensionGetsTheFiltersOne)
{
    // Qt's own file dialog, not the platform one, so its name field can be found and typed into.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    SbjPageFixture f(3, 2, 1);
    platform::DialogPrompts dialogs(&f.page);
    f.page.setPrompts(&dialogs);
    f.show();
    for (int c = 1; c <= 6; ++c) {
        for (int r = 1; r <= 4; ++r)
            f.setCell(f.page.ui.SGMinMax, r, c, "10");
    }
    // The operator types "counts" into the save dialog and presses Enter.
    QTimer typist;
    int ticks = 0;
    // Runs inside the modal dialog's event loop while the click below blocks, and waits until the
    // name field is visible.
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *name = dialog ? dialog->findChild<QLineEdit *>("fileNameEdit") : nullptr;
        // 3000 ticks of 20 ms is a minute; the dialog is then rejected so the test fails instead
        // of blocking.
        if (++ticks > 3000 && dialog) { // a minute: give up rather than hang
            typist.stop();
            dialog->reject();
            return;
        }
        if (!name || !name->isVisible())
            return;
        typist.stop();
        QTest::keyClicks(name, "counts");
        QTest::keyClick(name, Qt::Key_Return);
    });
    typist.start(20);
    f.page.ui.BtnWriteToFile->click();
    // The dialog opens in the COUNT folder, and the typed name gains the filter's .cnt extension.
    EXPECT_TRUE(QFile::exists(f.dir.file("COUNT/counts.cnt")));
    EXPECT_FALSE(QFile::exists(f.dir.file("COUNT/counts")));
}
