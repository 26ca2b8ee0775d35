#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A titled group of radio buttons with one item index, like the radio groups
// the editor's rules are written for: indexChanged fires whenever the index
// changes, whether the operator clicks or the program sets it.
class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)
public:
    explicit RadioGroup(QWidget *parent = nullptr);

    QStringList items() const { return m_items; }
    void setItems(const QStringList &items);
    int itemIndex() const { return m_index; }
    // An index past the last item selects the last; one below 0 selects none.
    void setItemIndex(int index);
    QRadioButton *button(int index) const;

signals:
    void indexChanged(int index);

private:
    void select(int index);

    QButtonGroup *m_group;
    QStringList m_items;
    int m_index = -1;
};
