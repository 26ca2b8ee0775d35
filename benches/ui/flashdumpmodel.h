#pragma once

#include "benches/flashdump.h"

#include <QAbstractTableModel>
#include <optional>

// The flash dump grid: 1056 rows of 16 bytes, the header row and column as
// the view's headers. It shows the bytes of the last read that succeeded;
// a failed read leaves it as it was.
class FlashDumpModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Writes the header texts.
    void showHeaders();
    void show(const qvx::benches::FlashBytes &bytes);

private:
    // The brush of a grid row (0 the header row).
    static QColor rowBrush(int gridRow);

    bool m_headers = false;
    std::optional<qvx::benches::FlashBytes> m_shown;
};
