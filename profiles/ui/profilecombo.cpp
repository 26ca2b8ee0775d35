#include "profiles/ui/profilecombo.h"

#include <QComboBox>

namespace qvx::profiles {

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
    // A typed name that no entry holds stays as the edit's text; a list
    // that takes no typing shows nothing rather than another profile.
    if (!m_combo->isEditable() && m_combo->findText(text, Qt::MatchFixedString) < 0) {
        m_combo->setCurrentIndex(-1);
        return;
    }
    m_combo->setCurrentText(text);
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
