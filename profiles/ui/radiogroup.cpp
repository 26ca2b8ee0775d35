/*
 * Keeps the radio buttons and m_index in step: setItems rebuilds one button per item, a button
 * turning on reports its id to select, and select alone changes m_index and emits indexChanged. A
 * click and a programmatic change therefore signal the same way, once per change.
 */
#include "profiles/ui/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

RadioGroup::RadioGroup(QWidget *parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    // Only the button turning on is passed on; the one turned off by the exclusive group is
    // ignored.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            select(id);
    });
}

void RadioGroup::setItems(const QStringList &items)
{
    for (QAbstractButton *b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    // The form may give the index before the items; the index stays.
    const int keep = std::min(m_index, int(items.size()) - 1);
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        // A button checked before it joins the group raises no idToggled, so setItems sets m_index
        // itself and emits nothing.
        b->setChecked(i == keep);
        m_group->addButton(b, i);
        layout()->addWidget(b);
    }
    m_index = keep;
}

QRadioButton *RadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

void RadioGroup::setItemIndex(int index)
{
    if (m_items.isEmpty()) {
        m_index = index;
        return;
    }
    if (index >= m_items.size())
        index = int(m_items.size()) - 1;
    if (index < 0) {
        // An exclusive group cannot be emptied by unchecking its button.
        if (QAbstractButton *b = m_group->checkedButton()) {
            m_group->setExclusive(false);
            b->setChecked(false);
            m_group->setExclusive(true);
        }
        // Emits only if an item was selected before.
        select(-1);
        return;
    }
    button(index)->setChecked(true);
}

void RadioGroup::select(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    emit indexChanged(index);
}
