#pragma once

#include <QByteArray>

namespace qvx::profiles {

// A size that "profiles.xml", once read, is never written in fewer bytes
// than, found in one quick look at its bytes without reading it: each
// element, instruction and comment is written with at least its shortest
// form, an element followed by no text with its line end, and each line end
// of a text as CR LF. A file that could only be refused for its size as the
// station writes it is refused so before a reading that takes seconds.
// 0 where the look finds no bound: a file in UTF-16 or UTF-32, or one with
// declarations in its DOCTYPE.
qsizetype writtenSizeAtLeast(const QByteArray &file);

} // namespace qvx::profiles
