#include "profiles/ui/profilecombo.h"

#include <QComboBox>
#include <QLineEdit>

namespace qvx::profiles {

ComboProfileList::ComboProfileList(QComboBox *combo) : m_combo(combo)
{
    QLineEdit *edit = combo->lineEdit();
    if (!edit)
        return;
    // Completion ignores case and fills in stored names: "Demo 2" became
    // "Demo 20x12 Panel", and a save then replaced that profile.
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The box's own handling of a finished edit selects the entry the text
    // names (and reloads it, losing what was typed elsewhere).
    QObject::disconnect(edit, &QLineEdit::editingFinished, combo, nullptr);
}

int ComboProfileList::count() const
{
    return m_combo->count();
}

QString ComboProfileList::at(int index) const
{
    return m_combo->itemText(index);
}

void ComboProfileList::insertAt(int index, const QString &name)
{
    m_combo->insertItem(index, name);
}

void ComboProfileList::removeAt(int index)
{
    m_combo->removeItem(index);
}

void ComboProfileList::clear()
{
    m_combo->clear();
    if (m_combo->isEditable())
        m_combo->clearEditText();
}

QString ComboProfileList::text() const
{
    return m_combo->currentText();
}

void ComboProfileList::setText(const QString &text)
{
    // The current entry is the one the text names exactly, or none: a step
    // through the list then starts from the profile shown.
    const int exact = exactIndexOf(text);
    m_combo->setCurrentIndex(exact);
    // A name no entry holds stays as the edit's text; a list that takes no
    // typing shows nothing rather than another profile.
    if (exact < 0 && m_combo->isEditable())
        m_combo->setEditText(text);
}

void ComboProfileList::assign(const QStringList &names)
{
    clear();
    m_combo->addItems(names);
}

void ComboProfileList::select(int index)
{
    m_combo->setCurrentIndex(index);
}

} // namespace qvx::profiles
