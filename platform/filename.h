#pragma once

#include <QString>

namespace qvx {

// Names a profile carries (firmware and count files) are plain names inside
// their data folder: one that holds a path separator or is ".." could reach
// outside it.
//
// Empty when name may be used; otherwise the message to show.
QString plainFileNameError(const QString &name);
// name itself; throws StationError with that message otherwise.
QString plainFileName(const QString &name);

} // namespace qvx
