#pragma once

#include "profiles/profilestore.h"

class QComboBox;

namespace qvx::profiles {

// A profile combo box seen as a profile list. Items are inserted from code,
// which raises no select event. A name typed into the box stays as typed:
// nothing completes it, and leaving the box or pressing Enter picks no entry,
// so that only a pick from the list selects a profile.
class ComboProfileList final : public ProfileList {
public:
    explicit ComboProfileList(QComboBox *combo);

    int count() const override;
    QString at(int index) const override;
    void insertAt(int index, const QString &name) override;
    void removeAt(int index) override;
    void clear() override;
    QString text() const override;
    void setText(const QString &text) override;
    void select(int index) override;
    void assign(const QStringList &names) override;

private:
    QComboBox *m_combo;
};

} // namespace qvx::profiles
