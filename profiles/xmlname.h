#pragma once

#include <QStringView>

namespace qvx::profiles {

// Whether Qt's stream reader takes `target` as an instruction's target when
// data or a blank follows it, as the writer always writes one: a name of the
// letters, digits, combining marks and extenders the reader knows (those of
// the BMP that XML 1.0 lists), beginning with a letter or '_', without a
// colon, and not "xml" in any case. Without data the reader takes nearly
// any target, which then would not read back.
bool readsAsInstructionTarget(QStringView target);

} // namespace qvx::profiles
