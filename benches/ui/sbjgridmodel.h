#pragma once

#include "benches/sbjanalysis.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// How a grid cell is drawn: its brush, when not the grid's own, and its text colour.
struct GridCellColours {
    std::optional<QColor> brush;
    QColor text;
};
using GridColourFn = std::function<GridCellColours(int row, int col)>;

// The "SBJ Analyze" grids keep their labels in row 0 and column 0, so model
// rows and columns are the grid's own. Both models format on demand.
class SbjGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    GridColourFn colours;

protected:
    // Centred text in the cell's colours.
    QVariant styleRole(int row, int col, int role) const;
    // Columns come and go at the end, so the views keep the widths they set;
    // apply changes the count between the notifications.
    void resizeColumns(int before, int after, const std::function<void()> &apply);
};

// A small grid of texts (averages, count ranges). Every channel's texts are
// kept whatever the number of columns shown: a narrower panel only hides them.
class TextGridModel final : public SbjGridModel {
    Q_OBJECT
public:
    TextGridModel(int rows, int maxColumns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString &text);
    // Columns shown, at most maxColumns; hidden texts stay.
    void setShownColumns(int columns);

private:
    int m_rows, m_maxColumns, m_shown = 0;
    QStringList m_texts; // row-major, m_rows x m_maxColumns
};

// The listed images: row 0 the labels, one row per record of the page's
// list, then a spare row. Counts are formatted when a view asks for them.
class SbjSourceModel final : public SbjGridModel {
    Q_OBJECT
public:
    SbjSourceModel(QList<qvx::benches::SBJ_DATA> &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // What a row shows besides its record's counts.
    struct Row {
        QString caption;
        std::optional<int32_t> revision; // none: "N/A"
    };

    QString cell(int row, int col) const;
    void setChannels(const qvx::benches::PanelChannels &panel);
    // Rows for the records the page has just appended to its list, one each
    // and in order: the records themselves are not copied.
    void appendRows(QList<Row> rows);
    void clear();

private:
    QList<qvx::benches::SBJ_DATA> &m_list;
    QList<Row> m_rows;
    QStringList m_names;    // channel labels
    bool m_laidOut = false; // no columns before the page was first shown
};
