/*
 * Serves the SBJ Analyze grids from two table models that share one base. SbjGridModel answers the
 * alignment and colour roles through the colours callback, and grows or shrinks columns at the end
 * with matching notifications. TextGridModel holds a fixed row-major block of texts and shows a
 * leading slice of its columns. SbjSourceModel shares its record list with the page and formats
 * each record only when a view asks, with labels in row 0, one row per record and a spare last
 * row. The page must append records to that list before it passes the matching rows to appendRows.
 */
#include "benches/ui/sbjgridmodel.h"

#include "profiles/panelprofile.h"

#include <algorithm>
#include <array>

using namespace qvx::benches;

namespace {

// "00".."FF", made once and shared by every cell that shows one.
const QString &hexText(uint8_t v)
{
    // Built on the first call and kept from then on, so formatting a cell costs a lookup instead
    // of a new string.
    static const auto texts = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = hex2(i);
        return t;
    }();
    return texts[v];
}

} // namespace

QVariant SbjGridModel::styleRole(int row, int col, int role) const
{
    // Alignment is answered for every cell, whether or not a colours callback is set.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // With no callback, or for any other role, the view falls back to its own defaults.
    if (!colours || (role != Qt::BackgroundRole && role != Qt::ForegroundRole))
        return {};
    const GridCellColours c = colours(row, col);
    if (role == Qt::ForegroundRole)
        return c.text;
    // An unset brush gives an empty variant, so the view paints its normal background.
    return c.brush ? QVariant(*c.brush) : QVariant();
}

void SbjGridModel::resizeColumns(int before, int after, const std::function<void()> &apply)
{
    if (after > before) {
        // For example, before 3 and after 5 announces columns 3 to 4 as inserted; before 5 and
        // after 3 announces columns 3 to 4 as removed; equal counts run apply and send no signal.
        beginInsertColumns({}, before, after - 1);
        apply();
        endInsertColumns();
    } else if (after < before) {
        beginRemoveColumns({}, after, before - 1);
        apply();
        endRemoveColumns();
    } else {
        apply();
    }
}

TextGridModel::TextGridModel(int rows, int maxColumns, QObject *parent)
    : SbjGridModel(parent), m_rows(rows), m_maxColumns(maxColumns)
{
    // Every cell starts empty, and m_shown starts at 0, so no columns show until setShownColumns
    // is called.
    m_texts.resize(qsizetype(rows) * maxColumns);
}

int TextGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TextGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QString TextGridModel::cell(int row, int col) const
{
    // The bounds check uses maxColumns, not the shown count, so hidden columns can still be read
    // and written. Row 2, column 3 of a grid 17 wide is element 2*17+3 = 37.
    if (row < 0 || row >= m_rows || col < 0 || col >= m_maxColumns)
        return {};
    return m_texts[qsizetype(row) * m_maxColumns + col];
}

void TextGridModel::setCell(int row, int col, const QString &text)
{
    if (row < 0 || row >= m_rows || col < 0 || col >= m_maxColumns)
        return;
    m_texts[qsizetype(row) * m_maxColumns + col] = text;
    // A hidden column changes silently; the view reads its text when the column is inserted.
    if (col < m_shown)
        emit dataChanged(index(row, col), index(row, col));
}

QVariant TextGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cell(index.row(), index.column());
    return styleRole(index.row(), index.column(), role);
}

bool TextGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setCell(index.row(), index.column(), value.toString());
    return true;
}

Qt::ItemFlags TextGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = SbjGridModel::flags(index);
    // The label row and column are fixed.
    if (index.isValid() && index.row() > 0 && index.column() > 0)
        f |= Qt::ItemIsEditable;
    return f;
}

void TextGridModel::setShownColumns(int columns)
{
    // Asking for 20 columns of a grid 17 wide shows 17; a negative count shows none.
    columns = std::clamp(columns, 0, m_maxColumns);
    resizeColumns(m_shown, columns, [&] { m_shown = columns; });
}

SbjSourceModel::SbjSourceModel(QList<SBJ_DATA> &list, QObject *parent)
    : SbjGridModel(parent), m_list(list)
{
}

int SbjSourceModel::rowCount(const QModelIndex &parent) const
{
    // The label row and the spare row are always there, so with no records the model still has two
    // rows.
    return parent.isValid() ? 0 : int(m_rows.size()) + 2;
}

int SbjSourceModel::columnCount(const QModelIndex &parent) const
{
    // There are no columns until setChannels has run once; after that, file name and version come
    // before one column per channel.
    return parent.isValid() || !m_laidOut ? 0 : int(m_names.size()) + 2;
}

QString SbjSourceModel::cell(int row, int col) const
{
    if (col < 0 || col >= columnCount())
        return {};
    if (row == 0) {
        if (col == 0)
            return QStringLiteral("File Name");
        return col == 1 ? QStringLiteral("Version") : m_names[col - 2];
    }
    // The spare row, and any row past it, stays blank.
    if (row < 1 || row > m_rows.size())
        return {};
    const Row &r = m_rows[row - 1];
    if (col == 0)
        return r.caption;
    if (col == 1)
        return SbjVersionText(r.revision);
    // Record row r reads m_list[r-1], just as it reads m_rows[r-1]. This depends on appendRows
    // keeping the two lists the same length.
    return hexText(m_list[row - 1].count(col - 2));
}

QVariant SbjSourceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    return styleRole(index.row(), index.column(), role);
}

void SbjSourceModel::setChannels(const PanelChannels &panel)
{
    QStringList names;
    for (int c = 0; c < panel.count(); ++c)
        names << qvx::profiles::channelName(c, panel.X, panel.Y);
    // The first call grows from zero columns and also sets m_laidOut inside apply, so columnCount
    // changes only between the notifications.
    resizeColumns(columnCount(), int(names.size()) + 2, [&] {
        m_names = names;
        m_laidOut = true;
    });
    // When the count stays the same no columns are inserted, so the label row is refreshed here.
    emit dataChanged(index(0, 0), index(0, columnCount() - 1));
}

void SbjSourceModel::appendRows(QList<Row> rows)
{
    // The page must already have appended exactly these records to the shared list.
    Q_ASSERT(m_rows.size() + rows.size() == m_list.size());
    if (rows.isEmpty())
        return;
    // New rows go in before the spare row.
    const int first = int(m_rows.size()) + 1;
    // With 3 rows, records sit at rows 1 to 3 and the spare row at 4. Two new rows go in at 4 to
    // 5, and the spare row moves to 6.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    // Moving into an empty list takes the rows without copying them.
    if (m_rows.isEmpty())
        m_rows = std::move(rows);
    else
        m_rows.append(std::move(rows));
    endInsertRows();
}

void SbjSourceModel::clear()
{
    if (m_rows.isEmpty())
        return;
    // Only record rows are removed; the label and spare rows stay. The shared list is emptied too,
    // so the page's records go with the rows.
    beginRemoveRows({}, 1, int(m_rows.size()));
    m_list.clear();
    m_rows.clear();
    endRemoveRows();
}
