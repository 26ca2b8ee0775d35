/*
 * Handles the SBJ Analyze page. It shows a tree of the SBJ folder's entries, a source grid of
 * images read into SbjList, an average grid and a min/max grid, and writes files from them. The
 * source model shares SbjList with the page, so records go into the list before their rows go to
 * the model; CountRange holds the ranges behind the min/max grid. PageShow must run first, since
 * it sets the folders and panel, lists the folder and lays out the grids. Every button runs inside
 * guarded, and without prompts the page shows no messages and opens no dialogs.
 */
#include "benches/ui/tsbjpage.h"

#include "moduledata/sbjimage.h"
#include "platform/backupfile.h"
#include "platform/error.h"
#include "platform/numtext.h"
#include "platform/prefault.h"
#include "platform/prompts.h"
#include "platform/scratchfile.h"
#include "platform/xlsx/xlsxworkbook.h"
#include "profiles/panelprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>

using namespace qvx;
using namespace qvx::benches;
using namespace qvx::platform;

namespace {

// Background of even record rows; odd rows are white.
const QColor kRowBlue(64, 177, 221);

// A string grid look: no headers of Qt's own, row 0 and column 0 carry them.
void gridLook(QTableView *g, QAbstractItemModel *model, int colWidth, int rowHeight)
{
    g->setModel(model);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->horizontalHeader()->setDefaultSectionSize(colWidth);
    // The minimum is set before the default, so the default height is not held up by a larger
    // minimum.
    g->verticalHeader()->setMinimumSectionSize(rowHeight);
    g->verticalHeader()->setDefaultSectionSize(rowHeight);
}

QString sizeText(const QFileInfo &info)
{
    // Sizes round up to whole kilobytes: 1 byte and 1024 bytes show "1 KB", 1025 bytes "2 KB", and
    // an empty file "0 KB". Folders show no size.
    return info.isDir() ? QString() : QString::number((info.size() + 1023) / 1024) + " KB";
}

QString typeText(const QFileInfo &info)
{
    if (info.isDir())
        return QStringLiteral("Folder");
    // For example, "a.bin" gives "BIN File".
    return info.suffix().isEmpty() ? QStringLiteral("File")
                                   : info.suffix().toUpper() + QStringLiteral(" File");
}

} // namespace

TSBJPage::TSBJPage(QWidget *parent)
    : QWidget(parent), m_source(new SbjSourceModel(SbjList, this)),
      m_average(new TextGridModel(3, SBJ_DATA::Channels + 1, this)),
      m_minMax(new TextGridModel(5, SBJ_DATA::Channels + 1, this)),
      m_workbooks(std::make_unique<XlsxWorkbookWriter>())
{
    ui.setupUi(this);
    ui.BtnSort->setDefaultAction(ui.actnSorted);
    // Colour requests from each grid go to the page's own draw functions.
    m_source->colours = [this](int r, int c) { return SGSourceDrawCell(r, c); };
    m_average->colours = [this](int r, int c) { return SGAverageDrawCell(r, c); };
    m_minMax->colours = [this](int r, int c) { return SGMinMaxDrawCell(r, c); };
    // Channel columns wide enough for "x10" and "FF" at the desktop's font.
    gridLook(ui.SGSource, m_source, 32, 16);
    gridLook(ui.SGAverage, m_average, 32, 18);
    gridLook(ui.SGMinMax, m_minMax, 32, 18);

    // Each button runs its handler inside guarded, so an exception becomes a message.
    const auto bind = [this](QPushButton *b, void (TSBJPage::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    bind(ui.BtnListAll, &TSBJPage::BtnListAllClick);
    bind(ui.BtnListSelect, &TSBJPage::BtnListSelectClick);
    bind(ui.BtnClearResult, &TSBJPage::BtnClearResultClick);
    bind(ui.BtnGetAverage, &TSBJPage::BtnGetAverageClick);
    bind(ui.BtnDeleteAll, &TSBJPage::BtnDeleteAllClick);
    bind(ui.BtnDeleteSelect, &TSBJPage::BtnDeleteSelectClick);
    bind(ui.BtnApplyMinMax, &TSBJPage::BtnApplyMinMaxClick);
    bind(ui.BtnSetRange, &TSBJPage::BtnSetRangeClick);
    bind(ui.BtnLoadFromFile, &TSBJPage::BtnLoadFromFileClick);
    bind(ui.BtnWriteToFile, &TSBJPage::BtnWriteToFileClick);
    bind(ui.BtnWriteTxt, &TSBJPage::BtnWriteTxtClick);
    bind(ui.BtnWriteExcel, &TSBJPage::BtnWriteExcelClick);
    bind(ui.BtnWriteFile, &TSBJPage::BtnWriteFileClick);
    connect(ui.actnSorted, &QAction::triggered, this,
            [this] { guarded([&] { actnSortedExecute(); }); });
}

TSBJPage::~TSBJPage() = default;

void TSBJPage::setWorkbookWriter(std::unique_ptr<WorkbookWriter> writer)
{
    m_workbooks = std::move(writer);
}

void TSBJPage::guarded(const std::function<void()> &body) const
{
    try {
        body();
    } catch (...) {
        message(exceptionText(std::current_exception()));
    }
}

void TSBJPage::message(const QString &text) const
{
    // Without prompts, messages are dropped.
    if (m_prompts)
        m_prompts->message(text);
}

QString TSBJPage::savePath(const QString &dir, const QString &filter) const
{
    // With no prompts the path is empty, just as after a cancel, so callers stop.
    const QString path = m_prompts ? m_prompts->saveFile(QString(), dir, filter) : QString();
    // The folder may be any: what a save killed there left goes when it is
    // written next.
    if (!path.isEmpty())
        platform::removeScratchLeftovers(QFileInfo(path).absolutePath());
    return path;
}

void TSBJPage::messageIfAny(const QString &text) const
{
    if (!text.isEmpty())
        message(text);
}

void TSBJPage::PageShow(const SbjFolders &folders, int xch, int ych, int kch)
{
    m_folders = folders;
    // The panel is clamped before anything reads its channel counts.
    m_panel = PanelChannels::clamped(xch, ych, kch);
    setSbjRoot(folders.SbjDir);
    prepareGrids();
}

void TSBJPage::setSbjRoot(const QString &sbjDir)
{
    m_folders.SbjDir = sbjDir;
    auto *view = ui.SBJSource;
    // Read now, not in the background, so that a list right after showing
    // finds every file.
    view->setSortingEnabled(false);
    view->clear();
    if (!sbjDir.isEmpty()) {
        // Unsorted keeps the folder's own order of entries.
        const QFileInfoList entries = QDir(sbjDir).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &e : entries)
            new QTreeWidgetItem(view, {e.fileName(), sizeText(e), typeText(e)});
    }
    view->setColumnWidth(0, 200);
    view->setColumnWidth(1, 50);
    view->setColumnWidth(2, 70);
    // Sorting is off after a reload, so this unchecks the Sorted action to match.
    actnSortedUpdate();
}

void TSBJPage::actnSortedExecute()
{
    // Turning sorting off cannot restore the folder's order in place, so the other branch reads
    // the folder again.
    if (ui.actnSorted->isChecked()) {
        ui.SBJSource->setSortingEnabled(true);
        ui.SBJSource->sortByColumn(0, Qt::AscendingOrder);
    } else {
        // Back to the folder's own order.
        setSbjRoot(m_folders.SbjDir);
    }
}

void TSBJPage::actnSortedUpdate()
{
    ui.actnSorted->setChecked(ui.SBJSource->isSortingEnabled());
}

void TSBJPage::prepareGrids()
{
    const int n = channels();
    // This runs first because the labels copied below come from the source model's row 0, and its
    // columns must exist before their widths are set.
    m_source->setChannels(m_panel);
    auto *src = ui.SGSource;
    src->setColumnWidth(0, 160);
    src->setColumnWidth(1, 72); // a revision may take ten digits and a sign

    // Texts of columns a narrower panel hides stay for a wider one.
    m_average->setShownColumns(n + 1);
    ui.SGAverage->setColumnWidth(0, 56);
    m_average->setCell(1, 0, QStringLiteral("M1 Avg"));
    m_average->setCell(2, 0, QStringLiteral("M2 Avg"));

    m_minMax->setShownColumns(n + 1);
    ui.SGMinMax->setColumnWidth(0, 56);
    const char *rows[] = {"M1 Min", "M1 Max", "M2 Min", "M2 Max"};
    for (int r = 0; r < 4; ++r)
        m_minMax->setCell(r + 1, 0, QString::fromLatin1(rows[r]));

    // Small-grid column c+1 takes its label from source column c+2, which follows the file name
    // and version columns.
    for (int c = 0; c < n; ++c) {
        const QString name = m_source->cell(0, c + 2);
        m_average->setCell(0, c + 1, name);
        m_minMax->setCell(0, c + 1, name);
    }
}

QList<QTreeWidgetItem *> TSBJPage::allItems() const
{
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < ui.SBJSource->topLevelItemCount(); ++i)
        items << ui.SBJSource->topLevelItem(i);
    return items;
}

QString TSBJPage::itemPath(const QTreeWidgetItem *item) const
{
    // Entries are looked up in the folder the tree was last read from.
    return m_folders.SbjDir + QLatin1Char('/') + item->text(0);
}

void TSBJPage::listItems(const QList<QTreeWidgetItem *> &items)
{
    // Each record is read straight into its place in the list, which grows
    // once: over thousands of images, growing the list and copying records
    // cost more than reading the files.
    SbjList.reserve(SbjList.size() + items.size());
    platform::prefault(SbjList.data() + SbjList.size(),
                       size_t(items.size()) * sizeof(SBJ_DATA));
    QList<SbjSourceModel::Row> rows;
    rows.reserve(items.size());
    std::optional<int32_t> revision;
    for (const QTreeWidgetItem *item : items) {
        const QString caption = item->text(0);
        // A refused file gets a message and no row.
        if (!AppendSbjFile(itemPath(item), SbjList, revision)) {
            message(caption + QStringLiteral(" is not a valid SBJ file"));
            continue;
        }
        rows.append({caption, revision});
    }
    // The grid takes the rows at once: a view asks for what it shows only.
    m_source->appendRows(std::move(rows));
    // SbjRowCount follows the list's size, and the draw code reads it.
    SbjRowCount = int(SbjList.size());
}

void TSBJPage::BtnListAllClick()
{
    listItems(allItems());
}

void TSBJPage::BtnListSelectClick()
{
    // In the order the list shows them, not the order they were picked.
    QList<QTreeWidgetItem *> picked;
    for (QTreeWidgetItem *item : allItems()) {
        if (item->isSelected())
            picked << item;
    }
    listItems(picked);
}

void TSBJPage::BtnClearResultClick()
{
    // Clearing the model also empties SbjList, so the count goes back to zero.
    m_source->clear();
    SbjRowCount = 0;
}

void TSBJPage::BtnGetAverageClick()
{
    // An empty list leaves the averages as they were.
    if (SbjList.isEmpty())
        return;
    const CountAverages a = CalculateAverage(SbjList);
    for (int c = 0; c < channels(); ++c) {
        // Only the low five bits are shown, so an average of 0x25 shows as 05. Only the shown
        // channels are filled.
        m_average->setCell(1, c + 1, hex2(a.m1[size_t(c)] & 0x1f));
        m_average->setCell(2, c + 1, hex2(a.m2[size_t(c)] & 0x1f));
    }
}

void TSBJPage::deleteItems(const QList<QTreeWidgetItem *> &items, const QString &caption)
{
    // Without prompts, nothing is deleted.
    if (!m_prompts ||
        m_prompts->confirm(QStringLiteral("Are you sure?"), caption) != Prompts::Answer::Yes)
        return;
    // A folder or a file that will not go is passed over; the list shows what is left.
    for (const QTreeWidgetItem *item : items)
        QFile::remove(itemPath(item));
    // Reloading drops the removed entries from the tree.
    setSbjRoot(m_folders.SbjDir);
}

void TSBJPage::BtnDeleteAllClick()
{
    deleteItems(allItems(), QStringLiteral("Delete all sbj file"));
}

void TSBJPage::BtnDeleteSelectClick()
{
    deleteItems(ui.SBJSource->selectedItems(), QStringLiteral("Delete selected sbj file"));
}

TSBJPage::CellColours TSBJPage::SGSourceDrawCell(int row, int col) const
{
    CellColours colours{std::nullopt, ui.SGSource->palette().color(QPalette::Text)};
    // Only record rows are coloured. With 3 records rowCount is 5, so rows 1 to 3 are coloured,
    // while label row 0 and spare row 4 keep the grid's look.
    if (row < 1 || row > m_source->rowCount() - 2)
        return colours;
    colours.brush = row % 2 == 0 ? kRowBlue : QColor(Qt::white);
    const int c = col - 2;
    // Channel columns start at 2, and a count flagged by isM2 shows in red.
    if (SbjRowCount > 0 && c >= 0 && c < SBJ_DATA::Channels && row <= SbjList.size() &&
        SbjList[row - 1].isM2(c))
        colours.text = Qt::red;
    return colours;
}

TSBJPage::CellColours TSBJPage::SGAverageDrawCell(int row, int col) const
{
    CellColours colours{std::nullopt, palette().color(QPalette::Text)};
    // The labels in row 0 and column 0 keep no brush.
    if (row >= 1 && col >= 1)
        colours.brush = row % 2 == 0 ? kRowBlue : QColor(Qt::white);
    return colours;
}

void TSBJPage::BtnApplyMinMaxClick()
{
    // An empty first average cell is taken to mean that no averages have been computed.
    if (m_average->cell(1, 1).isEmpty()) {
        message(QStringLiteral("Average is empty"));
        return;
    }
    for (int c = 0; c < channels(); ++c) {
        const QString m1 = m_average->cell(1, c + 1);
        const QString m2 = m_average->cell(2, c + 1);
        // Each average becomes both the minimum and the maximum of its range.
        m_minMax->setCell(1, c + 1, m1);
        m_minMax->setCell(2, c + 1, m1);
        m_minMax->setCell(3, c + 1, m2);
        m_minMax->setCell(4, c + 1, m2);
    }
}

namespace {
// The four tables of a count range in the rows of the min/max grid.
std::array<std::array<uint8_t, moduledata::CountRange::Channels> *, 4>
rangeRows(moduledata::CountRange &r)
{
    // In the order of min/max grid rows 1 to 4.
    return {&r.m1_min, &r.m1_max, &r.m2_min, &r.m2_max};
}
} // namespace

void TSBJPage::BtnSetRangeClick()
{
    if (m_average->cell(1, 1).isEmpty()) {
        message(QStringLiteral("Average is empty"));
        return;
    }
    for (int c = 0; c < channels(); ++c) {
        const int32_t a1 = parseHexCell(m_average->cell(1, c + 1));
        const int32_t a2 = parseHexCell(m_average->cell(2, c + 1));
        const int32_t minRange = parseInt(ui.EdtMinRange->text());
        const int32_t maxRange = parseInt(ui.EdtMaxRange->text());
        const CountPair m1 = RangeAround(a1, minRange, maxRange);
        const CountPair m2 = RangeAround(a2, minRange, maxRange);
        const auto i = size_t(c);
        // The ranges are stored in CountRange first and then shown in hex below.
        CountRange.m1_min[i] = m1.min;
        CountRange.m1_max[i] = m1.max;
        CountRange.m2_min[i] = m2.min;
        CountRange.m2_max[i] = m2.max;
    }
    const auto rows = rangeRows(CountRange);
    for (int c = 0; c < channels(); ++c) {
        for (int r = 0; r < 4; ++r)
            m_minMax->setCell(r + 1, c + 1, hex2((*rows[size_t(r)])[size_t(c)]));
    }
}

void TSBJPage::BtnLoadFromFileClick()
{
    if (!m_prompts)
        return;
    const QString path = m_prompts->openFile(QString(), m_folders.CountDir,
                                             QStringLiteral("Count data files (*.cnt *.CNT)"));
    if (path.isEmpty())
        return;
    moduledata::CountRange loaded;
    // A file that cannot be read leaves CountRange and the grid unchanged.
    if (!moduledata::LoadCountRange(path, loaded)) {
        message(QStringLiteral("Cannot read %1").arg(path));
        return;
    }
    const auto from = rangeRows(loaded);
    const auto to = rangeRows(CountRange);
    // Only the shown channels are copied; CountRange keeps its other values.
    for (int c = 0; c < channels(); ++c) {
        for (size_t r = 0; r < 4; ++r) {
            (*to[r])[size_t(c)] = (*from[r])[size_t(c)];
            m_minMax->setCell(int(r) + 1, c + 1, hex2((*from[r])[size_t(c)]));
        }
    }
}

void TSBJPage::BtnWriteToFileClick()
{
    if (m_minMax->cell(1, 1).isEmpty()) {
        message(QStringLiteral("Min && Max is empty"));
        return;
    }
    const QString path = savePath(m_folders.CountDir, QStringLiteral("COUNT files (*.cnt *.CNT)"));
    if (path.isEmpty())
        return;
    // Every cell is read before the old file is touched: a bad one stops here.
    const auto rows = rangeRows(CountRange);
    for (int c = 0; c < channels(); ++c) {
        for (size_t r = 0; r < 4; ++r)
            (*rows[r])[size_t(c)] = uint8_t(parseHexCell(m_minMax->cell(int(r) + 1, c + 1)));
    }
    // Only the first channels() channels go into the file. writeWithBackup returns an error text,
    // which is empty when the write succeeds.
    const QString error =
        writeWithBackup(path, moduledata::CountRangeFileBytes(CountRange, channels()));
    messageIfAny(error);
}

void TSBJPage::BtnWriteTxtClick()
{
    if (SbjList.isEmpty())
        return;
    const QString path = savePath(m_folders.DebugDir, QStringLiteral("Text files (*.txt *.TXT)"));
    if (path.isEmpty())
        return;
    const QString error = writeWithBackup(path, SbjTextTable(SbjList));
    messageIfAny(error);
}

void TSBJPage::BtnWriteExcelClick()
{
    if (SbjList.isEmpty())
        return;
    const QString path =
        savePath(m_folders.DebugDir, QStringLiteral("Excle files (*.xlsx *.XLSX)"));
    if (path.isEmpty())
        return;
    // The workbook is built from the first record only.
    const Workbook book = TuneDataWorkbook(SbjList.first(), m_panel);
    // The old file is backed up first, and a failed backup skips the save.
    QString error = keepBackup(path);
    if (error.isEmpty()) {
        if (const QString why = m_workbooks->save(book, path); !why.isEmpty())
            error = QStringLiteral("Cannot write %1: %2").arg(path, why);
    }
    messageIfAny(error);
}

void TSBJPage::BtnWriteFileClick()
{
    if (m_average->cell(1, 1).isEmpty()) {
        message(QStringLiteral("Average is empty"));
        return;
    }
    const QString path = savePath(m_folders.SbjDir, QStringLiteral("SBJ files (*.sbj *.SBJ)"));
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        message(QStringLiteral("Choose one exist SBJ file, Old one will rename to .BAK"));
        return;
    }
    // The image and the averages are read first; the file keeps its name and
    // bytes when either is refused.
    QByteArray image;
    QFile file(path);
    // A folder, or a file shorter than SbjImage::Size, is refused before anything is written.
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
        image = file.read(moduledata::SbjImage::Size);
    file.close();
    if (image.size() < moduledata::SbjImage::Size) {
        message(path + QStringLiteral(" is not a valid SBJ file"));
        return;
    }
    QList<uint8_t> counts;
    // Only the M1 averages are written back into the image.
    for (int c = 0; c < channels(); ++c)
        counts << uint8_t(parseHexCell(m_average->cell(1, c + 1)));
    const QString error = writeWithBackup(path, RewriteCounts(image, counts));
    messageIfAny(error);
}
