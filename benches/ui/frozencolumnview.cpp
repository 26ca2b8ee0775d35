/*
 * A table view that keeps its first column fixed while the rest scrolls sideways. It does this
 * with a child table laid over the viewport that shows only column 0. Both tables share one model
 * and one selection model. Column 0's width and the row heights are copied to the overlay, and the
 * vertical scroll positions are mirrored both ways. placeFrozen lays the overlay out again
 * whenever the size, the geometry or the model's columns change.
 */
#include "benches/ui/frozencolumnview.h"

#include <QHeaderView>
#include <QScrollBar>

FrozenColumnView::FrozenColumnView(QWidget *parent)
    : QTableView(parent), m_frozen(new QTableView(this))
{
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setEditTriggers(NoEditTriggers);
    // Putting the viewport under the overlay makes the frozen column paint above the scrolling
    // cells.
    viewport()->stackUnder(m_frozen);

    // Only column 0's width matters, because the overlay shows no other column.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                if (column == 0) {
                    m_frozen->setColumnWidth(0, size);
                    placeFrozen();
                }
            });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { m_frozen->setRowHeight(row, size); });
    // The two connections mirror each other. setValue emits nothing when the value is unchanged,
    // so the mirroring does not loop.
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
}

void FrozenColumnView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    m_frozen->setModel(model);
    // This must follow setModel, which replaces the table's selection model. Sharing it keeps the
    // selection the same in both tables.
    m_frozen->setSelectionModel(selectionModel());
    if (model) {
        for (auto signal : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
            connect(model, signal, this, &FrozenColumnView::showFirstColumnOnly);
        connect(model, &QAbstractItemModel::modelReset, this,
                &FrozenColumnView::showFirstColumnOnly);
        connect(model, &QAbstractItemModel::layoutChanged, this,
                &FrozenColumnView::showFirstColumnOnly);
    }
    showFirstColumnOnly();
}

void FrozenColumnView::showFirstColumnOnly()
{
    const QAbstractItemModel *m = model();
    const int columns = m ? m->columnCount() : 0;
    // Every column except 0 is hidden again, so columns the model adds never show up in the
    // overlay.
    for (int c = 0; c < columns; ++c)
        m_frozen->setColumnHidden(c, c != 0);
    if (columns > 0)
        m_frozen->setColumnWidth(0, columnWidth(0));
    placeFrozen();
}

void FrozenColumnView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFrozen();
}

void FrozenColumnView::updateGeometries()
{
    QTableView::updateGeometries();
    placeFrozen();
}

void FrozenColumnView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // The first column is always in view; scrolling to it would only move the rest.
    if (index.column() > 0)
        QTableView::scrollTo(index, hint);
}

void FrozenColumnView::placeFrozen()
{
    // Rows as tall as the table's, the header as the table shows its own.
    auto *rows = m_frozen->verticalHeader();
    rows->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
    rows->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->horizontalHeader()->setVisible(!horizontalHeader()->isHidden());
    const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    const int left = verticalHeader()->isHidden() ? 0 : verticalHeader()->width();
    // The overlay starts past the frame and the vertical header, is as wide as column 0, and is
    // tall enough to cover the horizontal header plus the viewport.
    m_frozen->setGeometry(frameWidth() + left, frameWidth(), columnWidth(0),
                          viewport()->height() + header);
    // The overlay is hidden when there is no model or the model has no columns.
    m_frozen->setVisible(model() && model()->columnCount() > 0);
}
