#pragma once

#include <QTableView>

// A table whose first column (the row labels) stays in view when the table
// is scrolled right: a second view over the same model shows that column
// over the first, and scrolls down with the table.
class FrozenColumnView final : public QTableView {
    Q_OBJECT
public:
    explicit FrozenColumnView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QTableView *frozenColumn() const { return m_frozen; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

private:
    void showFirstColumnOnly();
    void placeFrozen();

    QTableView *m_frozen;
};
