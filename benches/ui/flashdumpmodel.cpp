/*
 * A table model over the flash dump grid. Each view cell is offset by one row and one column into
 * the FlashGrid, so grid row 0 and column 0 become the view's headers. Cells show the bytes last
 * passed to show, coloured by flash area, on rows of alternating shades. Header texts stay empty
 * until showHeaders is called.
 */
#include "benches/ui/flashdumpmodel.h"

#include <QColor>

using namespace qvx::benches;

namespace {
// Other returns an invalid colour, so data gives no foreground and the view's default text colour
// applies.
QColor areaColour(FlashArea area)
{
    switch (area) {
    case FlashArea::Channel:
        return QColor(255, 0, 0);
    case FlashArea::Count:
        return QColor(0, 128, 0);
    case FlashArea::Offset:
        return QColor(0, 0, 255);
    case FlashArea::Baseline:
        return QColor(128, 0, 0);
    case FlashArea::Other:
        break;
    }
    return {};
}
} // namespace

int FlashDumpModel::rowCount(const QModelIndex &parent) const
{
    // One less than the grid, because grid row 0 serves as the horizontal header.
    return parent.isValid() ? 0 : FlashGrid::Rows - 1;
}

int FlashDumpModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FlashGrid::Columns - 1;
}

QColor FlashDumpModel::rowBrush(int gridRow)
{
    return gridRow % 2 ? QColor(255, 243, 247) : QColor(247, 227, 239);
}

QVariant FlashDumpModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The address can be negative for cells that hold no flash byte; the display branch checks for
    // this before indexing.
    const int address = FlashGrid::address(index.row() + 1, index.column() + 1);
    switch (role) {
    case Qt::DisplayRole:
        if (m_shown && address >= 0)
            return FlashGrid::byteText((*m_shown)[size_t(address)]);
        return {};
    case Qt::BackgroundRole:
        return rowBrush(index.row() + 1);
    case Qt::ForegroundRole:
        if (const QColor c = areaColour(flashAreaAt(address)); c.isValid())
            return c;
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant FlashDumpModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Horizontal section s is grid cell (0, s + 1) and vertical section s is (s + 1, 0), the same
    // offset that data uses.
    const int row = orientation == Qt::Horizontal ? 0 : section + 1;
    const int column = orientation == Qt::Horizontal ? section + 1 : 0;
    switch (role) {
    case Qt::DisplayRole:
        return m_headers ? FlashGrid::headerText(row, column) : QString();
    case Qt::BackgroundRole:
        return rowBrush(row);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

void FlashDumpModel::showHeaders()
{
    m_headers = true;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

void FlashDumpModel::show(const FlashBytes &bytes)
{
    m_shown = bytes;
    // Only the display role is signalled, because the background and foreground depend on
    // position, not on the bytes.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}
