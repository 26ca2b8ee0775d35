#pragma once

#include "profiles/configimage.h"
#include "profiles/editorform.h"

#include <QString>

namespace qvx::platform {
class Prompts;
}

namespace qvx::profiles {

// The incoming-inspection INI file from the editor's controls as they stand.
// An existing file keeps its other sections and keys. False, with the keys
// before the count keys written, when the Module Test count file is missing
// ("Count file not exists"), and false when the file cannot be written. An
// edit that is no number throws the conversion error and nothing is written.
bool ExportIQCFile(const ControlValues &controls, const QString &path, const QString &countDir,
                   platform::Prompts &prompts);

// Adds the current keys of a count-range file to one of the older form
// (two keys per channel). The old keys stay. False with a message when the
// file is missing or cannot be written.
bool ConvertOldCountFile(const QString &path, platform::Prompts &prompts);

// Patches the tuning fields of a module's parameter block (as read from
// flash 0x3E00, 16-bit fields big-endian) from the editor's controls; every
// other byte stays as read. Throws the conversion error before changing
// anything when an edit is no number.
void PatchParameterBlock(const ControlValues &controls, DeviceConfig &block);

} // namespace qvx::profiles
