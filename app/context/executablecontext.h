#pragma once

#include "app/ui/tform1.h"

namespace qvx::emulator {
class EmulatedHidController;
}

namespace qvx::app {

// The main window's context as the executables build it: the desktop's hot
// keys, the executable's folder, and, over emulated bridges (none: the real
// ones), modules that sit on the panel of each profile the window loads:
// before a run configures them they report on its resolution, so what they
// draw lands on the slot images.
StationContext executableContext(station::Station &station,
                                 emulator::EmulatedHidController *emulated, const QString &exeDir);

} // namespace qvx::app
