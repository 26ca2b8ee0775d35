#pragma once

#include "profiles/panelprofile.h"

#include <QHash>
#include <QList>
#include <QString>

namespace qvx::profiles {

// The editor window's controls by object name, as plain values: the text of
// an edit or memo, the tick of a check box, the item index of a combo box or
// radio group (-1 when none is selected).
struct ControlValues {
    QHash<QString, QString> texts;
    QHash<QString, bool> ticks;
    QHash<QString, int> indexes;

    // A name the window does not have is a programming fault: these throw.
    QString text(const QString &control) const;
    bool ticked(const QString &control) const;
    int index(const QString &control) const;
    // The integer of an edit; throws the conversion error for text that is no integer.
    int32_t number(const QString &control) const;
};

// One control set to a value.
struct ControlAssignment {
    enum class Kind { Text, Tick, Index };
    QString control;
    Kind kind = Kind::Text;
    QString text;
    bool tick = false;
    int index = -1;
};

// A 32-bit real in its shortest decimal form: 8 -> "8", 8.3f -> "8.3".
QString formatReal32(float v);

// The memo's lines of a stored text: split at LF, a CR before it dropped, a
// break at the very end adding no empty line.
QStringList memoLines(const QString &text);

// The values a profile gives the editor's controls, in the order they are set
// so that each control's rule sees the controls set before it. Only the
// selected sensor type's own controls are included.
QList<ControlAssignment> profileAssignments(const PanelProfile &profile);

// The channel-count limit of a part (X 20, Y 20, K 28) and its message.
struct ChannelPart {
    const char *control;
    int edits;
    const char *message;
};
extern const ChannelPart ChannelParts[3];

// Checks the controls and copies them into `record`. Returns the message that
// refuses the save (nothing is copied then), or an empty text. An edit the
// integer or real parse cannot read throws the conversion error part-way, so
// callers pass a copy and keep the live record until this returns.
QString CollectProfile(const ControlValues &controls, PanelProfile &record);

} // namespace qvx::profiles
